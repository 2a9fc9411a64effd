// Tests of enumerations and sets by their identifiers: the stored texts, reading ignoring case,
// texts that leave the variable alone, the widths of the caller's memory, sets of enumerations,
// integers and characters, and the two errors with what stays set after them.
#include <gtest/gtest.h>

#include <array>
#include <cstring>

#include "support/Storage.h"

namespace enums_test {

// Writes enumeration and set values to a storage kept in memory and compares the raw slot text
// with the expected identifiers, then puts hand-written texts in the slot and reads them into
// variables. Store and Stored bypass the typed methods, so writing and reading are mostly checked
// apart instead of one hiding a mistake of the other. Where the caller's memory matters, the value
// sits inside an array filled with Guard, and the comparison shows which bytes a read changed. The
// fixture gives each test an empty storage, while the cases within a test share one key and must
// delete or overwrite it between passes.
enum TColorName : std::uint8_t { Red, Green, Blue, Cyan, Magenta };
enum class TWideColor : std::uint16_t { Red, Green, Blue, Cyan, Magenta };
enum class TSignedColor : std::int8_t { Red, Green, Blue, Cyan, Magenta };
enum class TLongColor : std::int32_t { Red, Green, Blue, Cyan, Magenta };
enum class TNine : std::uint8_t { A, B, C, D, E, F, G, H, I };

}  // namespace enums_test

// C++ keeps no enumerator names at run time, so each list repeats them; the tests expect these
// names as the stored text.
ARBEL_DECLARE_ENUM(enums_test::TColorName, Red, Green, Blue, Cyan, Magenta)
ARBEL_DECLARE_ENUM(enums_test::TWideColor, Red, Green, Blue, Cyan, Magenta)
ARBEL_DECLARE_ENUM(enums_test::TSignedColor, Red, Green, Blue, Cyan, Magenta)
ARBEL_DECLARE_ENUM(enums_test::TLongColor, Red, Green, Blue, Cyan, Magenta)
ARBEL_DECLARE_ENUM(enums_test::TNine, A, B, C, D, E, F, G, H, I)

namespace arbel {
namespace {

using namespace enums_test;
using test::OpenStorage;
using TColors = TSet<TColorName>;
using TSmall = TSubrange<std::uint8_t, 0, 31>;

// Differs from every byte the guarded reads are expected to write (0, 1, 2 and 4), so an untouched
// byte cannot be mistaken for a written one.
constexpr std::uint8_t Guard = 0xA5;

class EnumsSetsTest : public ::testing::Test {
 protected:
  // The storage lives in memory, so releasing it cannot fail.
  ~EnumsSetsTest() noexcept override = default;

  // Stores text as the raw slot text of path; a null text stores nothing.
  void Store(const WideString& path, const char* text) {
    // Passing false overwrites the value already there; tests that store several texts at one path
    // without deleting the key depend on it.
    if (text != nullptr) test::Impl(storage).WriteRawValue(path, text, false);
  }
  AnsiString Stored(const WideString& path) { return test::Impl(storage).ReadRawValue(path); }

  IArbelPtr storage = OpenStorage();
  // Bound to the object that storage holds, so storage has to be declared before it.
  IArbel& s = *storage;
};

TEST_F(EnumsSetsTest, EnumerationsAreStoredByIdentifierAndReadIgnoringCase) {
  WriteEnumValue(s, u"\\E", Cyan);
  EXPECT_EQ(Stored(u"\\E"), "Cyan");
  struct Case {
    const char* text;  // null: the key is missing
    TColorName expected;
  };
  const Case cases[] = {
      {"CYAN", Cyan},  {"magenta", Magenta},
      {"Red", Red},    {"Purple", Blue},  // unknown: unchanged
      {"", Blue},      {nullptr, Blue},
      {" Cyan", Blue}, {"Cyan,Red", Blue},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text ? c.text : "(missing)");
    // A null text stores nothing, so without this the missing-key case would read the text of the
    // pass before.
    s.DeleteKey(u"\\E", true);
    Store(u"\\E", c.text);
    // No matching text in the table yields Blue, so finding Blue afterwards means the variable was
    // left alone.
    TColorName value = Blue;
    ReadEnumValue(s, u"\\E", value);
    EXPECT_EQ(value, c.expected);
    // Reading neither creates a missing key nor removes one whose text it cannot use.
    EXPECT_EQ(s.KeyExists(u"\\E"), c.text != nullptr);
  }
}

TEST_F(EnumsSetsTest, ReadEnumChangesOnlyTheBytesOfItsType) {
  struct Case {
    const TTypeInfo* info;
    std::size_t width;
  };
  const Case cases[] = {
      {TypeInfo<TColorName>(), 1},
      {TypeInfo<TSignedColor>(), 1},
      {TypeInfo<TWideColor>(), 2},
      {TypeInfo<TLongColor>(), 4},
  };
  Store(u"\\E", "Magenta");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.info->Name);
    // The value starts at byte 4. Even the widest type, four bytes, ends at byte 7 and leaves four
    // guard bytes on either side.
    std::array<std::uint8_t, 12> memory;
    memory.fill(Guard);
    s.ReadEnum(u"\\E", c.info, memory.data() + 4);
    for (std::size_t i = 0; i < memory.size(); ++i) {
      const bool inside = i >= 4 && i < 4 + c.width;
      // Magenta is ordinal 4, expected in little-endian order: a two-byte type gives 04 00 at
      // bytes 4 and 5, and all other bytes stay Guard.
      EXPECT_EQ(memory[i], inside ? (i == 4 ? Magenta : 0) : Guard) << "byte " << i;
    }
  }
}

TEST_F(EnumsSetsTest, WriteEnumReadsTheValueInItsWidth) {
  // The bytes after a one-byte value are no part of it.
  const std::uint8_t oneByte[4] = {Blue, 0xFF, 0xFF, 0xFF};
  // Read as four little-endian bytes this would be 0xFFFFFF02, which has no identifier; only the
  // first byte gives Blue.
  s.WriteEnum(u"\\E", TypeInfo<TColorName>(), oneByte, false);
  EXPECT_EQ(Stored(u"\\E"), "Blue");
  WriteEnumValue(s, u"\\E", TWideColor::Magenta);
  EXPECT_EQ(Stored(u"\\E"), "Magenta");
  WriteEnumValue(s, u"\\E", TLongColor::Green);
  EXPECT_EQ(Stored(u"\\E"), "Green");
  // A bool counts as an enumeration too, with the identifier "True".
  WriteEnumValue(s, u"\\E", true);
  EXPECT_EQ(Stored(u"\\E"), "True");
}

TEST_F(EnumsSetsTest, TypesThatAreNoEnumerationAreRefusedOnWriteIgnoredOnRead) {
  std::int32_t number = 3;
  try {
    s.WriteEnum(u"\\E", TypeInfo<std::int32_t>(), &number, false);
    ADD_FAILURE() << "no error";
  } catch (const EArbelvault& e) {
    EXPECT_EQ(e.Message, "Invalid type.");
  }
  EXPECT_FALSE(s.KeyExists(u"\\E"));
  Store(u"\\E", "Cyan");
  // The stored text is a valid identifier, so it is the type alone that makes the read leave
  // number at 3.
  s.ReadEnum(u"\\E", TypeInfo<std::int32_t>(), &number);
  EXPECT_EQ(number, 3);
}

TEST_F(EnumsSetsTest, ValuesWithoutAnIdentifierAreNotStored) {
  const std::uint8_t values[] = {5, 0xFF};  // beyond Magenta; 0xFF is -1 for a signed byte
  for (std::uint8_t v : values) {
    // Ordinal 5 is above the range of both types; 0xFF is above it for TColorName and below it for
    // TSignedColor.
    EXPECT_THROW(s.WriteEnum(u"\\E", TypeInfo<TColorName>(), &v, false), EArbelvault);
    EXPECT_THROW(s.WriteEnum(u"\\E", TypeInfo<TSignedColor>(), &v, false), EArbelvault);
  }
  EXPECT_FALSE(s.KeyExists(u"\\E"));
}

TEST_F(EnumsSetsTest, SetsAreStoredInOrdinalOrder) {
  WriteSetValue(s, u"\\S", TColors{});
  EXPECT_EQ(Stored(u"\\S"), "[]");
  // The set holds bits, not the order of the initializer: Green is bit 1 and Magenta bit 4, and
  // the text lists the lower bit first.
  WriteSetValue(s, u"\\S", TColors{Magenta, Green});
  EXPECT_EQ(Stored(u"\\S"), "[Green,Magenta]");
  WriteSetValue(s, u"\\S", TColors{Magenta, Cyan, Blue, Green, Red});
  EXPECT_EQ(Stored(u"\\S"), "[Red,Green,Blue,Cyan,Magenta]");
}

TEST_F(EnumsSetsTest, SetsReadFromTheirTexts) {
  struct Case {
    const char* text;  // null: the key is missing
    TColors expected;
  };
  const Case cases[] = {
      {"[Magenta,Green]", {Green, Magenta}},
      {"Green,Magenta", {Green, Magenta}},
      {"[Green],[Magenta]", {Green, Magenta}},
      {"[green,GREEN]", {Green}},
      // Blanks around names and empty names, as the platform layer's set texts take them.
      {"[ Red , Blue ]", {Red, Blue}},
      {" [\tGreen,\r\nMagenta] ", {Green, Magenta}},
      {"[Green,]", {Green}},
      {"[Cyan,Red,,Blue]", {Red, Blue, Cyan}},
      {"[ , ]", {}},
      {"[]", {}},
      {"", {}},
      {nullptr, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text ? c.text : "(missing)");
    s.DeleteKey(u"\\S", true);
    Store(u"\\S", c.text);
    TColors value{Red, Blue};  // whatever the variable held before
    ReadSetValue(s, u"\\S", value);
    EXPECT_EQ(value, c.expected);
  }
}

TEST_F(EnumsSetsTest, AnUnknownElementStopsTheReadWithTheElementsBeforeIt) {
  struct Case {
    const char* text;
    TColors kept;
  };
  const Case cases[] = {
      {"[Green,Purple,Blue]", {Green}},
      {"[Green,Mag enta]", {Green}},  // a blank inside a name
      {"[5]", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Store(u"\\S", c.text);
    TColors value{Magenta};
    try {
      ReadSetValue(s, u"\\S", value);
      ADD_FAILURE() << "no error";
    } catch (const EArbelvault& e) {
      EXPECT_EQ(e.Message, "invalid enum element.");
    }
    EXPECT_EQ(value, c.kept);
  }
}

TEST_F(EnumsSetsTest, ANineValueSetIsTwoBytesAndKeepsItsNinthElement) {
  static_assert(sizeof(TSet<TNine>) == 2);
  WriteSetValue(s, u"\\S", TSet<TNine>{TNine::I});
  EXPECT_EQ(Stored(u"\\S"), "[I]");
  std::array<std::uint8_t, 4> memory;
  memory.fill(Guard);
  s.ReadSet(u"\\S", TypeInfo<TSet<TNine>>(), memory.data() + 1);
  // Ordinal 8 is bit 0 of the second byte, hence 00 01 between the two guards.
  EXPECT_EQ(memory, (std::array<std::uint8_t, 4>{Guard, 0x00, 0x01, Guard}));
  TSet<TNine> value;
  ReadSetValue(s, u"\\S", value);
  EXPECT_TRUE(value.Contains(TNine::I));
  EXPECT_FALSE(value.Contains(TNine::A));
}

TEST_F(EnumsSetsTest, IntegerSets) {
  WriteSetValue(s, u"\\S", TSet<TSmall>{20, 1});
  EXPECT_EQ(Stored(u"\\S"), "[1,20]");
  TSet<TSmall> value;
  ReadSetValue(s, u"\\S", value);
  EXPECT_EQ(value, (TSet<TSmall>{1, 20}));

  // Here a blank before a number is accepted, unlike one before an identifier, and $10 is
  // hexadecimal 16.
  Store(u"\\S", "[0, 31,$10]");  // the number texts of StrToIntDef
  ReadSetValue(s, u"\\S", value);
  EXPECT_EQ(value, (TSet<TSmall>{0, 16, 31}));

  // A number beyond the element type would name a bit beyond the variable.
  for (const char* text : {"[1,32]", "[1,-1]", "[1,x]", "[1,1000]"}) {
    SCOPED_TRACE(text);
    Store(u"\\S", text);
    std::array<std::uint8_t, 6> memory;
    memory.fill(Guard);
    EXPECT_THROW(s.ReadSet(u"\\S", TypeInfo<TSet<TSmall>>(), memory.data() + 1), EArbelvault);
    // The set fills bytes 1 to 4. Element 1 is kept as 0x02 in the first of them, while 32 would
    // be bit 0 of byte 5, the guard behind the set.
    EXPECT_EQ(memory, (std::array<std::uint8_t, 6>{Guard, 0x02, 0, 0, 0, Guard}));
  }
}

TEST_F(EnumsSetsTest, CharacterSets) {
  WriteSetValue(s, u"\\S", TSet<char>{'b', 'a'});
  EXPECT_EQ(Stored(u"\\S"), "[a,b]");
  TSet<char> value;
  ReadSetValue(s, u"\\S", value);
  EXPECT_EQ(value, (TSet<char>{'a', 'b'}));

  Store(u"\\S", "[xyz,\xE9]");  // the first character of each token counts
  ReadSetValue(s, u"\\S", value);
  EXPECT_EQ(value, (TSet<char>{'x', '\xE9'}));

  Store(u"\\S", "[a,, b]");  // an empty token is passed over; a blank is a character
  ReadSetValue(s, u"\\S", value);
  EXPECT_EQ(value, (TSet<char>{'a', ' '}));
}

TEST_F(EnumsSetsTest, BitsBeyondTheLastElementAreNotStored) {
  const std::uint8_t raw = 0b1000'0001;  // Red and an ordinal 7 that TColorName lacks
  // Red alone could be written, but one bit without an identifier refuses the whole set and no key
  // is created.
  EXPECT_THROW(s.WriteSet(u"\\S", TypeInfo<TColors>(), &raw, false), EArbelvault);
  EXPECT_FALSE(s.KeyExists(u"\\S"));
}

TEST_F(EnumsSetsTest, ARecordWithoutAnElementTypeIsNoSet) {
  const TTypeInfo noElement{.Kind = tkSet, .Name = "broken"};
  // The element type is a 32-bit integer, whose range is far beyond the 256 bits that value can
  // hold.
  const TTypeInfo tooWide{.Kind = tkSet, .Name = "wide", .CompType = TypeInfo<std::int32_t>()};
  std::uint8_t value[32] = {};
  for (const TTypeInfo* info : {&noElement, &tooWide}) {
    SCOPED_TRACE(info->Name);
    EXPECT_THROW(s.WriteSet(u"\\S", info, value, false), EArbelvault);
    // The key is missing here, yet the read throws, whereas ReadEnum ignores a type it cannot use.
    EXPECT_THROW(s.ReadSet(u"\\S", info, value), EArbelvault);
  }
  EXPECT_FALSE(s.KeyExists(u"\\S"));
}

}  // namespace
}  // namespace arbel
