// The tool's value types, in process: each type's texts parsed, stored in a storage in memory
// and printed back as get --as prints them, the texts each type refuses with their message, the
// stored texts a typed read finds to be no value of the type, and the names of --as.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "UsageErrors.h"
#include "ValueText.h"
#include "arbel/Settings.h"

namespace arbel::test {
namespace {

using tool::ValueType;

// Calls the tool's parsing, storing and loading functions directly, with no child process. As
// wraps a type name the way ParseType takes it, as an optional whose absence means that no --as
// was given. RoundTrip sends texts through ParseType, ParseValue, StoreValue and LoadValue at the
// key \V. Refused texts are checked by the message of their usage error, and unsuitable stored
// texts must load as nullopt. A test that stores values keeps one storage for its rows, so a row
// overwrites what the last one left at \V.
std::optional<std::string> As(std::string_view type) { return std::string(type); }

// A storage in memory.
Settings InMemory() { return Settings(CreateArbel(AnsiString())); }

// The texts parsed as the type, stored at \V and printed back as the type.
std::optional<std::vector<std::string>> RoundTrip(Settings& settings, std::string_view type,
                                                  const std::vector<std::string>& texts) {
  const ValueType t = tool::ParseType(As(type));
  // ParseValue runs before StoreValue is entered, so a refused text raises its error with \V
  // untouched.
  tool::StoreValue(settings, "\\V", tool::ParseValue(t, texts), false);
  return tool::LoadValue(settings, "\\V", t);
}

TEST(ValueTextTest, EveryTypeParsesStoresAndPrintsItsTexts) {
  Settings settings = InMemory();
  struct Case {
    std::string_view Type;
    std::string Text;
    // The normal form of the text, which may differ from what was typed: $1F is 1 * 16 + 15 and
    // prints as 31.
    std::string Printed;
  };
  // The rows include both limits of int and int64, and the smallest step of currency, 0.0001. Any
  // number but 0 is True as a bool, so -3 is. A datetime without seconds gains :00, while a bare
  // date stays without a time. The wide text holds characters of two, three and four UTF-8 bytes.
  const Case cases[] = {
      {"bool", "True", "True"},
      {"bool", "false", "False"},
      {"bool", "YES", "True"},
      {"bool", "off", "False"},
      {"bool", "0", "False"},
      {"bool", "-3", "True"},
      {"int", "-42", "-42"},
      {"int", "$1F", "31"},
      {"int", "0x1F", "31"},
      {"int", "2147483647", "2147483647"},
      {"int", "-2147483648", "-2147483648"},
      {"int", "0", "0"},
      {"int", "1", "1"},
      {"int64", "9223372036854775807", "9223372036854775807"},
      {"int64", "-9223372036854775808", "-9223372036854775808"},
      {"float", "1.25", "1.25"},
      {"float", "1E20", "1E20"},
      {"float", "INF", "INF"},
      {"float", "NAN", "NAN"},
      {"float", "0", "0"},
      {"float", "1", "1"},
      {"currency", "19.99", "19.99"},
      {"currency", "-0.0001", "-0.0001"},
      {"currency", "0", "0"},
      {"currency", "1", "1"},
      {"datetime", "2026-12-22 14:30:05", "2026-12-22 14:30:05"},
      {"datetime", "2026-12-22 14:30", "2026-12-22 14:30:00"},
      {"datetime", "2026-12-22", "2026-12-22"},
      {"string", "a&b <c> \"d\"", "a&b <c> \"d\""},
      {"string", "", ""},
      {"wide", "v\xC3\xA4rde \xE2\x9C\x93 \xF0\x9F\x98\x80",
       "v\xC3\xA4rde \xE2\x9C\x93 \xF0\x9F\x98\x80"},
      {"color", "clRed", "clRed"},
      {"color", "$00FF8000", "$00FF8000"},
      {"color", "0", "clBlack"},
      {"point", "3,-4", "3,-4"},
      {"point", "$10,0x10", "16,16"},
      {"rect", "1,2,3,4", "1,2,3,4"},
      {"hex", "00ab7F", "00AB7F"},
      {"hex", "", ""},
  };
  for (const Case& c : cases) {
    // A single value must come back as a list of exactly one text. For the empty string that is
    // one empty text, which is neither an empty list nor nullopt.
    EXPECT_EQ(RoundTrip(settings, c.Type, {c.Text}), std::vector<std::string>{c.Printed})
        << c.Type << " " << c.Text;
  }
}

TEST(ValueTextTest, AStringListIsOneSlotPerText) {
  Settings settings = InMemory();
  // The empty second text must keep its own slot; dropping it would move the later ones up.
  const std::vector<std::string> lines = {"first", "", "a&b", "last"};
  EXPECT_EQ(RoundTrip(settings, "strings", lines), lines);
  // An empty list must load as an empty list, not as nullopt: an optional without a value does not
  // equal an empty vector. Storing it also clears the four slots from the line above, as the next
  // check shows.
  EXPECT_EQ(RoundTrip(settings, "strings", {}), std::vector<std::string>{});
  EXPECT_FALSE(settings.has_value("\\V"));
}

TEST(ValueTextTest, RefusesTextsThatAreNoValueOfTheirType) {
  struct Case {
    std::string_view Type;
    std::string Text;
  };
  // Several rows lie just outside what is accepted: 2147483648 is one more than the largest int,
  // 1.00001 has a fifth decimal, and ABC has an odd number of hex digits. The point and rect rows
  // have too few numbers, too many, or an empty place between or after commas.
  const Case cases[] = {
      {"bool", "maybe"},
      {"bool", ""},
      {"int", "2147483648"},
      {"int", "1.5"},
      {"int", "12abc"},
      {"int", ""},
      {"int64", "9223372036854775808"},
      {"float", "1,5"},
      {"float", "e5"},
      {"currency", "1.00001"},
      {"currency", "19.99.1"},
      {"currency", "x"},
      {"datetime", "2026-13-01"},
      {"datetime", "yesterday"},
      {"datetime", "2026-12-22 25:00"},
      {"color", "clNoSuchColour"},
      {"color", "red"},
      {"point", "3"},
      {"point", "3,4,5"},
      {"point", "3,,4"},
      {"point", "a,b"},
      {"point", "3,"},
      {"rect", "1,2,3"},
      {"rect", "1,2,3,4,"},
      {"hex", "ABC"},
      {"hex", "0G"},
  };
  for (const Case& c : cases) {
    // Parsed outside the lambda, because an unknown type name raises a UsageError too and would be
    // taken for the refusal of the text.
    const ValueType type = tool::ParseType(As(c.Type));
    // The message must quote the text unchanged, so an empty one gives ''. If the text were
    // accepted, UsageErrorOf would return an empty string and the comparison would fail.
    EXPECT_EQ(UsageErrorOf([&] { tool::ParseValue(type, {{c.Text}}); }),
              "not a valid " + std::string(c.Type) + ": '" + c.Text + "'")
        << c.Type << " " << c.Text;
  }
}

// A stored text that is no value of the type reads as nothing, never as a part of it.
TEST(ValueTextTest, AStoredTextOfAnotherTypeIsNoValue) {
  Settings settings = InMemory();
  struct Case {
    std::string_view Type;
    std::string Stored;
  };
  const Case cases[] = {
      {"bool", "maybe"}, {"int", "12abc"},  {"int64", "x"},      {"float", "x"},
      {"currency", "x"}, {"datetime", "x"}, {"color", "clNope"}, {"point", "1,2,3"},
      {"point", "1"},    {"rect", "1,2"},   {"hex", "ABC"},      {"hex", "zz"},
  };
  for (const Case& c : cases) {
    // Stores the text directly, since ParseValue would refuse it before it reached the storage.
    settings.set("\\V", c.Stored);
    // A bad stored text is reported by nullopt; an exception from LoadValue would fail the test.
    EXPECT_EQ(tool::LoadValue(settings, "\\V", tool::ParseType(As(c.Type))), std::nullopt)
        << c.Type << " " << c.Stored;
  }
}

TEST(ValueTextTest, NoAsIsTheStringAsStoredAndNoOtherNameIsAType) {
  EXPECT_EQ(tool::ParseType(std::nullopt), ValueType::Text);
  EXPECT_EQ(tool::NameOf(ValueType::Text), "text");
  // Names must match exactly, in case and without trailing blanks. "text" is refused although
  // NameOf returns it: that type is reached only by leaving out --as.
  for (const std::string_view name : {"text", "Int", "", "integer", "strings "}) {
    EXPECT_EQ(UsageErrorOf([&] { tool::ParseType(As(name)); }),
              "unknown type '" + std::string(name) + "'");
  }
  // Checking both directions rules out two rows that share a name but not a type, or a type but
  // not a name.
  for (const tool::TypeRow& row : tool::TypeNames()) {
    EXPECT_EQ(tool::ParseType(As(row.Name)), row.Type);
    EXPECT_EQ(tool::NameOf(row.Type), row.Name);
  }
}

}  // namespace
}  // namespace arbel::test
