// Scalar values: Booleans, integers, floating-point numbers, currency amounts, date-times, 8-bit
// and wide strings and colours, each as the text of one value slot. Numbers, date-times,
// Booleans and colours are the texts of the platform's conversion routines under the current
// format settings; strings are held as UTF-8, escaped once.
#include "ArbelImp/XMLArbel.h"
#include "arbel/rtl/Colors.h"
#include "arbel/rtl/Conversions.h"
#include "arbel/rtl/Strings.h"
#include "text/Unicode.h"

namespace arbel {

namespace {

// Reads the slot text and converts it; Default when the key is missing.
template <class T, class Convert>
T ReadConverted(TStorageCore& core, const WideString& Path, T Default, Convert convert) {
  AnsiString text;
  return core.ReadSlotText(Path, text) ? convert(text, Default) : Default;
}

}  // namespace

bool TXMLArbel::ReadBool(const WideString& Path, bool Default) {
  return ReadConverted(FCore, Path, Default, StrToBoolDef);
}

void TXMLArbel::WriteBool(const WideString& Path, bool Value, bool Append) {
  FCore.WriteRawValue(Path, BoolToStr(Value, true), Append);
}

TDateTime TXMLArbel::ReadDateTime(const WideString& Path, TDateTime Default) {
  return ReadConverted(FCore, Path, Default, StrToDateTimeDef);
}

void TXMLArbel::WriteDateTime(const WideString& Path, TDateTime Value, bool Append) {
  FCore.WriteRawValue(Path, DateTimeToStr(Value), Append);
}

double TXMLArbel::ReadFloat(const WideString& Path, double Default) {
  return ReadConverted(FCore, Path, Default, StrToFloatDef);
}

void TXMLArbel::WriteFloat(const WideString& Path, double Value, bool Append) {
  FCore.WriteRawValue(Path, FloatToStr(Value), Append);
}

std::int32_t TXMLArbel::ReadInteger(const WideString& Path, std::int32_t Default) {
  return ReadConverted(FCore, Path, Default, StrToIntDef);
}

void TXMLArbel::WriteInteger(const WideString& Path, std::int32_t Value, bool Append) {
  FCore.WriteRawValue(Path, IntToStr(Value), Append);
}

std::int64_t TXMLArbel::ReadInt64(const WideString& Path, std::int64_t Default) {
  return ReadConverted(FCore, Path, Default, StrToInt64Def);
}

void TXMLArbel::WriteInt64(const WideString& Path, std::int64_t Value, bool Append) {
  FCore.WriteRawValue(Path, IntToStr(Value), Append);
}

AnsiString TXMLArbel::ReadString(const WideString& Path, const AnsiString& Default) {
  AnsiString text;
  return FCore.ReadSlotText(Path, text) ? Utf8ToAnsi(UnescapeXML(text)) : Default;
}

void TXMLArbel::WriteString(const WideString& Path, const AnsiString& Value, bool Append) {
  FCore.WriteRawValue(Path, EscapeXML(AnsiToUtf8(Value)), Append);
}

WideString TXMLArbel::ReadWideString(const WideString& Path, const WideString& Default) {
  AnsiString text;
  return FCore.ReadSlotText(Path, text) ? UTF8ToWideString(UnescapeXML(text)) : Default;
}

void TXMLArbel::WriteWideString(const WideString& Path, const WideString& Value, bool Append) {
  FCore.WriteRawValue(Path, EscapeXML(WideStringToUTF8(Value)), Append);
}

Currency TXMLArbel::ReadCurrency(const WideString& Path, Currency Default) {
  return ReadConverted(FCore, Path, Default, StrToCurrDef);
}

void TXMLArbel::WriteCurrency(const AnsiString& Path, Currency Value, bool Append) {
  FCore.WriteRawValue(AnsiToWide(Path), CurrToStr(Value), Append);
}

TColor TXMLArbel::ReadColor(const WideString& Path, TColor Default) {
  return ReadConverted(FCore, Path, Default, [](const AnsiString& text, TColor fallback) {
    TColor color = fallback;
    return IdentToColor(text, color) ? color : StrToIntDef(text, fallback);
  });
}

void TXMLArbel::WriteColor(const WideString& Path, TColor Value, bool Append) {
  FCore.WriteRawValue(Path, ColorToString(Value), Append);
}

}  // namespace arbel
