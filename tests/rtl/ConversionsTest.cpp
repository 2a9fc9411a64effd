// Tests of the value conversions: the exact texts of each write routine, round trips of each pair
// under the default format settings and under changed ones (decimal comma, day-first dates with
// "/", times with ".", a 12-hour clock, other words for true and false), and the texts each read
// routine refuses with its default.
#include "arbel/rtl/Conversions.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "arbel/rtl/Exceptions.h"

namespace arbel {
namespace {

// 24 hours of 60 minutes, 60 seconds and 1000 milliseconds.
constexpr double MillisPerDay = 86400000.0;
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr double Inf = std::numeric_limits<double>::infinity();
constexpr std::int64_t Int64Max = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t Int64Min = std::numeric_limits<std::int64_t>::min();

// A date-time from a day number and the milliseconds of the day, the way TDateTime counts.
double At(double day, double millis) {
  // Before day 0 the time of day is subtracted, because the fraction counts away from zero. Day -1
  // with 21600000 ms gives -1.25, which is 06:00 on 1899-12-29 and not 18:00 on the day before.
  return day >= 0 ? day + millis / MillisPerDay : day - millis / MillisPerDay;
}

// Comparing bytes tells -0.0 from 0.0 and lets a NaN equal itself; the == operator does neither.
bool SameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// A date-time on a line that runs forward through the days before 1899-12-30 too, where the
// fraction of a TDateTime counts the other way.
double Linear(double value) {
  // trunc cuts towards zero, so the day number is right on both sides of day 0. For -1.25 the day
  // is -1 and the fraction 0.25, which gives -0.75, a quarter of a day after -1.
  const double day = std::trunc(value);
  return day + std::fabs(value - day);
}

struct Settings {
  const char* name;
  // Changes the settings it is given in place. Fields it does not name keep the values they had,
  // which Use makes the saved ones.
  std::function<void(TFormatSettings&)> apply;
};

const Settings Defaults{"defaults", [](TFormatSettings&) {}};
const Settings European{"European", [](TFormatSettings& fs) {
                          fs.DecimalSeparator = ',';
                          fs.DateSeparator = '/';
                          fs.ShortDateFormat = "dd/mm/yyyy";
                          fs.TimeSeparator = '.';
                          fs.LongTimeFormat = "hh.nn.ss";
                          fs.TrueBoolStr = "Wahr";
                          fs.FalseBoolStr = "Falsch";
                        }};
const Settings TwelveHour{"12-hour", [](TFormatSettings& fs) {
                            fs.DateSeparator = '/';
                            fs.ShortDateFormat = "m/d/yyyy";
                            fs.LongTimeFormat = "h:nn:ss ampm";
                            fs.TimeAMString = "am";
                            fs.TimePMString = "pm";
                            fs.TrueBoolStr = "Yes";
                            fs.FalseBoolStr = "No";
                          }};
const Settings TwoDigitYears{"two-digit years", [](TFormatSettings& fs) {
                               fs.DateSeparator = '.';
                               fs.ShortDateFormat = "d.m.yy";
                               fs.LongTimeFormat = "h:n:s";
                             }};
// Pointers rather than copies, so that a test can recognise one of the settings by its address, as
// the round trip of date-times does with TwoDigitYears.
const Settings* const AllSettings[] = {&Defaults, &European, &TwelveHour, &TwoDigitYears};

// Restores the process's format settings after each test.
class ConversionsTest : public ::testing::Test {
 protected:
  // The destructor also runs when an ASSERT leaves the test early, so changed settings do not
  // reach the next test.
  ~ConversionsTest() override { FormatSettings() = FSaved; }

  void Use(const Settings& settings) {
    // Starts from the saved settings each time so that changes do not pile up. Without this,
    // TwelveHour used after European would keep the decimal comma, which it does not set itself.
    FormatSettings() = FSaved;
    settings.apply(FormatSettings());
  }

 private:
  // Copied when the fixture is made, before the test body can change anything. GoogleTest makes a
  // new fixture for each test.
  TFormatSettings FSaved = FormatSettings();
};

// True when the read routine gives back whichever default it is given.
template <class T, class Read>
bool Refuses(Read read, std::string_view text, T first, T second) {
  // One default is not enough, because a text that was read could happen to give that same value.
  // If "1" is read with defaults 0 and 1, both results are 1 and the first comparison fails. The
  // two defaults must therefore differ.
  const T a = read(text, first);
  const T b = read(text, second);
  if constexpr (std::is_floating_point_v<T>) {
    return SameBits(a, first) && SameBits(b, second);
  } else {
    return a == first && b == second;
  }
}

// --- Booleans ---------------------------------------------------------------------------------

TEST_F(ConversionsTest, BooleanTexts) {
  EXPECT_EQ(BoolToStr(true), "-1");
  EXPECT_EQ(BoolToStr(false), "0");
  EXPECT_EQ(BoolToStr(true, true), "True");
  EXPECT_EQ(BoolToStr(false, true), "False");
  Use(European);
  EXPECT_EQ(BoolToStr(true, true), "Wahr");
  EXPECT_EQ(BoolToStr(false, true), "Falsch");
  // Without the second argument the text is a number and does not depend on the words in the
  // settings.
  EXPECT_EQ(BoolToStr(true), "-1");
}

// The words True and False are accepted in any case even while the settings name others, and so
// are the words of the settings. Any integer other than 0 reads as true.
TEST_F(ConversionsTest, BooleansReadBackWordsAndNumbers) {
  struct Case {
    const char* text;
    bool value;
  } accepted[] = {
      {"True", true}, {"false", false}, {"TRUE", true},    {" False\t", false},
      {"-1", true},   {"0", false},     {"1", true},       {"42", true},
      {"$0", false},  {"wahr", true},   {"FALSCH", false},
  };
  // "yes" is refused here because it is a word of TwelveHour and not of European. A number too
  // large for an integer is refused rather than taken as nonzero.
  const char* refused[] = {
      "", " ", "yes", "Truex", "T", "1.5", "--1", "0 0", "99999999999999999999"};
  Use(European);
  for (const Case& c : accepted) {
    // The default is the opposite of the expected value, so a refusal cannot look like a success.
    EXPECT_EQ(StrToBoolDef(c.text, !c.value), c.value) << c.text;
  }
  for (const char* text : refused) {
    EXPECT_TRUE(Refuses<bool>(StrToBoolDef, text, false, true)) << text;
  }
  for (const Settings* settings : AllSettings) {
    Use(*settings);
    for (bool b : {false, true}) {
      EXPECT_EQ(StrToBoolDef(BoolToStr(b, true), !b), b) << settings->name;
      EXPECT_EQ(StrToBoolDef(BoolToStr(b, false), !b), b) << settings->name;
    }
  }
}

// --- Integers ---------------------------------------------------------------------------------

TEST_F(ConversionsTest, IntegersRoundTrip) {
  // The smallest value is written as a subtraction because 2147483648 does not fit an int. A plain
  // -2147483648 would have a wider type, and the list would no longer have a single element type.
  for (std::int32_t v : {0, 1, -1, 42, 2147483647, -2147483647 - 1}) {
    EXPECT_EQ(StrToIntDef(IntToStr(v), v == 0 ? 1 : 0), v);
  }
  for (std::int64_t v : {std::int64_t{0}, std::int64_t{-5}, Int64Max, Int64Min}) {
    EXPECT_EQ(StrToInt64Def(IntToStr(v), v == 0 ? 1 : 0), v);
  }
  EXPECT_EQ(IntToStr(std::int32_t{-2147483647 - 1}), "-2147483648");
  EXPECT_EQ(IntToStr(Int64Min), "-9223372036854775808");
}

// Hexadecimal without a sign is a 32-bit pattern, so $FFFFFFFF is -1. With a sign it is a
// magnitude that must fit: -$80000000 is the smallest value, but +$80000000 is refused. The sign
// goes before the prefix, and leading zeros do not count towards the width.
TEST_F(ConversionsTest, Int32Texts) {
  struct Case {
    const char* text;
    std::int32_t value;
  } accepted[] = {
      {"42", 42},
      {" 42 ", 42},
      {"\t-7\n", -7},
      {"+7", 7},
      {"-0", 0},
      {"007", 7},
      {"2147483647", 2147483647},
      {"-2147483648", -2147483647 - 1},
      {"$1F", 31},
      {"0x1f", 31},
      {"0X1F", 31},
      {"$FFFFFFFF", -1},
      {"$80000000", -2147483647 - 1},
      {"$FF000005", static_cast<std::int32_t>(0xFF000005)},
      {"-$10", -16},
      {"-$80000000", -2147483647 - 1},
      {"$0000000000FF", 255},
  };
  const char* refused[] = {"",           " ",          "12abc",      "--1",
                           "+-1",        "1 2",        "2147483648", "-2147483649",
                           "$100000000", "$",          "0x",         "$-1",
                           "0x+1",       "+$80000000", "1e3",        "1.0",
                           "$G",         "x10",        "- 1",        "99999999999999999999999"};
  // Flipping the lowest bit gives a default that differs from the expected value and cannot
  // overflow, even at either end of the range.
  for (const Case& c : accepted) EXPECT_EQ(StrToIntDef(c.text, c.value ^ 1), c.value) << c.text;
  for (const char* text : refused)
    EXPECT_TRUE(Refuses<std::int32_t>(StrToIntDef, text, 0, 1)) << text;
}

// The same rules at 64 bits. $FFFFFFFF now fits as a positive number and gives 4294967295, where
// StrToIntDef gives -1.
TEST_F(ConversionsTest, Int64Texts) {
  struct Case {
    const char* text;
    std::int64_t value;
  } accepted[] = {
      {"9223372036854775807", Int64Max}, {"-9223372036854775808", Int64Min},
      {"$FFFFFFFFFFFFFFFF", -1},         {"$FFFFFFFF", 4294967295},
      {"0x8000000000000000", Int64Min},  {" -$7FFFFFFFFFFFFFFF ", -Int64Max},
  };
  const char* refused[] = {"9223372036854775808",
                           "-9223372036854775809",
                           "$10000000000000000",
                           "+$8000000000000000",
                           "",
                           "1_000"};
  // 7 is not among the expected values, so a refusal shows.
  for (const Case& c : accepted) EXPECT_EQ(StrToInt64Def(c.text, 7), c.value) << c.text;
  for (const char* text : refused) {
    EXPECT_TRUE(Refuses<std::int64_t>(StrToInt64Def, text, 0, 1)) << text;
  }
}

// --- Floating-point numbers -------------------------------------------------------------------

TEST_F(ConversionsTest, FloatTexts) {
  // The cases pin where the exponent form begins: 123456789012345 is written plainly but 1e15 as
  // 1E15, and 0.00001 plainly but 1e-6 as 1E-6. The digits are no more than are needed to read the
  // value back, so 0.1 stays "0.1". The exponent has no plus sign and no padding.
  struct Case {
    double value;
    const char* text;
  } cases[] = {
      {0.0, "0"},
      {-0.0, "-0"},
      {1.5, "1.5"},
      {-2.0, "-2"},
      {0.1, "0.1"},
      {1.0 / 3, "0.3333333333333333"},
      {123456789012345.0, "123456789012345"},
      {1e15, "1E15"},
      {1e20, "1E20"},
      {-1.25e100, "-1.25E100"},
      {0.00001, "0.00001"},
      {0.000012, "0.000012"},
      {1.5e-7, "1.5E-7"},
      {1e-6, "1E-6"},
      {5e-324, "5E-324"},
      {std::numeric_limits<double>::max(), "1.7976931348623157E308"},
      {Inf, "INF"},
      {-Inf, "-INF"},
      {NaN, "NAN"},
  };
  for (const Case& c : cases) EXPECT_EQ(FloatToStr(c.value), c.text);
  Use(European);
  EXPECT_EQ(FloatToStr(1.5), "1,5");
  EXPECT_EQ(FloatToStr(-1.5e-7), "-1,5E-7");
}

TEST_F(ConversionsTest, FloatsRoundTripBitForBit) {
  // The fixed values sit where a round trip is most likely to break: both zeros, the
  // neighbourhoods of 1e15 and 1e-5 where the notation changes, the smallest subnormal and normal
  // numbers, the largest number and the infinities.
  std::vector<double> values = {0.0,
                                -0.0,
                                1.0 / 3,
                                0.1 + 0.2,
                                1e15,
                                999999999999999.9,
                                1e-5,
                                9.99999e-6,
                                5e-324,
                                2.2250738585072014e-308,
                                std::numeric_limits<double>::max(),
                                -1e308,
                                Inf,
                                -Inf};
  // The fixed seed gives the same numbers on every run, so a failure can be repeated.
  std::mt19937_64 random(7);
  while (values.size() < 3000) {
    // Random bit patterns spread over all exponents, while a uniform distribution would hardly
    // ever give very small numbers. Patterns that are NaN or infinite are dropped below.
    const std::uint64_t bits = random();
    double v;
    std::memcpy(&v, &bits, sizeof v);
    if (std::isfinite(v)) values.push_back(v);
  }
  for (const Settings* settings : {&Defaults, &European}) {
    Use(*settings);
    for (double v : values) {
      const std::string text = FloatToStr(v);
      // A refused text gives NaN, whose bits match none of the values, so a refusal fails here as
      // well.
      ASSERT_TRUE(SameBits(StrToFloatDef(text, NaN), v)) << text << " " << settings->name;
    }
    // NaN is checked by kind and not by bits, since its text does not carry the payload.
    EXPECT_TRUE(std::isnan(StrToFloatDef(FloatToStr(NaN), 0.0)));
  }
}

TEST_F(ConversionsTest, FloatsAcceptOnlyTheCurrentSeparator) {
  struct Case {
    const char* text;
    double value;
  } accepted[] = {
      {" 1.5 ", 1.5},   {"+1.5", 1.5}, {"-.5", -0.5}, {"5.", 5.0},    {"1e5", 1e5},  {"1E-5", 1e-5},
      {"2.5E+3", 2500}, {"007", 7.0},  {"inf", Inf},  {"-Inf", -Inf}, {"+INF", Inf},
  };
  // Numbers out of range are refused in both directions: 1e999 does not become infinity and 1e-999
  // does not become 0. INF is accepted in any case, but the longer INFINITY is not.
  const char* refused[] = {"",      " ",      "1,5",    "1.5.2", "1e",  "1E+",  "e5",
                           ".",     "+",      "--1",    "12abc", "1 5", "0x10", "INFINITY",
                           "1e999", "-1e999", "1e-999", "1.5f",  "$10", "1'000"};
  for (const Case& c : accepted) EXPECT_EQ(StrToFloatDef(c.text, 0.25), c.value) << c.text;
  for (const char* text : refused)
    EXPECT_TRUE(Refuses<double>(StrToFloatDef, text, 0.0, 1.0)) << text;
  Use(European);
  EXPECT_EQ(StrToFloatDef("1,5", 0.0), 1.5);
  EXPECT_EQ(StrToFloatDef("-1,5E-7", 0.0), -1.5e-7);
  // The point is not accepted as a second choice once the separator is a comma.
  EXPECT_TRUE(Refuses<double>(StrToFloatDef, "1.5", 0.0, 1.0));
}

// --- Currency ---------------------------------------------------------------------------------

TEST_F(ConversionsTest, CurrencyTextsAndRoundTrips) {
  struct Case {
    // Currency counts ten-thousandths, so 15000 is 1.5 and 1 is 0.0001. The largest and smallest
    // raw values check that no step goes through a double, which could not hold all their digits.
    std::int64_t raw;
    const char* text;
    const char* european;
  } cases[] = {
      {0, "0", "0"},
      {15000, "1.5", "1,5"},
      {1, "0.0001", "0,0001"},
      {-1, "-0.0001", "-0,0001"},
      {12345678, "1234.5678", "1234,5678"},
      {-10000, "-1", "-1"},
      {10010, "1.001", "1,001"},
      {Int64Max, "922337203685477.5807", "922337203685477,5807"},
      {Int64Min, "-922337203685477.5808", "-922337203685477,5808"},
  };
  for (const Case& c : cases) {
    Use(Defaults);
    EXPECT_EQ(CurrToStr(Currency::FromRaw(c.raw)), c.text);
    // The default differs from the expected amount in its lowest bit, so a refused text cannot
    // pass, and the flip cannot overflow.
    EXPECT_EQ(StrToCurrDef(c.text, Currency::FromRaw(c.raw ^ 1)).Value, c.raw) << c.text;
    Use(European);
    EXPECT_EQ(CurrToStr(Currency::FromRaw(c.raw)), c.european);
    EXPECT_EQ(StrToCurrDef(c.european, Currency::FromRaw(c.raw ^ 1)).Value, c.raw) << c.european;
  }
}

// Digits after the fourth decimal are rounded, with halves going away from zero: 1.23456 is
// 12345.6 ten-thousandths and gives 12346, and -1.00005 is -10000.5 and gives -10001. Unlike
// floating-point texts, an exponent is refused.
TEST_F(ConversionsTest, CurrencyReadsRoundAndRefuse) {
  struct Case {
    const char* text;
    std::int64_t raw;
  } accepted[] = {
      {"1.23456", 12346},
      {"1.23454", 12345},
      {"-1.00005", -10001},
      {"0.99999", 10000},
      {" +2 ", 20000},
      {"1.", 10000},
      {".5", 5000},
      {"-0", 0},
      {"000000000000000000001", 10000},
      {"-922337203685477.5808", Int64Min},
  };
  // The range is checked after rounding. 922337203685477.58075 would round to a raw value one
  // above the largest, and -922337203685477.58085 to one below the smallest, so both are refused.
  const char* refused[] = {"",
                           " ",
                           "1,5",
                           "--1",
                           "1e3",
                           ".",
                           "1.2.3",
                           "12abc",
                           "$10",
                           "+",
                           "922337203685477.5808",
                           "922337203685477.58075",
                           "-922337203685477.58085",
                           "99999999999999999999"};
  for (const Case& c : accepted) {
    EXPECT_EQ(StrToCurrDef(c.text, Currency::FromRaw(7)).Value, c.raw) << c.text;
  }
  for (const char* text : refused) {
    EXPECT_TRUE(Refuses<Currency>(StrToCurrDef, text, Currency{0}, Currency{1})) << text;
  }
}

// --- Date-times -------------------------------------------------------------------------------

TEST_F(ConversionsTest, DateTimeTexts) {
  // The time is left out at midnight, and milliseconds are added only when they are not 0, after
  // the decimal separator of the settings and before any am or pm. Rounding to the millisecond
  // comes first, so 0.4 ms past midnight is written as a date alone.
  struct Case {
    const Settings* settings;
    double value;
    const char* text;
  } cases[] = {
      {&Defaults, 0, "1899-12-30"},
      {&Defaults, 36526, "2000-01-01"},
      {&Defaults, 36526.5, "2000-01-01 12:00:00"},
      {&Defaults, At(36526, 1500), "2000-01-01 00:00:01.500"},
      {&Defaults, 36526.9999999999, "2000-01-02"},  // rounds up to the next midnight
      {&Defaults, At(36526, 0.4), "2000-01-01"},
      {&Defaults, -1.25, "1899-12-29 06:00:00"},
      {&Defaults, -0.25, "1899-12-30 06:00:00"},
      {&Defaults, At(-36522, 64800000), "1800-01-01 18:00:00"},
      {&Defaults, -693593, "0001-01-01"},
      {&Defaults, At(2958465, 86399999), "9999-12-31 23:59:59.999"},
      {&Defaults, 45351, "2024-02-29"},
      {&European, At(36526, 43200123), "01/01/2000 12.00.00,123"},
      {&European, At(45000, 3723000), "15/03/2023 01.02.03"},
      {&TwelveHour, 36526.5, "1/1/2000 12:00:00 pm"},
      {&TwelveHour, At(36526, 1500), "1/1/2000 12:00:01.500 am"},
      {&TwelveHour, At(45000, 48600000), "3/15/2023 1:30:00 pm"},
      {&TwoDigitYears, At(45000, 3723000), "15.3.23 1:2:3"},
      {&TwoDigitYears, 18264, "1.1.50"},
  };
  for (const Case& c : cases) {
    Use(*c.settings);
    EXPECT_EQ(DateTimeToStr(c.value), c.text) << c.settings->name;
  }
}

TEST_F(ConversionsTest, DateTimesRoundTripToTheMillisecond) {
  // The first and last days of the calendar, the days around day 0 where the fraction changes
  // direction, and a leap day, 45351, which is 2024-02-29.
  const double days[] = {-693593, -36522, -1, 0, 1, 36526, 45351, 2958465};
  // Includes the first and last milliseconds of the day, noon and 13:00 for the 12-hour clock, and
  // 3723004, which is 01:02:03.004 and needs its zeros kept.
  const double millis[] = {0, 1, 999, 1000, 3723004, 43200000, 46800000, 86399999};
  for (const Settings* settings : AllSettings) {
    Use(*settings);
    for (double day : days) {
      // Two-digit years only cover 1950 to 2049.
      if (settings == &TwoDigitYears && (day < 18264 || day > 54788)) continue;
      for (double ms : millis) {
        const double value = At(day, ms);
        const std::string text = DateTimeToStr(value);
        // The result must match bit for bit, so reading has to arrive at the same double as At
        // does for that day and millisecond.
        EXPECT_TRUE(SameBits(StrToDateTimeDef(text, NaN), value)) << text << " " << settings->name;
      }
    }
  }
  std::mt19937_64 random(11);
  std::uniform_real_distribution<double> anyDay(-693593, 2958465);
  // TwoDigitYears is left out because the random days cover years that two digits cannot tell
  // apart.
  for (const Settings* settings : {&Defaults, &European, &TwelveHour}) {
    Use(*settings);
    for (int i = 0; i < 2000; ++i) {
      const double value = anyDay(random);
      const std::string text = DateTimeToStr(value);
      const double back = StrToDateTimeDef(text, NaN);
      // The random values are not whole milliseconds, so the value read back may differ from the
      // original, but writing it again must give the same text.
      ASSERT_EQ(DateTimeToStr(back), text) << settings->name;
      // Rounding moves a value by at most half a millisecond, and the rest of 0.51 allows for the
      // error of the doubles. Linear is needed before day 0: -1.999999999 rounds to the next
      // midnight, which is 0, almost 2 away as plain numbers but next to it on the line.
      ASSERT_NEAR(Linear(back), Linear(value), 0.51 / MillisPerDay) << text;
    }
  }
}

// A date alone means midnight, and a time alone falls on day 0, so 12:00:00 is 0.5. On the 12-hour
// clock 12:30:00 AM is half an hour past midnight, 1800000 ms. The two-digit year 49 is 2049,
// while 50 is 1950.
TEST_F(ConversionsTest, DateTimesReadADateAloneOrATimeAlone) {
  struct Case {
    const Settings* settings;
    const char* text;
    double value;
  } cases[] = {
      {&Defaults, "2000-01-01", 36526},
      {&Defaults, " 2000-01-01 ", 36526},
      {&Defaults, "2000-01-01   12:00:00", 36526.5},
      {&Defaults, "2000-01-01 00:00:00", 36526},
      {&Defaults, "12:00:00", 0.5},
      {&Defaults, "00:00:01.500", At(0, 1500)},
      {&European, "29/12/1899", -1},
      {&European, "18.00.00", 0.75},
      {&TwelveHour, "12:30:00 AM", At(0, 1800000)},
      {&TwelveHour, "2/29/2024 11:59:59 PM", At(45351, 86399000)},
      {&TwoDigitYears, "31.12.49", 54788},
  };
  for (const Case& c : cases) {
    Use(*c.settings);
    // No case expects -5, so a refusal shows as a wrong value.
    EXPECT_EQ(StrToDateTimeDef(c.text, -5), c.value) << c.text << " " << c.settings->name;
  }
}

// Reading is as strict as the format: digits may not be missing where the format pads, separators
// must match, and a fraction needs exactly three digits. With ampm the hour runs from 1 to 12 and
// the marker is required; without it a marker is refused. Days must exist, so 1900-02-29 fails
// because 1900 was not a leap year.
TEST_F(ConversionsTest, DateTimesRefuseWhatTheFormatsDoNotAllow) {
  struct Case {
    const Settings* settings;
    const char* text;
  } cases[] = {
      {&Defaults, ""},
      {&Defaults, " "},
      {&Defaults, "2023-02-30"},
      {&Defaults, "2023-02-29"},
      {&Defaults, "1900-02-29"},
      {&Defaults, "2000-13-01"},
      {&Defaults, "2000-00-10"},
      {&Defaults, "0000-01-01"},
      {&Defaults, "10000-01-01"},
      {&Defaults, "2000-1-1"},
      {&Defaults, "2000/01/01"},
      {&Defaults, "-2000-01-01"},
      {&Defaults, "2000-01-01x"},
      {&Defaults, "2000-01-01T12:00:00"},
      {&Defaults, "2000-01-01 24:00:00"},
      {&Defaults, "2000-01-01 12:60:00"},
      {&Defaults, "2000-01-01 12:00:60"},
      {&Defaults, "2000-01-01 12:00:00x"},
      {&Defaults, "2000-01-01 12:00:00 PM"},
      {&Defaults, "12:00"},
      {&Defaults, "12:00:00.5"},
      {&Defaults, "12:00:00.1234"},
      {&Defaults, "12:00:00,500"},
      {&European, "2000-01-01"},
      {&European, "01/01/2000 12:00:00"},
      {&European, "01/01/2000 12.00.00.500"},
      {&TwelveHour, "1/1/2000 13:00:00 pm"},
      {&TwelveHour, "1/1/2000 0:30:00 am"},
      {&TwelveHour, "1/1/2000 12:00:00"},
      {&TwelveHour, "1/1/2000 12:00:00 xm"},
      {&TwoDigitYears, "1.1.2000"},
  };
  for (const Case& c : cases) {
    Use(*c.settings);
    EXPECT_TRUE(Refuses<double>(StrToDateTimeDef, c.text, 1.0, 2.0))
        << c.text << " " << c.settings->name;
  }
}

// There is no default to fall back on when writing, so a value without a date throws. The calendar
// runs from -693593, 0001-01-01, to the end of 2958465, 9999-12-31, so -693594 and 2958466 are the
// first whole days outside it.
TEST_F(ConversionsTest, DateTimesOutsideTheCalendarCannotBeWritten) {
  for (double value : {NaN, Inf, -Inf, 1e10, -1e7, 2958466.0, 2958465.99999999999, -693594.0}) {
    EXPECT_THROW(DateTimeToStr(value), EConvertError) << value;
  }
}

}  // namespace
}  // namespace arbel
