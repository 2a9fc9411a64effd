// Tests of the colour identifiers: every named colour's identifier and value, identifiers read
// ignoring case, and the text of unnamed colours, which StrToIntDef reads back to the same value.
#include "arbel/rtl/Colors.h"

#include <gtest/gtest.h>

#include <set>

#include "arbel/rtl/Conversions.h"

namespace arbel {
namespace {

struct Named {
  TColor color;
  // A COLORREF keeps red in the lowest byte, so clRed is 0x0000FF and clBlue is 0xFF0000. The
  // system colours have 0xFF in the top byte and their index in the low ones, as in 0xFF000005 for
  // clWindow.
  std::uint32_t value;  // the value the identifier stands for (a COLORREF or a system colour)
  const char* ident;
};

// Both directions are checked from this one table, so a value may appear in it only once. The
// system colour indexes run from 0x00 to 0x1E with a gap at 0x19, which the test of unnamed
// colours uses.
const Named NamedColors[] = {
    {clBlack, 0x000000, "clBlack"},
    {clMaroon, 0x000080, "clMaroon"},
    {clGreen, 0x008000, "clGreen"},
    {clOlive, 0x008080, "clOlive"},
    {clNavy, 0x800000, "clNavy"},
    {clPurple, 0x800080, "clPurple"},
    {clTeal, 0x808000, "clTeal"},
    {clGray, 0x808080, "clGray"},
    {clSilver, 0xC0C0C0, "clSilver"},
    {clRed, 0x0000FF, "clRed"},
    {clLime, 0x00FF00, "clLime"},
    {clYellow, 0x00FFFF, "clYellow"},
    {clBlue, 0xFF0000, "clBlue"},
    {clFuchsia, 0xFF00FF, "clFuchsia"},
    {clAqua, 0xFFFF00, "clAqua"},
    {clWhite, 0xFFFFFF, "clWhite"},
    {clMoneyGreen, 0xC0DCC0, "clMoneyGreen"},
    {clSkyBlue, 0xF0CAA6, "clSkyBlue"},
    {clCream, 0xF0FBFF, "clCream"},
    {clMedGray, 0xA4A0A0, "clMedGray"},
    {clNone, 0x1FFFFFFF, "clNone"},
    {clDefault, 0x20000000, "clDefault"},
    {clScrollBar, 0xFF000000, "clScrollBar"},
    {clBackground, 0xFF000001, "clBackground"},
    {clActiveCaption, 0xFF000002, "clActiveCaption"},
    {clInactiveCaption, 0xFF000003, "clInactiveCaption"},
    {clMenu, 0xFF000004, "clMenu"},
    {clWindow, 0xFF000005, "clWindow"},
    {clWindowFrame, 0xFF000006, "clWindowFrame"},
    {clMenuText, 0xFF000007, "clMenuText"},
    {clWindowText, 0xFF000008, "clWindowText"},
    {clCaptionText, 0xFF000009, "clCaptionText"},
    {clActiveBorder, 0xFF00000A, "clActiveBorder"},
    {clInactiveBorder, 0xFF00000B, "clInactiveBorder"},
    {clAppWorkSpace, 0xFF00000C, "clAppWorkSpace"},
    {clHighlight, 0xFF00000D, "clHighlight"},
    {clHighlightText, 0xFF00000E, "clHighlightText"},
    {clBtnFace, 0xFF00000F, "clBtnFace"},
    {clBtnShadow, 0xFF000010, "clBtnShadow"},
    {clGrayText, 0xFF000011, "clGrayText"},
    {clBtnText, 0xFF000012, "clBtnText"},
    {clInactiveCaptionText, 0xFF000013, "clInactiveCaptionText"},
    {clBtnHighlight, 0xFF000014, "clBtnHighlight"},
    {cl3DDkShadow, 0xFF000015, "cl3DDkShadow"},
    {cl3DLight, 0xFF000016, "cl3DLight"},
    {clInfoText, 0xFF000017, "clInfoText"},
    {clInfoBk, 0xFF000018, "clInfoBk"},
    {clHotLight, 0xFF00001A, "clHotLight"},
    {clGradientActiveCaption, 0xFF00001B, "clGradientActiveCaption"},
    {clGradientInactiveCaption, 0xFF00001C, "clGradientInactiveCaption"},
    {clMenuHighlight, 0xFF00001D, "clMenuHighlight"},
    {clMenuBar, 0xFF00001E, "clMenuBar"},
};

TEST(ColorsTest, EveryNamedColourHasItsIdentifierAndValue) {
  std::set<TColor> seen;
  for (const Named& n : NamedColors) {
    // TColor is signed, so system colours are negative: clWindow is -16777211. The cast compares
    // the 32 bits with the unsigned value in the table.
    EXPECT_EQ(static_cast<std::uint32_t>(n.color), n.value) << n.ident;
    // The second member of insert's result is false when the value was already in the set. Two
    // names for one value could not both come back from ColorToString.
    EXPECT_TRUE(seen.insert(n.color).second) << "two names for the value of " << n.ident;
    EXPECT_EQ(ColorToString(n.color), n.ident);
    AnsiString ident;
    EXPECT_TRUE(ColorToIdent(n.color, ident));
    EXPECT_EQ(ident, n.ident);
    // The start value is not a colour of the table, so a call that returns true without storing
    // anything fails the comparison below.
    TColor color = 12345;
    EXPECT_TRUE(IdentToColor(n.ident, color)) << n.ident;
    EXPECT_EQ(color, n.color) << n.ident;
  }
}

TEST(ColorsTest, IdentifiersIgnoreCaseAndNothingElse) {
  struct Case {
    const char* text;
    bool known;
    TColor color;
  } cases[] = {
      {"CLRED", true, clRed},
      {"clmenuhighlight", true, clMenuHighlight},
      {"Cl3dDkShadow", true, cl3DDkShadow},
      {"clRedd", false, 0},
      {"red", false, 0},
      {"", false, 0},
      {" clRed", false, 0},
      {"clRed ", false, 0},
      {"$000000FF", false, 0},
  };
  // Surrounding blanks are not trimmed, and a hexadecimal text is not an identifier even when it
  // is the value of a named colour, as $000000FF is of clRed.
  for (const Case& c : cases) {
    TColor color = 777;
    EXPECT_EQ(IdentToColor(c.text, color), c.known) << c.text;
    // A failed look-up must leave the caller's variable alone, so 777 is expected back for every
    // unknown text.
    EXPECT_EQ(color, c.known ? c.color : 777) << c.text;
  }
}

TEST(ColorsTest, UnnamedColoursAreHexadecimalThatReadsBack) {
  struct Case {
    TColor color;
    const char* text;
  } cases[] = {
      {0x00FF8000, "$00FF8000"},
      {0x00000001, "$00000001"},
      {static_cast<TColor>(0xFF000019), "$FF000019"},  // the unused system colour index
      {static_cast<TColor>(0xFF00001F), "$FF00001F"},
      {-1, "$FFFFFFFF"},
      {static_cast<TColor>(0x80000000), "$80000000"},
      {0x1FFFFFFE, "$1FFFFFFE"},
  };
  // The text is a dollar sign and eight digits, padded with zeros: 1 gives $00000001. Negative
  // colours are written as their 32-bit pattern, so -1 gives $FFFFFFFF.
  for (const Case& c : cases) {
    EXPECT_EQ(ColorToString(c.color), c.text);
    AnsiString ident = "unchanged";
    EXPECT_FALSE(ColorToIdent(c.color, ident));
    TColor color = 0;
    // IdentToColor does not read these texts, so a caller that wants to accept both forms has to
    // try StrToIntDef as well.
    EXPECT_FALSE(IdentToColor(c.text, color));
    // The default is chosen to differ from the expected colour, so a refused text cannot pass.
    // $FF000019 does not fit a positive 32-bit integer and must come back as the negative number
    // with the same bits.
    EXPECT_EQ(StrToIntDef(c.text, c.color == 0 ? 1 : 0), c.color) << c.text;
  }
}

}  // namespace
}  // namespace arbel
