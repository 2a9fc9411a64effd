// Colour identifiers: the table of named colours and the conversions between colours, their
// identifiers and their text. A colour without a name is written as "$" and the eight hexadecimal
// digits of its 32-bit value, a form that StrToIntDef reads back bit for bit.
#include <cstdint>

#include "TextScan.h"
#include "arbel/rtl/Colors.h"

namespace arbel {

namespace {

struct NamedColor {
  TColor Color;
  const char* Name;
};

// In table order: where two names had the same value, ColorToIdent would give the first.
constexpr NamedColor ColorNames[] = {
    {clBlack, "clBlack"},
    {clMaroon, "clMaroon"},
    {clGreen, "clGreen"},
    {clOlive, "clOlive"},
    {clNavy, "clNavy"},
    {clPurple, "clPurple"},
    {clTeal, "clTeal"},
    {clGray, "clGray"},
    {clSilver, "clSilver"},
    {clRed, "clRed"},
    {clLime, "clLime"},
    {clYellow, "clYellow"},
    {clBlue, "clBlue"},
    {clFuchsia, "clFuchsia"},
    {clAqua, "clAqua"},
    {clWhite, "clWhite"},
    {clMoneyGreen, "clMoneyGreen"},
    {clSkyBlue, "clSkyBlue"},
    {clCream, "clCream"},
    {clMedGray, "clMedGray"},
    {clNone, "clNone"},
    {clDefault, "clDefault"},
    {clScrollBar, "clScrollBar"},
    {clBackground, "clBackground"},
    {clActiveCaption, "clActiveCaption"},
    {clInactiveCaption, "clInactiveCaption"},
    {clMenu, "clMenu"},
    {clWindow, "clWindow"},
    {clWindowFrame, "clWindowFrame"},
    {clMenuText, "clMenuText"},
    {clWindowText, "clWindowText"},
    {clCaptionText, "clCaptionText"},
    {clActiveBorder, "clActiveBorder"},
    {clInactiveBorder, "clInactiveBorder"},
    {clAppWorkSpace, "clAppWorkSpace"},
    {clHighlight, "clHighlight"},
    {clHighlightText, "clHighlightText"},
    {clBtnFace, "clBtnFace"},
    {clBtnShadow, "clBtnShadow"},
    {clGrayText, "clGrayText"},
    {clBtnText, "clBtnText"},
    {clInactiveCaptionText, "clInactiveCaptionText"},
    {clBtnHighlight, "clBtnHighlight"},
    {cl3DDkShadow, "cl3DDkShadow"},
    {cl3DLight, "cl3DLight"},
    {clInfoText, "clInfoText"},
    {clInfoBk, "clInfoBk"},
    {clHotLight, "clHotLight"},
    {clGradientActiveCaption, "clGradientActiveCaption"},
    {clGradientInactiveCaption, "clGradientInactiveCaption"},
    {clMenuHighlight, "clMenuHighlight"},
    {clMenuBar, "clMenuBar"},
};

AnsiString HexText(TColor color) {
  static constexpr char digits[] = "0123456789ABCDEF";
  const auto bits = static_cast<std::uint32_t>(color);
  AnsiString out = "$";
  for (int shift = 28; shift >= 0; shift -= 4) out.push_back(digits[bits >> shift & 0xF]);
  return out;
}

}  // namespace

AnsiString ColorToString(TColor color) {
  AnsiString ident;
  return ColorToIdent(color, ident) ? ident : HexText(color);
}

bool IdentToColor(std::string_view ident, TColor& color) {
  for (const NamedColor& named : ColorNames) {
    if (scan::SameAscii(ident, named.Name)) {
      color = named.Color;
      return true;
    }
  }
  return false;
}

bool ColorToIdent(TColor color, AnsiString& ident) {
  for (const NamedColor& named : ColorNames) {
    if (named.Color == color) {
      ident = named.Name;
      return true;
    }
  }
  return false;
}

}  // namespace arbel
