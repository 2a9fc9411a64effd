// Every call of arbel::Settings through the real library: typed values of every kind stored,
// read back after the file has been written and read again, missing and unconvertible values,
// appended slots, key lists, the slot range, deletion, navigation, the file's life cycle, and
// the library's exceptions passing through.
#include "arbel/Settings.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/mman.h>

#include <filesystem>
#include <iterator>
#include <limits>
#include <optional>
#include <ranges>
#include <string>
#include <vector>

#include "arbel/rtl/Colors.h"
#include "arbel/rtl/Strings.h"
#include "support/CodePage.h"
#include "support/TempDir.h"

namespace app {
// The enumerators number from Red = 0 to Magenta = 4. The samples below use ordinals other than 0
// for Value(), so a read that merely gave a zeroed enum would not pass.
enum class TColorName : std::uint8_t { Red, Green, Blue, Cyan, Magenta };
}  // namespace app
// Takes the qualified name at global scope and repeats the enumerators in their declared order.
// "Purple" must stay out of this list: Sample<TColorName>::Bad and
// TheLibrarysExceptionsPassThrough rely on its being unknown.
ARBEL_DECLARE_ENUM(app::TColorName, Red, Green, Blue, Cyan, Magenta)

namespace arbel::test {
namespace {

using app::TColorName;
using ::testing::ElementsAre;
using Bytes = std::vector<std::byte>;
using Lines = std::vector<std::string>;
using Colours = TSet<TColorName>;

// Checked at compile time because ValuesWalksEverySlotAndLeavesTheKeyCurrent hands a range
// straight to std::ranges::copy. No more than the input category is asked for: a walk moves the
// storage's own cursor, so it is not a repeatable, independent pass.
static_assert(std::ranges::input_range<Settings::ValueRange>);
static_assert(std::input_iterator<Settings::ValueIterator>);

// Per kind: a value, another value, and for the kinds that do not read every text as a value a
// text that is none.
template <class T>
struct Sample;
template <>
struct Sample<bool> {
  static bool Value() { return true; }
  static bool Other() { return false; }
  static constexpr const char* Bad = "maybe";
};
template <>
struct Sample<std::int32_t> {
  // Value() and Other() must differ within a kind, or the tests with a fallback could not tell a
  // stored value from the fallback.
  static std::int32_t Value() { return -42; }
  static std::int32_t Other() { return 7; }
  // Begins with a valid number on purpose: a conversion that stopped at the first letter would
  // give 12, while the tests expect no value at all.
  static constexpr const char* Bad = "12abc";
};
template <>
struct Sample<std::int64_t> {
  // Far outside the 32-bit range and close to the 64-bit limit of 9'223'372'036'854'775'807, so a
  // path through a 32-bit integer would show.
  static std::int64_t Value() { return 9'000'000'000'000'000'000; }
  static std::int64_t Other() { return -1; }
  // A floating-point parser would take this as 1000; as an integer it must count as no value.
  static constexpr const char* Bad = "1e3";
};
template <>
struct Sample<double> {
  // 1.25 and -3.5 are exact in binary, so the tests may compare with == after the trip through
  // text.
  static double Value() { return 1.25; }
  static double Other() { return -3.5; }
  static constexpr const char* Bad = "1.2.3";
};
template <>
struct Sample<Currency> {
  // The braces take the raw count of ten-thousandths: 199900 / 10000 = 19.99. FromUnits takes
  // whole units instead.
  static Currency Value() { return Currency{199900}; }  // 19.99
  static Currency Other() { return Currency::FromUnits(-5); }
  static constexpr const char* Bad = "19,99 EUR";
};
template <>
struct Sample<DateTime> {
  // Days since 1899-12-30, with the time of day as the fraction: .5 is noon, and 2.25 below is
  // 1900-01-01 06:00. Both fractions are exact in binary, so equality holds after the round trip.
  static DateTime Value() { return DateTime{46013.5}; }  // 2025-12-22 12:00
  static DateTime Other() { return DateTime{2.25}; }
  static constexpr const char* Bad = "someday";
};
template <>
struct Sample<Color> {
  static Color Value() { return Color{clSkyBlue}; }
  static Color Other() { return Color{0x00123456}; }
  // Has the prefix of a colour name but names no colour, so accepting anything that starts with
  // "cl" would fail the test.
  static constexpr const char* Bad = "clPlaid";
};
template <>
struct Sample<std::string> {
  // Holds the characters that XML markup gives a meaning, so it comes back intact only if writing
  // escapes them and reading undoes it once.
  static std::string Value() { return "a&b <c> \"d\""; }
  static std::string Other() { return "fallback"; }
};
template <>
struct Sample<std::u16string> {
  // One character that takes two bytes in UTF-8, and one beyond U+FFFF that is a surrogate pair in
  // UTF-16 and four bytes in UTF-8. Splitting the pair or going through a single-byte code page
  // would damage it.
  static std::u16string Value() { return u"Zo\u00eb \U0001D11E"; }
  static std::u16string Other() { return u"o"; }
};
template <>
struct Sample<TPoint> {
  static TPoint Value() { return {3, -4}; }
  static TPoint Other() { return {7, 8}; }
};
template <>
struct Sample<TRect> {
  // Four different numbers, so two swapped sides cannot go unnoticed.
  static TRect Value() { return {1, 2, 3, 4}; }
  static TRect Other() { return {-1, -2, -3, -4}; }
};
template <>
struct Sample<Bytes> {
  // The leading zero byte would cut the value to nothing if it were handled as a C string, and
  // 0xAB lies outside ASCII.
  static Bytes Value() { return {std::byte{0x00}, std::byte{0xAB}, std::byte{0x7F}}; }
  static Bytes Other() { return {std::byte{0x01}}; }
};
template <>
struct Sample<Lines> {
  // The empty last line has to survive as a line of its own; a reader that drops trailing blanks
  // would give two lines instead of three.
  static Lines Value() { return {"a", "x<y", ""}; }
  static Lines Other() { return {"z"}; }
};
template <>
struct Sample<TColorName> {
  static TColorName Value() { return TColorName::Cyan; }
  static TColorName Other() { return TColorName::Green; }
  static constexpr const char* Bad = "Purple";
};
template <>
struct Sample<Colours> {
  // Listed against the enum's order, since the order in which elements are given must not matter
  // to equality.
  static Colours Value() { return {TColorName::Magenta, TColorName::Green}; }
  static Colours Other() { return {TColorName::Red}; }
};

// GoogleTest builds a new fixture object for each test, so the tests get a TempDir and a file name
// of their own and leave nothing for one another.
class SettingsFixture : public testing::Test {
 protected:
  // Calls on the same fixture share the path, not the storage: a second handle sees what has
  // reached the file. Tests that read back therefore flush, or let the first handle go, before
  // calling this again.
  Settings Open() { return Settings::Open(file); }

  // Must stay declared before file, whose initializer uses it. The handles in a test body are gone
  // before the fixture's members are destroyed, so their final write still finds the folder.
  TempDir dir;
  std::string file = dir.File("settings.xml");
};

// A template because typed tests need one parameter per kind. The base is not dependent, but the
// test bodies GoogleTest generates are, which is why they reach Open through this->.
template <class T>
class SettingsKindTest : public SettingsFixture {};

using Kinds =
    testing::Types<bool, std::int32_t, std::int64_t, double, Currency, DateTime, Color, std::string,
                   std::u16string, TPoint, TRect, Bytes, Lines, TColorName, Colours>;
TYPED_TEST_SUITE(SettingsKindTest, Kinds);

// Checks both forms of get, the one that gives an optional and the one that takes a fallback,
// first from memory and then from the file.
TYPED_TEST(SettingsKindTest, SetValueComesBackAlsoAfterTheFileIsReadAgain) {
  using S = Sample<TypeParam>;
  {
    // The inner block ends this handle's life before the file is opened again, so the second half
    // cannot read from the first storage's memory.
    Settings settings = this->Open();
    settings.set("\\Kind\\Value", S::Value());
    EXPECT_EQ(settings.template get<TypeParam>("\\Kind\\Value"), S::Value());
    EXPECT_EQ(settings.template get<TypeParam>("\\Kind\\Value", S::Other()), S::Value());
    settings.flush();
  }
  Settings again = this->Open();
  // The path is in lower case although it was written as "\\Kind\\Value": key names are matched
  // without regard to case, also after reading the file.
  EXPECT_EQ(again.template get<TypeParam>("\\kind\\value"), S::Value());
  EXPECT_EQ(again.template get<TypeParam>("\\kind\\value", S::Other()), S::Value());
}

TYPED_TEST(SettingsKindTest, AMissingKeyGivesNothingOrTheFallbackAndCreatesNothing) {
  using S = Sample<TypeParam>;
  Settings settings = this->Open();
  EXPECT_EQ(settings.template get<TypeParam>("\\Missing\\Key"), std::nullopt);
  EXPECT_EQ(settings.template get<TypeParam>("\\Missing\\Key", S::Other()), S::Other());
  // Asks for the parent, not the full path: a read that created just the first level on its way
  // would be caught too.
  EXPECT_FALSE(settings.exists("\\Missing"));
}

TYPED_TEST(SettingsKindTest, AppendAddsSlotsAfterTheFirst) {
  using S = Sample<TypeParam>;
  Settings settings = this->Open();
  settings.set("\\List", S::Value());
  settings.append("\\List", S::Other());
  // Lines is the one kind whose get joins the slots of a key: three lines from Value() and one
  // from Other() give a list of four. The other kinds read a single slot.
  if constexpr (std::is_same_v<TypeParam, Lines>) {
    Lines both = S::Value();
    const Lines other = S::Other();
    both.insert(both.end(), other.begin(), other.end());
    EXPECT_EQ(settings.get<Lines>("\\List"), both);
  } else {
    EXPECT_EQ(settings.template get<TypeParam>("\\List"), S::Value());  // the first slot
    // Counting runs the walk to its end, and that is what moves the cursor. The get with an empty
    // path below depends on it: before the walk the same key gave Value().
    const auto slots = settings.values("\\List");
    EXPECT_EQ(std::ranges::distance(slots.begin(), slots.end()), 2);
    // The walk made the key current and left the cursor on its last slot.
    EXPECT_EQ(settings.template get<TypeParam>(""), S::Other());
  }
}

// The kinds that do not read every text as a value.
template <class T>
class SettingsConvertedKindTest : public SettingsFixture {};

using ConvertedKinds =
    testing::Types<bool, std::int32_t, std::int64_t, double, Currency, DateTime, Color, TColorName>;
TYPED_TEST_SUITE(SettingsConvertedKindTest, ConvertedKinds);

// Storing the text succeeds, as set sees an ordinary string; the kind comes into play when it is
// read. A failed conversion is treated like a missing key and does not raise.
TYPED_TEST(SettingsConvertedKindTest, ATextThatIsNoValueOfTheKindGivesNothingOrTheFallback) {
  using S = Sample<TypeParam>;
  Settings settings = this->Open();
  settings.set("\\Text", S::Bad);
  EXPECT_EQ(settings.template get<TypeParam>("\\Text"), std::nullopt);
  EXPECT_EQ(settings.template get<TypeParam>("\\Text", S::Other()), S::Other());
}

using SettingsTest = SettingsFixture;

TEST_F(SettingsTest, NarrowerAndWiderArgumentTypesUseTheirKind) {
  Settings settings = Open();
  settings.set("\\Short", static_cast<short>(-3));
  settings.set("\\LongLong", 5'000'000'000LL);
  settings.set("\\Float", 0.5f);
  settings.set("\\View", std::string_view("view"));
  // A string literal converts to bool by a standard conversion, which C++ prefers to building a
  // string class. Reading the text back shows that the string kind was chosen.
  settings.set("\\Chars", "chars");
  // The span points into a temporary vector, which lives until the end of this statement, long
  // enough for set to use it but not beyond.
  settings.set("\\Span", std::span<const std::byte>(Sample<Bytes>::Value()));
  EXPECT_EQ(settings.get<int>("\\Short"), -3);
  EXPECT_EQ(settings.get<long long>("\\LongLong"), 5'000'000'000LL);
  EXPECT_EQ(settings.get<std::int32_t>("\\LongLong"), std::nullopt);  // out of 32-bit range
  EXPECT_EQ(settings.get<float>("\\Float"), 0.5f);
  EXPECT_EQ(settings.get<std::string>("\\View"), "view");
  EXPECT_EQ(settings.get<std::string>("\\Chars"), "chars");
  EXPECT_EQ(settings.get<Bytes>("\\Span"), Sample<Bytes>::Value());
}

// Every integer type, at both ends of its range, stored and read back through the file. The
// largest storable unsigned 64-bit value is the largest 64-bit signed one.
template <class T>
class SettingsIntegerTest : public SettingsFixture {
 protected:
  // Gives T's own maximum where a signed 64-bit integer can hold it, such as 127 for signed char,
  // and 9'223'372'036'854'775'807 for the unsigned 64-bit types.
  static T Largest() {
    constexpr auto max = std::numeric_limits<T>::max();
    // Decided at compile time per type, so the cast in the other branch is reached just by types
    // whose maximum would not fit.
    if constexpr (std::in_range<std::int64_t>(max)) {
      return max;
    } else {
      return static_cast<T>(std::numeric_limits<std::int64_t>::max());
    }
  }
};

using Integers = testing::Types<signed char, unsigned char, short, unsigned short, int, unsigned,
                                long, unsigned long, long long, unsigned long long>;
TYPED_TEST_SUITE(SettingsIntegerTest, Integers);

// Covers long and long long separately because they are distinct types to templates and overloads
// even where both have 64 bits.
TYPED_TEST(SettingsIntegerTest, TheWholeRangeComesBack) {
  using Limits = std::numeric_limits<TypeParam>;
  const TypeParam largest = this->Largest();
  {
    Settings settings = this->Open();
    settings.set("\\Min", Limits::min());
    settings.set("\\Max", largest);
    // A second slot with a different value, so the reads of "\\Max" also show that get takes the
    // first slot.
    settings.append("\\Max", TypeParam{7});
    settings.flush();
  }
  Settings again = this->Open();
  EXPECT_EQ(again.get<TypeParam>("\\Min"), Limits::min());
  EXPECT_EQ(again.get<TypeParam>("\\Max"), largest);
  EXPECT_EQ(again.get<TypeParam>("\\Max", TypeParam{1}), largest);
  EXPECT_EQ(again.get<TypeParam>("\\Missing"), std::nullopt);
  EXPECT_EQ(again.get<TypeParam>("\\Missing", TypeParam{1}), TypeParam{1});
  // std::to_string promotes the character types to int, so for signed char this expects "127". Had
  // the value been stored as a character, the text would differ.
  EXPECT_EQ(again.text("\\Max"), std::to_string(largest));
}

TEST_F(SettingsTest, AnIntegerThatDoesNotFitItsTypeRaisesInsteadOfBeingCut) {
  Settings settings = Open();
  // 9'223'372'036'854'775'808, the smallest value that no longer fits. The addition is done
  // unsigned because it would overflow in the signed type.
  constexpr auto above = std::uint64_t{std::numeric_limits<std::int64_t>::max()} + 1;
  EXPECT_THROW(settings.set("\\Huge", above), EIntOverflow);
  EXPECT_FALSE(settings.exists("\\Huge"));  // nothing was stored
  settings.set("\\Large", 300);
  settings.set("\\Beyond32", 5'000'000'000LL);
  settings.set("\\Negative", -1);
  settings.set("\\Text", "12abc");
  // 300 is above 255; keeping the low eight bits would give 44.
  EXPECT_THROW((void)settings.get<std::uint8_t>("\\Large"), EIntOverflow);
  // A fallback stands in for a missing or unreadable value, not for one that is there and too
  // large, so this form raises as well.
  EXPECT_THROW((void)settings.get<std::int8_t>("\\Large", 0), EIntOverflow);
  // Converting -1 to unsigned would silently give 4294967295.
  EXPECT_THROW((void)settings.get<unsigned>("\\Negative"), EIntOverflow);
  EXPECT_THROW((void)settings.get<std::uint64_t>("\\Negative"), EIntOverflow);
  // Differs from get<std::int32_t>, which gives nothing for the same number in
  // NarrowerAndWiderArgumentTypesUseTheirKind: the types narrower than the interface's own
  // integers raise instead.
  EXPECT_THROW((void)settings.get<std::uint16_t>("\\Beyond32"), EIntOverflow);
  EXPECT_EQ(settings.get<short>("\\Large"), 300);
  EXPECT_EQ(settings.get<unsigned>("\\Large"), 300u);
  // A text that is no number is no value, as for the interface's own integers.
  EXPECT_EQ(settings.get<std::uint8_t>("\\Text"), std::nullopt);
  EXPECT_EQ(settings.get<std::uint16_t>("\\Text", 9), 9);
  try {
    // With all 64 bits set, a plain cast to the signed type would store -1, a value that looks
    // valid.
    settings.set("\\Huge", std::numeric_limits<unsigned long long>::max());
    FAIL() << "a value above the 64-bit range must raise";
  } catch (const EIntOverflow& e) {
    EXPECT_EQ(e.Message, "Arithmetic overflow");
  }
}

// The interface counts a buffer's bytes in 32 bits: a longer span must raise, not be cut to the
// low bits of its size. The span lies over address space that is reserved but never read.
TEST_F(SettingsTest, ABufferBeyondThe32BitCountRaisesInsteadOfBeingCut) {
  // The low 32 bits of this size are 16, so a cut count would quietly store sixteen bytes.
  constexpr std::size_t length = (std::size_t{1} << 32) + 16;
  // MAP_NORESERVE lets the mapping exceed what memory could back, as its pages are not touched:
  // the size has to be refused before a byte is read.
  void* reserved =
      mmap(nullptr, length, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  ASSERT_NE(reserved, MAP_FAILED);
  const auto* bytes = static_cast<const std::byte*>(reserved);
  Settings settings = Open();
  // The second size, 2147483648, is one more than a signed 32-bit count can hold and would turn
  // negative; the first would wrap to a small positive one.
  for (const std::size_t size : {length, std::size_t{1} << 31}) {
    EXPECT_THROW(settings.set("\\Huge", std::span<const std::byte>(bytes, size)), EIntOverflow)
        << size;
    EXPECT_FALSE(settings.exists("\\Huge")) << "nothing was stored";
  }
  munmap(reserved, length);
}

// A currency's path reaches the interface in the ANSI code page: under 1252 a character the
// code page lacks would turn into "?" and name another key.
TEST_F(SettingsTest, ACurrencyPathTheCodePageCannotHoldRaises) {
  // Declared before settings, so the handle is released, and its file written, while this scope
  // still stands.
  CodePageScope scope(CP_WINDOWS_1252);
  Settings settings = Open();
  EXPECT_THROW(settings.set("\\Price\\\u03a9", Currency::FromUnits(3)), EConvertError);
  EXPECT_FALSE(settings.exists("\\Price"));
  EXPECT_FALSE(settings.exists("\\Price\\?"));
  settings.set("\\Price\\Caf\u00e9", Currency::FromUnits(4));
  EXPECT_EQ(settings.get<Currency>("\\Price\\Caf\u00e9"), Currency::FromUnits(4));
  EXPECT_THAT(settings.keys("\\Price"), ElementsAre("Caf\u00e9"));
}

TEST_F(SettingsTest, FallbacksFollowTheInterfacesReadsOnAKeyWithoutSlots) {
  Settings settings = Open();
  // open with true creates the key and makes it current, but gives it no slot. The next line moves
  // back to the root.
  ASSERT_TRUE(settings.open("\\Bare", true));
  ASSERT_TRUE(settings.open("\\"));
  EXPECT_EQ(settings.get<std::string>("\\Bare", "fallback"), "");  // ReadString: empty text
  EXPECT_EQ(settings.get<int>("\\Bare", 7), 7);
  EXPECT_EQ(settings.get<Lines>("\\Bare", {"fallback"}), Lines{});  // the key is there
  EXPECT_EQ(settings.get<TPoint>("\\Bare", TPoint{1, 2}), (TPoint{1, 2}));
  EXPECT_EQ(settings.get<TColorName>("\\Bare", TColorName::Blue), TColorName::Blue);
  // Without a fallback, a key that has no slot counts as having no value, whereas the form with a
  // fallback above gives the empty text.
  EXPECT_EQ(settings.get<std::string>("\\Bare"), std::nullopt);
}

TEST_F(SettingsTest, TextGivesTheSlotAsHeld) {
  Settings settings = Open();
  settings.set("\\S", "a&b");
  settings.set("\\N", 12);
  // text gives the escaped form kept in the tree, while get<std::string> decodes it, so the two
  // differ as soon as a value contains markup characters.
  EXPECT_EQ(settings.text("\\S"), "a&amp;b");
  EXPECT_EQ(settings.get<std::string>("\\S"), "a&b");
  EXPECT_EQ(settings.text("\\N"), "12");
  EXPECT_EQ(settings.text("\\Missing"), std::nullopt);
}

TEST_F(SettingsTest, KeysListSubKeysInUtf8WhateverTheCodePage) {
  for (const int codePage : {CP_UTF8, CP_WINDOWS_1252}) {
    // Set directly, not through a CodePageScope, so the call after the loop has to put UTF-8 back
    // for whatever runs later in this process.
    SetAnsiCodePage(codePage);
    Settings settings = Settings::Open("");
    settings.set("\\Gr\u00f6\u00dfe\\\u00c4pfel", 1);
    settings.set("\\Gr\u00f6\u00dfe\\Birnen", 2);
    EXPECT_THAT(settings.keys(), ElementsAre("Gr\u00f6\u00dfe")) << codePage;
    EXPECT_THAT(settings.keys("\\gr\u00f6\u00dfe"), ElementsAre("\u00c4pfel", "Birnen"));
    EXPECT_EQ(settings.get<int>("\\Gr\u00f6\u00dfe\\" + settings.keys("\\Gr\u00f6\u00dfe")[0]), 1);
    EXPECT_TRUE(settings.open("\\Gr\u00f6\u00dfe\\\u00c4pfel"));
    EXPECT_EQ(settings.current_path(), "\\Gr\u00f6\u00dfe\\\u00c4pfel") << codePage;
    EXPECT_TRUE(settings.keys("\\Missing").empty());
  }
  SetAnsiCodePage(CP_UTF8);
  // A name outside the Basic Multilingual Plane comes back as UTF-8 and opens its key again.
  Settings settings = Settings::Open("");
  settings.set("\\Notes\\\U0001D11E", 1);
  EXPECT_THAT(settings.keys("\\Notes"), ElementsAre("\U0001D11E"));
  EXPECT_EQ(settings.get<int>("\\Notes\\" + settings.keys("\\Notes")[0]), 1);
  EXPECT_TRUE(settings.open("\\Notes\\\U0001D11E"));
  EXPECT_EQ(settings.current_path(), "\\Notes\\\U0001D11E");
}

TEST_F(SettingsTest, ValuesWalksEverySlotAndLeavesTheKeyCurrent) {
  Settings settings = Open();
  settings.set("\\Recent", "a&b");
  settings.append("\\Recent", 2);
  settings.append("\\Recent", "c");
  // Together with the next line this leaves the root current, so the later check for "\\Recent"
  // proves that the walk moved there.
  ASSERT_TRUE(settings.open("\\Bare", true));
  ASSERT_TRUE(settings.open("\\"));
  std::vector<std::string> texts;
  std::ranges::copy(settings.values("\\Recent"), std::back_inserter(texts));
  EXPECT_THAT(texts, ElementsAre("a&b", "2", "c"));  // as stored
  EXPECT_EQ(settings.current_path(), "\\Recent");
  EXPECT_EQ(settings.get<std::string>(""), "c");  // the cursor stands on the last slot

  // Resolved from "\\Recent", where the first walk ended: up to the root and down again, giving
  // the same three slots.
  const auto relative = settings.values("..\\Recent");
  EXPECT_EQ(std::ranges::distance(relative.begin(), relative.end()), 3);
  const auto missing = settings.values("\\Missing");
  EXPECT_TRUE(missing.begin() == missing.end());
  EXPECT_EQ(settings.current_path(), "\\Recent");  // a missing key moves nothing
  // Unlike a missing key, an existing key without slots does become current, though the range is
  // just as empty.
  const auto bare = settings.values("\\Bare");
  EXPECT_TRUE(bare.begin() == bare.end());
  EXPECT_EQ(settings.current_path(), "\\Bare");
}

TEST_F(SettingsTest, ExistsHasValueAndTheThreeDeletions) {
  Settings settings = Open();
  settings.set("\\A", 1);
  // A key may hold values and sub-keys at once, which is what makes three separate deletions
  // necessary.
  settings.set("\\A\\B", 2);
  settings.set("\\C\\D", 3);
  EXPECT_TRUE(settings.exists("\\A\\B"));
  EXPECT_TRUE(settings.has_value("\\A"));
  // "\\C" came into being just as the parent of "\\C\\D", so it exists without a slot.
  EXPECT_FALSE(settings.has_value("\\C"));
  EXPECT_FALSE(settings.exists("\\X"));

  settings.remove_values("\\A");
  EXPECT_FALSE(settings.has_value("\\A"));
  EXPECT_TRUE(settings.exists("\\A\\B"));
  // The value was removed above; it is stored again so that remove_subkeys can be seen to leave it
  // alone.
  settings.set("\\A", 1);
  settings.remove_subkeys("\\A");
  EXPECT_FALSE(settings.exists("\\A\\B"));
  EXPECT_EQ(settings.get<int>("\\A"), 1);
  settings.remove("\\A");
  EXPECT_FALSE(settings.exists("\\A"));
  EXPECT_THAT(settings.keys(), ElementsAre("C"));
}

TEST_F(SettingsTest, OpenMakesRelativePathsStartAtTheKey) {
  Settings settings = Open();
  // A failed open must leave the current key where it was, here the root.
  EXPECT_FALSE(settings.open("\\Window"));
  EXPECT_EQ(settings.current_path(), "\\");
  EXPECT_TRUE(settings.open("\\Window", true));
  settings.set("Left", 10);
  EXPECT_EQ(settings.get<int>("\\Window\\Left"), 10);
  EXPECT_EQ(settings.get<int>("Left"), 10);
  EXPECT_EQ(settings.current_path(), "\\Window");
}

TEST_F(SettingsTest, FlushReloadAndTheLastHandleWritingTheFile) {
  {
    Settings settings = Open();
    settings.set("\\Saved", 1);
    settings.flush();
    EXPECT_TRUE(std::filesystem::exists(file));
    settings.set("\\Dropped", 2);
    // Reads the file again and drops what was changed since the flush, so "\\Dropped" is gone and
    // "\\Saved" remains.
    settings.reload();
    EXPECT_FALSE(settings.exists("\\Dropped"));
    EXPECT_EQ(settings.get<int>("\\Saved"), 1);
    settings.set("\\OnRelease", 3);
    // Both handles have to go before the storage is released; no flush is called after this point,
    // so the last two values reach the file by that release.
    Settings copy = settings;  // shares the storage
    EXPECT_EQ(copy.handle().Get(), settings.handle().Get());
    copy.set("\\ByCopy", 4);
    EXPECT_EQ(settings.get<int>("\\ByCopy"), 4);
  }  // the last handle goes: the file is written
  Settings again = Open();
  EXPECT_EQ(again.get<int>("\\OnRelease"), 3);
  EXPECT_EQ(again.get<int>("\\ByCopy"), 4);
}

TEST_F(SettingsTest, AHandleOnAnExistingStorageSharesIt) {
  IArbelPtr storage = CreateArbel("");
  // The storage is made and filled through the interface first, so the reads and writes below
  // cross between the two views in both directions.
  storage->WriteInteger(u"\\A", 5, false);
  Settings settings(storage);
  EXPECT_EQ(&settings.storage(), storage.Get());
  EXPECT_EQ(settings.get<int>("\\A"), 5);
  settings.set("\\B", 6);
  EXPECT_EQ(storage->ReadInteger(u"\\B", 0), 6);
  // The moved-to handle takes over the storage with its unsaved changes.
  Settings moved = std::move(settings);
  EXPECT_EQ(moved.get<int>("\\B"), 6);
}

TEST_F(SettingsTest, TheLibrarysExceptionsPassThrough) {
  // Opening succeeds although the folder is missing, as it does for any missing file; the path
  // matters first when something is written.
  Settings settings = Settings::Open(dir.File("no-such-folder/settings.xml"));
  // Stored as plain text, so the unknown element goes unnoticed until the value is read as a set.
  settings.set("\\Colours", "[Green,Purple]");
  try {
    (void)settings.get<Colours>("\\Colours");
    FAIL() << "an unknown set element must raise";
  } catch (const EArbelvault& e) {
    EXPECT_EQ(e.Message, "invalid enum element.");
  }
  try {
    settings.flush();
    FAIL() << "a file in a missing folder cannot be written";
  } catch (const EArbelvault& e) {
    // rfind with position 0 can match at the start alone, so this tests for a prefix; what follows
    // it in the message is left open.
    EXPECT_EQ(e.Message.rfind("Occur an error while flush storage.", 0), 0u) << e.Message;
  }
  // The final flush of the last handle fails the same way and reaches the code that drops it.
  auto dropLastHandle = [&] { Settings last = std::move(settings); };
  // The lambda moves from settings, so its local is the last handle and its destructor throws
  // inside EXPECT_THROW. A copy would leave the storage alive, and the final flush would fail at
  // the end of the test, outside this check.
  EXPECT_THROW(dropLastHandle(), EArbelvault);
}

}  // namespace
}  // namespace arbel::test
