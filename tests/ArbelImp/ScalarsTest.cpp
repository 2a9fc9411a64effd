// Tests of the scalar values: each kind's text, its round trip under the default and changed
// format settings, and the defaults for missing keys, missing slots and texts that do not convert.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "arbel/rtl/Colors.h"
#include "arbel/rtl/Conversions.h"
#include "support/Storage.h"

namespace arbel {
namespace {

using test::Impl;
using test::OpenStorage;

// The tests write values through the IArbel interface and check them from two sides: the typed
// read that should give the value back, and ReadValue, which shows the text held in the slot.
// SetRaw goes the other way and plants texts directly, so the typed reads also meet input that no
// typed writer produced. The tests share the storage of the fixture and the global
// FormatSettings(), which SetUp copies and TearDown puts back. ExpectEveryKindRoundTrips runs once
// under the default settings and once under changed ones, so it must hold under both.
class ScalarsTest : public ::testing::Test {
 protected:
  // The storage lives in memory, so releasing it cannot fail.
  ~ScalarsTest() noexcept override = default;

  void SetUp() override { saved = FormatSettings(); }
  // Runs after a failed assertion too, so the comma and the "Ja" of one test cannot change the
  // texts that a later test expects.
  void TearDown() override { FormatSettings() = saved; }

  // Puts a raw slot text under \T, as a file could hold it.
  void SetRaw(const char* text) { Impl(storage).WriteRawValue(u"\\T", text, false); }

  TFormatSettings saved;
  // Must stay declared before s, which is bound to the object it points to.
  IArbelPtr storage = OpenStorage();
  IArbel& s = *storage;
};

// Writes every kind of value and reads it back, under the settings in force.
void ExpectEveryKindRoundTrips(IArbel& s) {
  // The values stress the number text: a repeating fraction, both exponent signs, the smallest
  // denormal and the largest double. Since -0.0 equals 0.0, the comparison does not check the sign
  // of zero.
  const double floats[] = {0.0,     -0.0,       1.0 / 3, 1e20,
                           -1.5e-7, 123456.789, 5e-324,  std::numeric_limits<double>::max()};
  for (double f : floats) {
    s.WriteFloat(u"\\F", f, false);
    // The default 99 is not among the values, so a text that fails to convert shows up as a
    // mismatch. The other kinds choose their defaults in the same way.
    EXPECT_EQ(s.ReadFloat(u"\\F", 99), f) << s.ReadValue(u"\\F").AsString();
  }
  s.WriteFloat(u"\\F", std::numeric_limits<double>::infinity(), false);
  EXPECT_TRUE(std::isinf(s.ReadFloat(u"\\F", 0)));
  // NaN is unequal to itself, so it needs isnan instead of the equality check of the loop above.
  s.WriteFloat(u"\\F", std::nan(""), false);
  EXPECT_TRUE(std::isnan(s.ReadFloat(u"\\F", 0)));
  // A date is a count of days, so the third value is 1234 milliseconds past midnight.
  const TDateTime dates[] = {0.0, 45000.5, 45000.0 + 1.0 / 86400000 * 1234, -1.25, 2958465.999};
  for (TDateTime d : dates) {
    s.WriteDateTime(u"\\D", d, false);
    // The tolerance is half a millisecond, so the text must keep milliseconds although the changed
    // LongTimeFormat, "hh.nn.ss", names none.
    EXPECT_NEAR(s.ReadDateTime(u"\\D", 7), d, 1.0 / 86400000 / 2) << s.ReadValue(u"\\D").AsString();
  }
  // Currency holds ten-thousandths as an integer, so Currency{1} is 0.0001. INT64_MIN matters
  // because its magnitude does not fit in a signed 64-bit number.
  for (Currency c :
       {Currency{0}, Currency{-12345678}, Currency{1}, Currency{INT64_MAX}, Currency{INT64_MIN}}) {
    s.WriteCurrency("\\C", c, false);
    EXPECT_EQ(s.ReadCurrency(u"\\C", Currency{5}), c) << s.ReadValue(u"\\C").AsString();
  }
  for (bool b : {true, false}) {
    s.WriteBool(u"\\B", b, false);
    EXPECT_EQ(s.ReadBool(u"\\B", !b), b);
  }
  for (std::int32_t i : {0, -1, INT32_MAX, INT32_MIN}) {
    s.WriteInteger(u"\\I", i, false);
    EXPECT_EQ(s.ReadInteger(u"\\I", 5), i);
  }
  for (std::int64_t i : {std::int64_t{0}, INT64_MAX, INT64_MIN}) {
    s.WriteInt64(u"\\L", i, false);
    EXPECT_EQ(s.ReadInt64(u"\\L", 5), i);
  }
}

TEST_F(ScalarsTest, EveryKindRoundTripsUnderTheDefaultSettings) { ExpectEveryKindRoundTrips(s); }

TEST_F(ScalarsTest, EveryKindRoundTripsUnderChangedSettings) {
  // A reference to the shared settings, so the storage sees each assignment below at once.
  TFormatSettings& settings = FormatSettings();
  settings.DecimalSeparator = ',';
  settings.DateSeparator = '/';
  settings.ShortDateFormat = "dd/mm/yyyy";
  settings.TimeSeparator = '.';
  settings.LongTimeFormat = "hh.nn.ss";
  settings.TrueBoolStr = "Ja";
  settings.FalseBoolStr = "Nein";
  ExpectEveryKindRoundTrips(s);
  // The round trip ended by writing false, so true is written again to see its text.
  s.WriteBool(u"\\B", true, false);
  EXPECT_EQ(s.ReadValue(u"\\B").AsString(), "Ja");
}

TEST_F(ScalarsTest, TextsStoredForEachKind) {
  s.WriteBool(u"\\B", true, false);
  s.WriteInteger(u"\\I", -42, false);
  s.WriteFloat(u"\\F", 1.5, false);
  // The raw 12345 stands for 1.2345, with four implied decimals.
  s.WriteCurrency("\\C", Currency{12345}, false);
  s.WriteColor(u"\\Red", clRed, false);
  s.WriteColor(u"\\Orange", 0x0080FF, false);
  EXPECT_EQ(s.ReadValue(u"\\B").AsString(), "True");
  EXPECT_EQ(s.ReadValue(u"\\I").AsString(), "-42");
  EXPECT_EQ(s.ReadValue(u"\\F").AsString(), "1.5");
  EXPECT_EQ(s.ReadValue(u"\\C").AsString(), "1.2345");
  EXPECT_EQ(s.ReadValue(u"\\Red").AsString(), "clRed");
  // A colour without a name is held as a dollar sign and eight hex digits, so 0x0080FF gains two
  // leading zeros.
  EXPECT_EQ(s.ReadValue(u"\\Orange").AsString(), "$000080FF");
  EXPECT_EQ(s.ReadColor(u"\\Red", clBlack), clRed);
  EXPECT_EQ(s.ReadColor(u"\\Orange", clBlack), 0x0080FF);
}

TEST_F(ScalarsTest, ReadsReturnTheirDefaultForTextsTheyDoNotAccept) {
  struct Case {
    // Several texts begin like a number, so a lenient conversion would give 12 for "12abc" or 1
    // for "1e" instead of the default. "1,5" is refused because the decimal separator is a point
    // here.
    const char* text;
  } cases[] = {{"12abc"}, {""}, {" "}, {"1,5"}, {"--1"}, {"x"}, {"1e"}};
  for (const Case& c : cases) {
    SetRaw(c.text);
    EXPECT_EQ(s.ReadInteger(u"\\T", -7), -7) << c.text;
    EXPECT_EQ(s.ReadInt64(u"\\T", -7), -7) << c.text;
    EXPECT_EQ(s.ReadFloat(u"\\T", -7.5), -7.5) << c.text;
    EXPECT_EQ(s.ReadCurrency(u"\\T", Currency{-7}), Currency{-7}) << c.text;
    EXPECT_EQ(s.ReadDateTime(u"\\T", -7.5), -7.5) << c.text;
    EXPECT_EQ(s.ReadBool(u"\\T", true), true) << c.text;
    EXPECT_EQ(s.ReadColor(u"\\T", clAqua), clAqua) << c.text;
  }
  SetRaw("2147483648");  // one past the 32-bit range
  // The default 3 shows that the value is refused, neither wrapped to a negative number nor
  // clamped to the limit.
  EXPECT_EQ(s.ReadInteger(u"\\T", 3), 3);
  EXPECT_EQ(s.ReadInt64(u"\\T", 3), 2147483648);
  SetRaw("9223372036854775808");  // one past the 64-bit range
  EXPECT_EQ(s.ReadInt64(u"\\T", 3), 3);
  // Currency overflows much earlier than Int64, since scaling by 10000 leaves room for about
  // 922337203685477.
  EXPECT_EQ(s.ReadCurrency(u"\\T", Currency{3}), Currency{3});
}

TEST_F(ScalarsTest, MissingKeysAndSlots) {
  EXPECT_EQ(s.ReadInteger(u"\\Missing", 9), 9);
  EXPECT_EQ(s.ReadString(u"\\Missing", "fallback"), "fallback");
  EXPECT_EQ(s.ReadWideString(u"\\Missing", u"fallback"), u"fallback");
  EXPECT_FALSE(s.KeyExists(u"\\Missing"));  // reads create nothing
  s.CreateKey(u"\\Empty");
  // Numbers treat a key without slots like a missing key and return the default; strings tell the
  // two apart.
  EXPECT_EQ(s.ReadInteger(u"\\Empty", 9), 9);
  EXPECT_EQ(s.ReadString(u"\\Empty", "fallback"), "");  // strings of a present key: empty
  EXPECT_EQ(s.ReadWideString(u"\\Empty", u"fallback"), u"");
}

TEST_F(ScalarsTest, StringsAreHeldAsUtf8EscapedOnce) {
  s.WriteString(u"\\S", "a&b", false);
  EXPECT_EQ(s.ReadValue(u"\\S").AsString(), "a&amp;b");
  EXPECT_EQ(s.ReadString(u"\\S", ""), "a&b");
  // The text already contains an escaped ampersand. Unescaping twice, or skipping the escape on
  // writing, would bring it back as a bare ampersand.
  const AnsiString markup = "<tag attr=\"1\">&amp;</tag>";
  s.WriteString(u"\\S", markup, false);
  EXPECT_EQ(s.ReadString(u"\\S", ""), markup);
  // The two surrogates form one character, which must become the four bytes F0 9F 98 80, not two
  // sequences of three bytes.
  const WideString wide = u"\u00e9\u4e2d\xD83D\xDE00 <&>";
  s.WriteWideString(u"\\W", wide, false);
  EXPECT_EQ(s.ReadWideString(u"\\W", u""), wide);
  EXPECT_EQ(s.ReadValue(u"\\W").AsString(), "\xC3\xA9\xE4\xB8\xAD\xF0\x9F\x98\x80 &lt;&amp;&gt;");
}

TEST_F(ScalarsTest, AppendAddsSlotsAndReadsTakeTheFirst) {
  s.WriteInteger(u"\\A", 1, false);
  s.WriteInteger(u"\\A", 2, true);
  EXPECT_EQ(TStorageCore::ValueCount(Impl(storage).ResolvePath(u"\\A", false)), 2);
  EXPECT_EQ(s.ReadInteger(u"\\A", 0), 1);
}

TEST_F(ScalarsTest, TheEightBitPathOfWriteCurrencyAddressesTheSameKey) {
  // The literal is split because a hex escape takes in every hex digit that follows, so the "e"
  // would otherwise join 9F.
  s.WriteCurrency(
      "\\Money\\Gr\xC3\xBC\xC3\x9F"
      "e",
      Currency{250000}, false);
  // The bytes C3 BC are the small u umlaut and the path here has the capital one, so names match
  // without regard to case beyond ASCII too.
  EXPECT_EQ(s.ReadCurrency(u"\\money\\GR\u00dc\u00dfE", Currency{}), Currency{250000});
}

TEST_F(ScalarsTest, WriteDateTimeRefusesWhatIsNoDateOfTheYearsOneTo9999) {
  s.WriteDateTime(u"\\D", 1.5, false);
  const TDateTime refused[] = {std::nan(""),
                               std::numeric_limits<double>::infinity(),
                               -std::numeric_limits<double>::infinity(),
                               -693594.0,
                               2958466.0,
                               1e300};
  for (TDateTime d : refused) {
    SCOPED_TRACE(d);
    EXPECT_THROW(s.WriteDateTime(u"\\D", d, false), EConvertError);
    // Append is on and the key is absent, so the check must come before the path is created;
    // otherwise \New would be left behind empty.
    EXPECT_THROW(s.WriteDateTime(u"\\New", d, true), EConvertError);
    EXPECT_EQ(s.ReadDateTime(u"\\D", 0), 1.5);  // the stored value stays
    EXPECT_FALSE(s.KeyExists(u"\\New"));
  }
  for (TDateTime d : {-693593.0, 2958465.0}) {  // 0001-01-01 and 9999-12-31
    s.WriteDateTime(u"\\D", d, false);
    // Whole days come back exactly, so no tolerance is needed. Both limits are included: -693594
    // and 2958466, refused above, are one day outside them.
    EXPECT_EQ(s.ReadDateTime(u"\\D", 0), d);
  }
}

}  // namespace
}  // namespace arbel
