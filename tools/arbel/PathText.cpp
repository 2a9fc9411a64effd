// Escaping of names as path segments, and the reading of paths that undoes it.
#include "PathText.h"

#include <algorithm>
#include <array>

#include "Errors.h"
#include "Messages.h"
#include "Output.h"
#include "arbel/rtl/Strings.h"

namespace arbel::tool {

namespace {

// Converts between stored key names and the paths a user types or sees. Going out, EscapedPath
// splits a path at its separators and passes each name through EscapedName. Coming in, ReadPath
// runs a PathReader once over the text: it gathers one decoded name at a time in a Segment, and
// Finish checks that name and joins it to the result. Both directions share one set of escapes, so
// a change to one needs the same change in the other.
constexpr char Separator = '\\';
constexpr char HexDigits[] = "0123456789ABCDEF";

// The byte must come in unsigned, or the shift could give a negative index. 0x3D gives the digits
// 3 and D.
void AppendByteEscape(std::string& out, unsigned char byte) {
  out += "\\\\x";
  out.push_back(HexDigits[byte >> 4]);
  out.push_back(HexDigits[byte & 0xF]);
}

// One name of a path being read, with whether an escape gave any of it.
struct Segment {
  std::string Text;
  // Decoding loses the difference between a typed .. (a move) and \\x2E. (a name), so Finish needs
  // this flag to refuse only the second.
  bool Escaped = false;
  bool EmptyName = false;  // written \\?
};

class PathReader {
 public:
  // Keeps a view, so the typed text must outlive the reader.
  explicit PathReader(std::string_view typed) : FTyped(typed) {}

  std::string Read() {
    std::string path;
    Segment segment;
    while (FPos < FTyped.size()) {
      if (FTyped[FPos] != Separator) {
        segment.Text.push_back(FTyped[FPos++]);
        continue;
      }
      std::size_t run = 0;
      while (FPos + run < FTyped.size() && FTyped[FPos + run] == Separator) ++run;
      // Three backslashes are the longest valid run: a separator and the two that begin an escape.
      if (run > 3) Fail();
      // In a\\\x3Db the run is 3: the name a is finished, one backslash becomes the separator, and
      // the other two begin the escape, giving a\=b. A run of 2 continues the current name.
      if (run != 2) {  // a separator, before an escape when three
        Finish(segment, path);
        path.push_back(Separator);
        // Clears the flags too, or an escape in one name would make a later plain .. be refused.
        segment = Segment();
        ++FPos;
        --run;
      }
      if (run == 2) {
        FPos += 2;
        ReadEscape(segment);
      }
    }
    Finish(segment, path);
    // One backslash at the end ends the path, as completion leaves it; the root stays "\".
    if (path.size() > 1 && path.back() == Separator) path.pop_back();
    return path;
  }

 private:
  void ReadEscape(Segment& segment) {
    if (FPos >= FTyped.size()) Fail();
    const char code = FTyped[FPos++];
    segment.Escaped = true;
    switch (code) {
      case 'n':
        segment.Text.push_back('\n');
        return;
      case 'r':
        segment.Text.push_back('\r');
        return;
      case 't':
        segment.Text.push_back('\t');
        return;
      case '?':
        // Only noted here; Finish refuses the name in either case, with a different message when
        // other characters stand beside it.
        segment.EmptyName = true;
        return;
      case 'x': {
        const int high = FPos < FTyped.size() ? HexDigitValue(FTyped[FPos]) : -1;
        const int low = FPos + 1 < FTyped.size() ? HexDigitValue(FTyped[FPos + 1]) : -1;
        if (high < 0 || low < 0) Fail();
        segment.Text.push_back(static_cast<char>(high * 16 + low));
        FPos += 2;
        return;
      }
      default:
        Fail();
    }
  }

  // Appends the segment's name to the path, or refuses a name that no path reaches.
  void Finish(const Segment& segment, std::string& path) const {
    if (segment.EmptyName && !segment.Text.empty()) Fail();
    const bool unreachable = segment.EmptyName ||
                             segment.Text.find(Separator) != std::string::npos ||
                             (segment.Escaped && IsSpecialSegment(segment.Text));
    if (unreachable) {
      throw UsageError(Format(messages::NameNoPathReaches, {FTyped, EscapedName(segment.Text)}));
    }
    path += segment.Text;
  }

  [[noreturn]] void Fail() const { throw UsageError(Format(messages::BadPathEscape, {FTyped})); }

  std::string_view FTyped;
  std::size_t FPos = 0;
};

}  // namespace

// Compares whole names, so "..." is an ordinary name.
bool IsSpecialSegment(std::string_view name) {
  constexpr std::array<std::string_view, 6> Special = {".", "..", "&<<", "&>>", "&<=", "&=>"};
  for (const std::string_view special : Special) {
    if (name == special) return true;
  }
  return false;
}

std::string EscapedName(std::string_view name) {
  if (name.empty()) return "\\\\?";
  std::string shown;
  shown.reserve(name.size());
  // Escaping the first character is enough to stop the match: &<< becomes \\x26<<.
  const bool special = IsSpecialSegment(name);
  for (std::size_t i = 0; i < name.size(); ++i) {
    const auto byte = static_cast<unsigned char>(name[i]);
    if (name[i] == '\n') {
      shown += "\\\\n";
    } else if (name[i] == '\r') {
      shown += "\\\\r";
    } else if (name[i] == '\t') {
      shown += "\\\\t";
    } else if (byte < 0x20 || byte == 0x7F || name[i] == '=' || name[i] == Separator ||
               (special && i == 0)) {
      AppendByteEscape(shown, byte);
    } else {
      shown.push_back(name[i]);
    }
  }
  return shown;
}

std::string EscapedPath(std::string_view path) {
  std::string shown;
  std::size_t start = 0;
  if (path.starts_with(Separator)) {
    shown.push_back(Separator);
    start = 1;
  }
  for (bool first = true; start < path.size(); first = false) {
    // The last name has no separator after it; min turns the failed search's npos into the path's
    // end.
    const std::size_t end = std::min(path.find(Separator, start), path.size());
    if (!first) shown.push_back(Separator);
    shown += EscapedName(path.substr(start, end - start));
    // Steps over the separator. When it was the last character the loop ends, so no empty name is
    // shown for it.
    start = end + 1;
  }
  return shown;
}

std::string ReadPath(std::string_view typed) { return PathReader(typed).Read(); }

}  // namespace arbel::tool
