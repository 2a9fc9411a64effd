// Tests of the host-declared ordinal types: the records that ARBEL_DECLARE_ENUM, TSubrange and
// TSet give, the built-in ordinal records, and the byte layout of sets.
#include "arbel/rtl/EnumSets.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace enumsets_test {

// Compares type records and set bytes with values that can be worked out by hand. The enumerations
// cover one-, two- and four-byte underlying types, signed and unsigned, and one whose type the
// compiler picks; the declarations below give them their identifiers. The tests fetch records
// through TypeInfo and check kind, storage type, bounds and names. Subranges then supply bounds
// that an enumeration cannot, such as a negative minimum, and the set tests use both kinds as
// elements, looking at raw bytes as well as at the operators.
enum TColorName : std::uint8_t { Red, Green, Blue, Cyan, Magenta };
enum class TNine : std::uint16_t { A, B, C, D, E, F, G, H, I };
enum TSigned8 : std::int8_t { s8A, s8B };
enum TSigned16 : std::int16_t { s16A, s16B };
enum TSigned32 : std::int32_t { s32A, s32B };
enum TUnsigned32 : std::uint32_t { u32A, u32B };
enum TPlain { PlainOne, PlainTwo };  // no fixed underlying type

}  // namespace enumsets_test

// The type is named with its namespace because the macro stands at global scope, yet the record's
// Name is the bare TColorName. The identifiers follow ordinal order, since the tests find a name
// by using its ordinal as the index.
ARBEL_DECLARE_ENUM(enumsets_test::TColorName, Red, Green, Blue, Cyan, Magenta)
// Line breaks and comments inside the list are part of the declaration's text.
ARBEL_DECLARE_ENUM(enumsets_test::TNine, A, B, C,  // first row
                   D, E, F, G, H, I)
ARBEL_DECLARE_ENUM(enumsets_test::TSigned8, s8A, s8B)
ARBEL_DECLARE_ENUM(enumsets_test::TSigned16, s16A, s16B)
ARBEL_DECLARE_ENUM(enumsets_test::TSigned32, s32A, s32B)
ARBEL_DECLARE_ENUM(enumsets_test::TUnsigned32, u32A, u32B)
ARBEL_DECLARE_ENUM(enumsets_test::TPlain, PlainOne, PlainTwo)

namespace arbel {
namespace {

using namespace enumsets_test;

// Index i of the result is the name of ordinal i. The loop runs from 0 up to and including
// MaxValue, so TNine with a maximum of 8 gives nine names. Pass only records that have EnumNames
// with that many entries, or the loop reads past the array.
std::vector<std::string> Identifiers(const TTypeInfo* info) {
  std::vector<std::string> names;
  for (std::int64_t i = 0; i <= info->MaxValue; ++i) names.emplace_back(info->EnumNames[i]);
  return names;
}

TEST(EnumSetsTest, DeclaredEnumerationHasItsRecord) {
  const TTypeInfo* info = TypeInfo<TColorName>();
  EXPECT_EQ(info->Kind, tkEnumeration);
  EXPECT_STREQ(info->Name, "TColorName");
  EXPECT_EQ(info->OrdType, otUByte);
  EXPECT_EQ(info->MinValue, 0);
  EXPECT_EQ(info->MaxValue, 4);
  EXPECT_EQ(Identifiers(info),
            (std::vector<std::string>{"Red", "Green", "Blue", "Cyan", "Magenta"}));
  EXPECT_EQ(TypeInfo<TColorName>(), info);  // one record per type
  EXPECT_EQ(GetEnumName(info, Cyan), "Cyan");
  // The look-up ignores letter case, so this spelling still finds ordinal 4.
  EXPECT_EQ(GetEnumValue(info, "mAgEnTa"), Magenta);
  EXPECT_TRUE(IsDeclaredType<TColorName>);
}

TEST(EnumSetsTest, IdentifiersSplitAcrossLinesAndComments) {
  const TTypeInfo* info = TypeInfo<TNine>();
  EXPECT_EQ(Identifiers(info),
            (std::vector<std::string>{"A", "B", "C", "D", "E", "F", "G", "H", "I"}));
  EXPECT_STREQ(info->Name, "TNine");
}

TEST(EnumSetsTest, OrdinalTypeFollowsTheUnderlyingType) {
  struct Case {
    const TTypeInfo* info;
    TOrdType expected;
  };
  // In the last row the compiler chooses the underlying type of TPlain, so the expected storage
  // type depends on its size: otULong for four bytes, otUByte otherwise.
  const Case cases[] = {
      {TypeInfo<TColorName>(), otUByte},
      {TypeInfo<TSigned8>(), otSByte},
      {TypeInfo<TNine>(), otUWord},
      {TypeInfo<TSigned16>(), otSWord},
      {TypeInfo<TSigned32>(), otSLong},
      {TypeInfo<TUnsigned32>(), otULong},
      {TypeInfo<TPlain>(), sizeof(TPlain) == 4 ? otULong : otUByte},
  };
  for (const Case& c : cases) EXPECT_EQ(c.info->OrdType, c.expected) << c.info->Name;
}

TEST(EnumSetsTest, BuiltInOrdinalRecords) {
  struct Case {
    const TTypeInfo* info;
    TTypeKind kind;
    TOrdType ordType;
    // The bounds are 64 bits wide so that INT32_MIN and UINT32_MAX both fit without changing
    // value.
    std::int64_t min;
    std::int64_t max;
  };
  // The char row expects 0 to 255 even on platforms where char is signed, which is why the bounds
  // are written out instead of taken from the compiler's limits.
  const Case cases[] = {
      {TypeInfo<bool>(), tkEnumeration, otUByte, 0, 1},
      {TypeInfo<char>(), tkChar, otUByte, 0, 255},
      {TypeInfo<char16_t>(), tkWChar, otUWord, 0, 65535},
      {TypeInfo<std::int8_t>(), tkInteger, otSByte, -128, 127},
      {TypeInfo<std::uint8_t>(), tkInteger, otUByte, 0, 255},
      {TypeInfo<std::int16_t>(), tkInteger, otSWord, -32768, 32767},
      {TypeInfo<std::uint16_t>(), tkInteger, otUWord, 0, 65535},
      {TypeInfo<std::int32_t>(), tkInteger, otSLong, INT32_MIN, INT32_MAX},
      {TypeInfo<std::uint32_t>(), tkInteger, otULong, 0, UINT32_MAX},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.info->Name);
    EXPECT_EQ(c.info->Kind, c.kind);
    EXPECT_EQ(c.info->OrdType, c.ordType);
    EXPECT_EQ(c.info->MinValue, c.min);
    EXPECT_EQ(c.info->MaxValue, c.max);
  }
  // bool has identifiers like a declared enumeration, with False at ordinal 0 and True at 1.
  EXPECT_EQ(Identifiers(TypeInfo<bool>()), (std::vector<std::string>{"False", "True"}));
}

using TSmall = TSubrange<std::uint8_t, 0, 31>;
using TLetter = TSubrange<char, 'a', 'z'>;
using TWideRange = TSubrange<std::int16_t, -5, 1000>;

TEST(EnumSetsTest, SubrangesHaveTheirRangeAndWidth) {
  struct Case {
    const TTypeInfo* info;
    TTypeKind kind;
    TOrdType ordType;
    std::int64_t min;
    std::int64_t max;
  };
  // A subrange keeps the kind and storage type of its base and narrows only the bounds. TLetter
  // therefore stays tkChar, and TWideRange stays a signed word although it starts at -5.
  const Case cases[] = {
      {TypeInfo<TSmall>(), tkInteger, otUByte, 0, 31},
      {TypeInfo<TLetter>(), tkChar, otUByte, 'a', 'z'},
      {TypeInfo<TWideRange>(), tkInteger, otSWord, -5, 1000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.info->Name);
    EXPECT_EQ(c.info->Kind, c.kind);
    EXPECT_EQ(c.info->OrdType, c.ordType);
    EXPECT_EQ(c.info->MinValue, c.min);
    EXPECT_EQ(c.info->MaxValue, c.max);
  }
  static_assert(sizeof(TWideRange) == sizeof(std::int16_t));
  // TSmall is only an alias, so the record's name is built from the bounds.
  EXPECT_STREQ(TypeInfo<TSmall>()->Name, "0..31");
}

TEST(EnumSetsTest, SetsAreMaxDivEightPlusOneBytes) {
  // The highest ordinal decides the size, not the number of elements. TColorName ends at 4, so 4 /
  // 8 + 1 = 1 byte; TNine ends at 8 and needs 2; TSmall ends at 31 and needs 4.
  static_assert(sizeof(TSet<TColorName>) == 1);
  static_assert(sizeof(TSet<TNine>) == 2);
  static_assert(sizeof(TSet<bool>) == 1);
  static_assert(sizeof(TSet<TSmall>) == 4);
  // Bytes below the first element are kept: 'z' is 122 in ASCII, so 26 letters take 122 / 8 + 1 =
  // 16 bytes.
  static_assert(sizeof(TSet<TLetter>) == 'z' / 8 + 1);
  static_assert(sizeof(TSet<char>) == 32);
  static_assert(sizeof(TSet<std::uint8_t>) == 32);
  static_assert(!OrdinalSetElement<std::int8_t>);  // negative ordinals
  static_assert(!OrdinalSetElement<TWideRange>);   // beyond 255
}

TEST(EnumSetsTest, ElementEIsBitEModEightOfByteEDivEight) {
  const TSet<TColorName> colors{Magenta, Green};
  // Magenta is ordinal 4 and Green is 1, so the byte is 16 + 2, whatever order the elements were
  // given in.
  EXPECT_EQ(colors.Bytes()[0], 0b10010);

  const TSet<TNine> ninth{TNine::I};
  EXPECT_EQ(ninth.Bytes()[0], 0);
  EXPECT_EQ(ninth.Bytes()[1], 1);

  TSet<char> chars{'a', 'b', '\xFF'};
  // 'a' is 97, giving byte 12 and bit 1; 'b' is 98, giving bit 2 of the same byte.
  EXPECT_EQ(chars.Bytes()['a' / 8], (1 << ('a' % 8)) | (1 << ('b' % 8)));
  EXPECT_EQ(chars.Bytes()[31], 0x80);  // char 255, whatever the signedness of char
  EXPECT_TRUE(chars.Contains('\xFF'));

  TSet<TSmall> numbers{1, 20};
  // 1 is bit 1 of byte 0, hence 0x02; 20 is bit 4 of byte 2, hence 0x10.
  const std::uint8_t expected[4] = {0x02, 0x00, 0x10, 0x00};
  EXPECT_EQ(std::memcmp(numbers.Bytes(), expected, 4), 0);
}

TEST(EnumSetsTest, SetOperations) {
  TSet<TColorName> set;
  EXPECT_TRUE(set.Empty());
  // Include returns the set, which allows the chain. Adding Blue twice has the same effect as
  // adding it once, so the comparison after Exclude holds.
  set.Include(Red).Include(Blue).Include(Blue);
  EXPECT_TRUE(set.Contains(Red));
  EXPECT_FALSE(set.Contains(Green));
  set.Exclude(Red);
  EXPECT_EQ(set, (TSet<TColorName>{Blue}));

  const TSet<TColorName> a{Red, Green}, b{Green, Blue};
  // On sets, + is union, - is difference and * is intersection; Green is the one element that a
  // and b share.
  EXPECT_EQ(a + b, (TSet<TColorName>{Red, Green, Blue}));
  EXPECT_EQ(a - b, (TSet<TColorName>{Red}));
  EXPECT_EQ(a * b, (TSet<TColorName>{Green}));
}

TEST(EnumSetsTest, ElementsOutsideTheRangeAreNeverMembers) {
  TSet<TColorName> colors;
  // Bit 7 would fit in the set's single byte, so it is the maximum of 4 that has to keep this
  // value out, not the storage size.
  colors.Include(static_cast<TColorName>(7));
  EXPECT_TRUE(colors.Empty());
  EXPECT_FALSE(colors.Contains(static_cast<TColorName>(7)));

  TSet<TSmall> numbers;
  numbers.Include(40);  // would be bit 0 of a fifth byte
  EXPECT_TRUE(numbers.Empty());

  TSet<TLetter> letters{'a', 'A'};  // 'A' lies below the range
  EXPECT_TRUE(letters.Contains('a'));
  EXPECT_FALSE(letters.Contains('A'));
  // 65 / 8 is byte 8, which exists in this 16-byte set. Reading it shows that no bit was stored,
  // which Contains alone would not prove if it only checked the range.
  EXPECT_EQ(letters.Bytes()['A' / 8], 0);
}

TEST(EnumSetsTest, SetRecordNamesItsElementType) {
  struct Case {
    const TTypeInfo* set;
    const TTypeInfo* element;
  };
  const Case cases[] = {
      {TypeInfo<TSet<TColorName>>(), TypeInfo<TColorName>()},
      {TypeInfo<TSet<TNine>>(), TypeInfo<TNine>()},
      {TypeInfo<TSet<char>>(), TypeInfo<char>()},
      {TypeInfo<TSet<TSmall>>(), TypeInfo<TSmall>()},
      {TypeInfo<TSet<bool>>(), TypeInfo<bool>()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.set->Name);
    EXPECT_EQ(c.set->Kind, tkSet);
    // This compares addresses: the set must point to the very record that TypeInfo gives for the
    // element type.
    EXPECT_EQ(c.set->CompType, c.element);
  }
  EXPECT_STREQ(TypeInfo<TSet<TColorName>>()->Name, "set of TColorName");
}

}  // namespace
}  // namespace arbel
