// Strings: the process's ANSI code page, conversions between it, UTF-8 and UTF-16, comparisons
// with Unicode case folding, and the string routines the storage uses.
#pragma once

#include "arbel/rtl/Config.h"

#include <cstdint>
#include <initializer_list>
#include <string_view>

#include "arbel/rtl/Types.h"

namespace arbel {

// The ANSI code page is a process-wide setting, like the system code page of a desktop OS.
// Supported: 65001 (UTF-8, the default) and 1252 (Western European). Any other value raises
// EConvertError. Set it before storage objects are used from several threads; it is only read
// afterwards.
constexpr int CP_UTF8 = 65001;
constexpr int CP_WINDOWS_1252 = 1252;
ARBEL_RTL_API void SetAnsiCodePage(int codePage);
ARBEL_RTL_API int GetAnsiCodePage() noexcept;

// ANSI <-> UTF-8. With code page 65001 both are the identity on bytes. With 1252, bytes map
// through the 1252 table; characters the code page lacks (and invalid UTF-8) become "?".
ARBEL_RTL_API UTF8String AnsiToUtf8(std::string_view s);
ARBEL_RTL_API AnsiString Utf8ToAnsi(std::string_view s);

// ANSI <-> UTF-16, through the ANSI code page. With 65001, invalid UTF-8 bytes become U+FFFD and
// lone surrogates are encoded as three-byte sequences, so no code unit is lost.
ARBEL_RTL_API WideString AnsiToWide(std::string_view s);
ARBEL_RTL_API AnsiString WideToAnsi(std::u16string_view s);

// UTF-8 <-> UTF-16 whatever the ANSI code page, for text that is UTF-8 by its own definition,
// such as the paths of the C++ layer (arbel/Settings.h); under 65001 they are AnsiToWide and
// WideToAnsi. Utf8ToWide turns each byte that starts no valid sequence (a stray continuation
// byte, the first byte of a truncated or overlong form or of a value above U+10FFFF) into
// U+FFFD and goes on at the next byte; the three-byte form of a surrogate gives that code
// unit. WideToUtf8 writes a surrogate pair as the four bytes of its character and a lone
// surrogate as its three-byte form. So Utf8ToWide(WideToUtf8(s)) == s for every UTF-16 text.
// Neither raises but std::bad_alloc.
ARBEL_RTL_API WideString Utf8ToWide(std::string_view s);
ARBEL_RTL_API UTF8String WideToUtf8(std::u16string_view s);

// Comparisons of ANSI text, decoded to code points and compared with simple case folding.
// AnsiSameText: equal ignoring case. AnsiCompareText: <0, 0, >0 ignoring case.
// AnsiCompareStr: case-sensitive dictionary order: by the folded text first, then lower case
// before upper case at the first difference, then by code point ("alpha" < "Beta" < "Zeta").
ARBEL_RTL_API bool AnsiSameText(std::string_view a, std::string_view b);
ARBEL_RTL_API int AnsiCompareText(std::string_view a, std::string_view b);
ARBEL_RTL_API int AnsiCompareStr(std::string_view a, std::string_view b);
// The key of AnsiSameText: AnsiSameText(a, b) exactly when AnsiFoldCase(a) == AnsiFoldCase(b).
ARBEL_RTL_API AnsiString AnsiFoldCase(std::string_view s);

// One argument of Format: a string or an integer.
class FormatArg {
 public:
  FormatArg(std::string_view s) : Text(s), IsText(true) {}
  FormatArg(const char* s) : Text(s), IsText(true) {}
  FormatArg(const AnsiString& s) : Text(s), IsText(true) {}
  FormatArg(std::int64_t n) : Number(n) {}
  FormatArg(std::int32_t n) : Number(n) {}
  FormatArg(std::uint32_t n) : Number(n) {}

  std::string_view Text;
  std::int64_t Number = 0;
  bool IsText = false;
};

// Fills a pattern: "%s" takes a string, "%d" a decimal integer, "%x" a hexadecimal one, "%%" is
// a percent sign. A missing or mismatched argument raises EConvertError.
ARBEL_RTL_API AnsiString Format(std::string_view pattern, std::initializer_list<FormatArg> args);

enum TReplaceFlag : unsigned { rfReplaceAll = 1, rfIgnoreCase = 2 };
ARBEL_RTL_API AnsiString StringReplace(std::string_view s, std::string_view oldPattern,
                                       std::string_view newPattern, unsigned flags);

// Removes bytes 0 to 32 from both ends.
ARBEL_RTL_API AnsiString Trim(std::string_view s);
// ASCII upper and lower case; other bytes unchanged.
ARBEL_RTL_API AnsiString UpperCase(std::string_view s);
ARBEL_RTL_API AnsiString LowerCase(std::string_view s);
// Case-insensitive ASCII comparisons (<0, 0, >0) and equality.
ARBEL_RTL_API int CompareText(std::string_view a, std::string_view b);
ARBEL_RTL_API bool SameText(std::string_view a, std::string_view b);
// The extension of the last path component, from its last dot ("a/b.c.xsl" gives ".xsl"),
// empty when it has none.
ARBEL_RTL_API AnsiString ExtractFileExt(std::string_view fileName);
// The folder part of a path, up to and including its last "/" (empty when there is none).
ARBEL_RTL_API AnsiString ExtractFilePath(std::string_view fileName);
// True when the name is not empty and names an existing file that is not a folder.
ARBEL_RTL_API bool FileExists(std::string_view fileName);

}  // namespace arbel
