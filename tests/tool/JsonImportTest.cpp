// JSON import, in process: the shapes CheckImport refuses with the line, column and key of the
// mistake, and what ImportJson does to a storage in memory (keys made, "." arrays replacing the
// slots, everything the JSON does not name kept, the current key as it was).
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "Exchange.h"
#include "UsageErrors.h"
#include "arbel/Settings.h"

namespace arbel::test {
namespace {

std::string CheckError(std::string_view json, std::string_view path = "\\") {
  const std::vector<tool::JsonEvent> events = tool::ReadJson(json);
  return UsageErrorOf([&] { tool::CheckImport(json, events, path); });
}

TEST(JsonImportTest, RefusesShapesThatAreNoKeys) {
  struct Case {
    std::string_view Json;
    std::string_view Path;
    std::string_view Message;  // after "cannot import this JSON at "
  };
  const Case cases[] = {
      {"[]", "\\", "line 1, column 1 (the key '\\'): a key must be a JSON object"},
      {"\"x\"", "\\", "line 1, column 1 (the key '\\'): a key must be a JSON object"},
      {R"({"a": 1})", "\\", "line 1, column 7 (the key '\\a'): a key must be a JSON object"},
      {R"({"a": {"b": []}})", "\\",
       "line 1, column 13 (the key '\\a\\b'): a key must be a JSON object"},
      {R"({"a": {}})", "\\X", ""},
      {R"({"a": {"b": null}})", "\\X\\Y",
       "line 1, column 13 (the key '\\X\\Y\\a\\b'): a key must be a JSON object"},
      {R"({".": "x"})", "\\",
       "line 1, column 7 (the key '\\'): the member \".\" must be an array of strings"},
      {R"({".": ["a", 1]})", "\\",
       "line 1, column 13 (the key '\\'): the member \".\" must be an array of strings"},
      {R"({"k": {".": [[]]}})", "\\",
       "line 1, column 14 (the key '\\k'): the member \".\" must be an array of strings"},
      {R"({"": {}})", "\\", "line 1, column 2 (the key '\\'): '' cannot be a key name"},
      {R"({"a\\b": {}})", "\\", "line 1, column 2 (the key '\\'): 'a\\b' cannot be a key name"},
      {R"({"..": {}})", "\\", "line 1, column 2 (the key '\\'): '..' cannot be a key name"},
      {R"({"x": {"&<<": {}}})", "\\",
       "line 1, column 8 (the key '\\x'): '&<<' cannot be a key name"},
      // Bytes the storage would hold as other text: a byte that starts no UTF-8 sequence, an
      // overlong form, a value past U+10FFFF, a pair of surrogates in two three-byte forms. A
      // lone surrogate's three bytes are what the storage keeps.
      {"{\"ok\": {}, \"\xFF\": {}}", "\\",
       "line 1, column 12 (the key '\\'): a key name must be UTF-8"},
      {"{\"a\": {\"\xC3\": {}}}", "\\",
       "line 1, column 8 (the key '\\a'): a key name must be UTF-8"},
      {"{\"\xC0\x80\": {}}", "\\", "line 1, column 2 (the key '\\'): a key name must be UTF-8"},
      {"{\"\xF4\x90\x80\x80\": {}}", "\\",
       "line 1, column 2 (the key '\\'): a key name must be UTF-8"},
      {"{\"\xED\xA0\x80\xED\xB0\x80\": {}}", "\\",
       "line 1, column 2 (the key '\\'): a key name must be UTF-8"},
      {R"({"\ud800": {}, "\udc00x": {}, "\ud83d\ude00": {}})", "\\", ""},
      // Names that differ only in case name one key.
      {R"({"Abc": {}, "aBC": {}})", "\\",
       "line 1, column 13 (the key '\\'): 'Abc' and 'aBC' name the same key"},
      {"{\"\xC3\x84\": {}, \"\xC3\xA4\": {}}", "\\",
       "line 1, column 11 (the key '\\'): '\xC3\x84' and '\xC3\xA4' name the same key"},
      {R"({".": [], ".": []})", "\\",
       "line 1, column 11 (the key '\\'): '.' and '.' name the same key"},
      // The same name in two objects is two keys; a name used again after its object closed
      // in an object that holds it once is fine.
      {R"({"a": {"x": {}}, "b": {"x": {}}})", "\\", ""},
      {R"({"a": {"a": {"a": {}}}})", "\\", ""},
  };
  for (const Case& c : cases) {
    const std::string expected =
        c.Message.empty() ? "" : "cannot import this JSON at " + std::string(c.Message);
    EXPECT_EQ(CheckError(c.Json, c.Path), expected) << c.Json;
  }
}

// The JSON checked and imported below the current key, as import does.
void Import(Settings& settings, std::string_view json) {
  const std::vector<tool::JsonEvent> events = tool::ReadJson(json);
  tool::CheckImport(json, events, settings.current_path());
  tool::ImportJson(settings, events);
}

TEST(JsonImportTest, MakesKeysReplacesSlotsAndKeepsTheRest) {
  Settings settings(CreateArbel(AnsiString()));
  settings.set("\\Keep", std::string("kept"));
  settings.set("\\A", std::vector<std::string>{"old 1", "old 2"});
  settings.set("\\A\\Sub", std::string("sub"));
  settings.set("\\B", std::string("b"));
  Import(settings,
         R"({"A": {".": ["new"]}, "B": {}, "C": {"D": {".": ["d", "", "a&b"]}}, ".": ["root"]})");

  using Lines = std::vector<std::string>;
  EXPECT_EQ(settings.get<Lines>("\\A"), Lines{"new"});
  EXPECT_EQ(settings.get<std::string>("\\A\\Sub"), "sub");
  EXPECT_EQ(settings.get<Lines>("\\B"), Lines{"b"});  // no "." array: the slots stay
  EXPECT_EQ(settings.get<Lines>("\\C"), Lines{});
  EXPECT_EQ(settings.get<Lines>("\\C\\D"), (Lines{"d", "", "a&b"}));
  EXPECT_EQ(settings.get<std::string>("\\Keep"), "kept");
  EXPECT_EQ(settings.get<Lines>("\\"), Lines{"root"});
  EXPECT_EQ(settings.current_path(), "\\");
}

TEST(JsonImportTest, StoresBelowTheCurrentKeyAndComesBackToIt) {
  Settings settings(CreateArbel(AnsiString()));
  ASSERT_TRUE(settings.open("\\X\\Y", true));
  Import(settings, R"({"a": {"b": {".": ["1"]}, "c": {}}, ".": []})");
  EXPECT_EQ(settings.current_path(), "\\X\\Y");
  EXPECT_EQ(settings.get<std::string>("\\X\\Y\\a\\b"), "1");
  EXPECT_TRUE(settings.exists("\\X\\Y\\a\\c"));
  EXPECT_FALSE(settings.exists("\\a"));

  // A "." array empty replaces the slots with none; a member named like a key in another case
  // stores into that key.
  settings.set("\\X\\Y\\a\\b", std::vector<std::string>{"1", "2"});
  Import(settings, R"({"A": {"B": {".": []}}})");
  EXPECT_FALSE(settings.has_value("\\X\\Y\\a\\b"));
  EXPECT_EQ(settings.keys("\\X\\Y"), std::vector<std::string>{"a"});
}

}  // namespace
}  // namespace arbel::test
