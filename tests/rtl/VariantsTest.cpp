// Tests of Variant: the kind each constructor makes, the text of each kind, the conversions
// between kinds with their rounding and range limits, and the errors of texts that do not
// convert.
#include "arbel/rtl/Variants.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>

#include "arbel/rtl/Exceptions.h"
#include "support/Errors.h"

namespace arbel {
namespace {

using test::ErrorOf;

// The whole part counts days from 1899-12-30 and the fraction is the part of the day, so .5 is
// noon.
constexpr TDateTime NoonOn20230315 = 45000.5;

TEST(VariantsTest, EachKindHasItsText) {
  struct Case {
    Variant Value;
    TVarType Type;
    std::string Text;
  };
  // 9007199254740993 is 2^53 + 1, which no double can hold, so a detour through double would
  // change its text. Currency counts ten-thousandths: raw 12345 is 1.2345, and raw -15000 prints
  // as -1.5 without trailing zeros. A date with no fraction prints without a time. The literal is
  // split before "e" because that letter would be read as part of the hex escape.
  const Case cases[] = {
      {Variant(), varEmpty, ""},
      {Variant(true), varBoolean, "True"},
      {Variant(false), varBoolean, "False"},
      {Variant(std::int32_t{-5}), varInteger, "-5"},
      {Variant(std::int64_t{9007199254740993}), varInt64, "9007199254740993"},
      {Variant(1.5), varDouble, "1.5"},
      {Variant(0.1), varDouble, "0.1"},
      {Variant(Currency::FromRaw(12345)), varCurrency, "1.2345"},
      {Variant(Currency::FromRaw(-15000)), varCurrency, "-1.5"},
      {Variant::FromDateTime(NoonOn20230315), varDate, "2023-03-15 12:00:00"},
      {Variant::FromDateTime(45000), varDate, "2023-03-15"},
      {Variant("text"), varString, "text"},
      {Variant(AnsiString("a\0b", 3)), varString, std::string("a\0b", 3)},
      {Variant(WideString(u"Gr\u00FC\u00DFe")), varOleStr,
       "Gr\xC3\xBC\xC3\x9F"
       "e"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.Value.VarType(), c.Type) << c.Text;
    EXPECT_EQ(VarToStr(c.Value), c.Text);
    EXPECT_EQ(c.Value.AsString(), c.Text);
  }
  EXPECT_TRUE(Variant().IsEmpty());
  // The opposite direction: the UTF-8 pair C3 BC becomes the single UTF-16 unit 00FC.
  EXPECT_EQ(Variant("Gr\xC3\xBC\xC3\x9F"
                    "e")
                .AsWideString(),
            u"Gr\u00FC\u00DFe");
}

TEST(VariantsTest, AsIntegerRoundsHalfAwayFromZeroAndChecksTheRange) {
  struct Case {
    Variant Value;
    std::int32_t Expected;
  };
  // Halves move away from zero in both signs: 2.5 gives 3, -2.5 gives -3 and Currency raw -15000,
  // or -1.5, gives -2. Raw 14999 is 1.4999 and gives 1. True converts to -1, not 1. Texts may have
  // blanks around them, and a leading $ marks hexadecimal, so "$1F" is 16 + 15 = 31.
  const Case cases[] = {
      {Variant(), 0},
      {Variant(true), -1},
      {Variant(false), 0},
      {Variant(std::int64_t{-2147483648LL}), std::numeric_limits<std::int32_t>::min()},
      {Variant(2.5), 3},
      {Variant(-2.5), -3},
      {Variant(2.4999), 2},
      {Variant(Currency::FromRaw(25000)), 3},
      {Variant(Currency::FromRaw(-15000)), -2},
      {Variant(Currency::FromRaw(14999)), 1},
      {Variant::FromDateTime(1.75), 2},
      {Variant("12"), 12},
      {Variant(" -7 "), -7},
      {Variant("$1F"), 31},
      {Variant(WideString(u"42")), 42},
  };
  for (const Case& c : cases) EXPECT_EQ(c.Value.AsInteger(), c.Expected) << VarToStr(c.Value);
}

TEST(VariantsTest, ConversionsThatCannotSucceedRaiseNamingBothKinds) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    std::function<void()> Op;
    const char* Message;
  };
  // Texts are stricter than numbers: "12.5" is refused as an Integer while the double 2.5 is
  // rounded. An empty text raises, though an empty Variant gives 0. The largest Int64 fails as
  // Currency because scaling it by 10000 leaves the 64-bit range. A Boolean does not become a
  // date, although it does become a number.
  const Case cases[] = {
      {[] { Variant("12.5").AsInteger(); }, "(String) into type (Integer)"},
      {[] { Variant("abc").AsInteger(); }, "(String) into type (Integer)"},
      {[] { Variant("").AsInteger(); }, "(String) into type (Integer)"},
      {[] { Variant("12abc").AsInt64(); }, "(String) into type (Int64)"},
      {[] { Variant(WideString(u"x")).AsInteger(); }, "(OleStr) into type (Integer)"},
      {[] { Variant(1e10).AsInteger(); }, "(Double) into type (Integer)"},
      {[] { Variant(1e30).AsInteger(); }, "(Double) into type (Integer)"},
      {[] { Variant(1e30).AsInt64(); }, "(Double) into type (Int64)"},
      {[=] { Variant(nan).AsInt64(); }, "(Double) into type (Int64)"},
      {[] { Variant(std::int64_t{1} << 40).AsInteger(); }, "(Int64) into type (Integer)"},
      {[] { Variant("yes").AsBoolean(); }, "(String) into type (Boolean)"},
      {[] { Variant("1,5").AsDouble(); }, "(String) into type (Double)"},
      {[] { Variant("1.2.3").AsCurrency(); }, "(String) into type (Currency)"},
      {[] { Variant(1e300).AsCurrency(); }, "(Double) into type (Currency)"},
      {[] { Variant(std::numeric_limits<std::int64_t>::max()).AsCurrency(); },
       "(Int64) into type (Currency)"},
      {[] { Variant("garbage").AsDateTime(); }, "(String) into type (Date)"},
      {[] { Variant(true).AsDateTime(); }, "(Boolean) into type (Date)"},
  };
  for (const Case& c : cases) {
    // The cases hold only the part that differs, with the source kind first and the target kind
    // second.
    EXPECT_EQ(ErrorOf<EConvertError>(c.Op),
              std::string("Could not convert variant of type ") + c.Message);
  }
}

TEST(VariantsTest, TextsConvertToEveryKind) {
  EXPECT_TRUE(Variant("True").AsBoolean());
  EXPECT_FALSE(Variant("false").AsBoolean());
  // Numeric texts count as well: 0 is False and -1, the number True converts to, is True.
  EXPECT_TRUE(Variant("-1").AsBoolean());
  EXPECT_FALSE(Variant("0").AsBoolean());
  // The lowest Int64 has no positive counterpart, so parsing the digits first and negating
  // afterwards would overflow.
  EXPECT_EQ(Variant("-9223372036854775808").AsInt64(), std::numeric_limits<std::int64_t>::min());
  EXPECT_EQ(Variant("1E20").AsDouble(), 1e20);
  // NaN is unequal to itself, so an equality check could not succeed here.
  EXPECT_TRUE(std::isnan(Variant("NAN").AsDouble()));
  EXPECT_EQ(Variant("1.2345").AsCurrency(), Currency::FromRaw(12345));
  EXPECT_EQ(Variant("2023-03-15 12:00:00").AsDateTime(), NoonOn20230315);
}

TEST(VariantsTest, NumbersConvertAmongThemselves) {
  // Any value other than zero is True; cutting 0.5 down to an integer first would give False.
  EXPECT_TRUE(Variant(0.5).AsBoolean());
  EXPECT_FALSE(Variant(Currency{}).AsBoolean());
  // The low 32 bits of 2^40 are all zero, so narrowing to an Integer before the test would give
  // False.
  EXPECT_TRUE(Variant(std::int64_t{1} << 40).AsBoolean());
  EXPECT_EQ(Variant(true).AsDouble(), -1.0);
  EXPECT_EQ(Variant(std::int64_t{1} << 53).AsDouble(), 9007199254740992.0);
  EXPECT_EQ(Variant(Currency::FromRaw(12345)).AsDouble(), 1.2345);
  // 0.1 has no exact binary form, but scaled by 10000 and rounded it is exactly 1000.
  EXPECT_EQ(Variant(0.1).AsCurrency(), Currency::FromRaw(1000));
  EXPECT_EQ(Variant(-1.25).AsCurrency(), Currency::FromRaw(-12500));
  EXPECT_EQ(Variant(std::int32_t{7}).AsCurrency(), Currency::FromUnits(7));
  // A plain number is taken as a count of days, without any scaling.
  EXPECT_EQ(Variant(std::int32_t{2}).AsDateTime(), 2.0);
  EXPECT_EQ(Variant(2.25).AsDateTime(), 2.25);
  EXPECT_EQ(Variant().AsCurrency(), Currency{});
  EXPECT_EQ(Variant().AsDateTime(), 0.0);
}

TEST(VariantsTest, EveryKindsTextConvertsBackToTheSameValue) {
  // 0.1 + 0.2 is 0.30000000000000004 and needs all 17 digits to come back unchanged, and -1.5e-7
  // is small enough to test tiny magnitudes.
  const Variant values[] = {
      Variant(true),
      Variant(false),
      Variant(std::numeric_limits<std::int32_t>::min()),
      Variant(std::numeric_limits<std::int64_t>::max()),
      Variant(0.1 + 0.2),
      Variant(-1.5e-7),
      Variant(Currency::FromRaw(-922337203685477580LL)),
      Variant::FromDateTime(45000.54168094907),  // 13:00:01.234
  };
  for (const Variant& v : values) {
    // This is always a varString, so the switch goes by the kind of the original to pick the
    // conversion back.
    const Variant text(VarToStr(v));
    switch (v.VarType()) {
      case varBoolean:
        EXPECT_EQ(text.AsBoolean(), v.AsBoolean());
        break;
      case varInteger:
        EXPECT_EQ(text.AsInteger(), v.AsInteger());
        break;
      case varInt64:
        EXPECT_EQ(text.AsInt64(), v.AsInt64());
        break;
      case varDouble:
        EXPECT_EQ(text.AsDouble(), v.AsDouble());
        break;
      case varCurrency:
        EXPECT_EQ(text.AsCurrency(), v.AsCurrency());
        break;
      case varDate:
        // A day has 86400000 milliseconds, so half a millisecond is allowed. Losing the .234
        // seconds from the text would exceed that by far.
        EXPECT_NEAR(text.AsDateTime(), v.AsDateTime(), 0.5 / 86400000);
        break;
      default:
        // A value of a kind without its own case fails here rather than passing unchecked.
        ADD_FAILURE() << "unexpected kind";
    }
  }
}

TEST(VariantsTest, EqualityComparesKindAndValue) {
  EXPECT_EQ(Variant(std::int32_t{1}), Variant(std::int32_t{1}));
  // The kinds must match before the values count, so equal numbers of different kinds are unequal.
  // The literal and the AnsiString below are equal because both make a varString.
  EXPECT_NE(Variant(std::int32_t{1}), Variant(std::int64_t{1}));
  EXPECT_NE(Variant(1.0), Variant::FromDateTime(1.0));
  EXPECT_EQ(Variant("a"), Variant(AnsiString("a")));
  EXPECT_NE(Variant("a"), Variant(WideString(u"a")));
  EXPECT_EQ(Variant(), Variant());
}

}  // namespace
}  // namespace arbel
