// Names chosen against the tables keyed by names: many names that are equal but for case, many
// distinct names whose hash collides under a plain hash of names with no key of the process (the
// one an attacker can predict), and many whose standard library hash of strings collides. Tests
// assert that lookups among them cost a number of probes and comparisons linear in their count.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace arbel::test {

// A hash of an ASCII name (its letters lowered first) without a key of the process: the same for
// every process, and invertible step by step, as a hash a table of names must not use.
std::uint64_t UnkeyedHash(std::string_view name);

// count distinct names of 16 bytes that UnkeyedHash maps to one value. Their bytes are ASCII
// without upper case letters, spaces, backslashes or the four markup characters, so each name is
// its own held form and a path segment of its own; some are control bytes.
std::vector<std::string> CollidingNames(std::size_t count);

// count distinct names of 16 bytes to which the standard library's hash of strings (std::hash of
// std::string and std::string_view, the same in every process) gives one value. Each is its own
// AnsiFoldCase in the code page in force, and it is a name XML writes in a tag: its first 8 bytes
// are lower case letters and digits (a letter first), the other 8 lower case letters, digits, "-",
// ".", "_", ":" or bytes above ASCII.
std::vector<std::string> NamesOfOneStandardHash(std::size_t count);

// count distinct spellings of one name that differ only in the case of their letters.
std::vector<std::string> NamesEqualButForCase(std::size_t count);

}  // namespace arbel::test
