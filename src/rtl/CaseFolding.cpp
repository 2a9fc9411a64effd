// Comparisons of ANSI text with Unicode simple case folding: AnsiSameText, AnsiCompareText,
// AnsiCompareStr and the folding key AnsiFoldCase.
//
// Text is decoded to code points through the ANSI code page; a byte that is not valid UTF-8
// under 65001 stands for itself, above every character, so it matches only the same byte. A
// character folds to its lower case by the C library's mapping on a private "C.UTF-8" locale
// object (never the global locale, so the result is the same on every machine); without that
// locale only ASCII letters fold. Under 1252 folding keeps a character whose lower case the code
// page lacks, so that AnsiFoldCase can write every key in 1252. ASCII takes a path of its own
// that needs neither the locale nor memory: the comparisons run on every key lookup.
#include <locale.h>
#include <wctype.h>

#include <array>

#include "CodePages.h"
#include "arbel/rtl/Strings.h"

namespace arbel {

namespace {

constexpr char32_t AsciiLower(char32_t c) { return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c; }

char32_t FoldCodePoint(char32_t c) {
  if (c < 0x80) return AsciiLower(c);
  if (c > codepage::MaxCodePoint) return c;
  // Created on first use and kept for the life of the process, so that comparisons made while
  // other objects are destroyed at exit still find it.
  static const locale_t locale = newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t{});
  if (locale == locale_t{}) return c;
  return static_cast<char32_t>(towlower_l(static_cast<wint_t>(c), locale));
}

// The folded byte of each 1252 byte: the byte of its lower case, or itself when the code page
// has no lower case for it.
const std::array<unsigned char, 256>& Cp1252FoldTable() {
  static const std::array<unsigned char, 256> table = [] {
    std::array<unsigned char, 256> t{};
    for (std::size_t b = 0; b < t.size(); ++b) {
      const auto byte = static_cast<unsigned char>(b);
      const int folded = codepage::ToCp1252(FoldCodePoint(codepage::FromCp1252(byte)));
      t[b] = folded < 0 ? byte : static_cast<unsigned char>(folded);
    }
    return t;
  }();
  return table;
}

// One character of ANSI text: its code point and that of its folded form.
struct Character {
  char32_t Original;
  char32_t Folded;
};

// Walks ANSI text character by character in the current code page.
class CharacterReader {
 public:
  explicit CharacterReader(std::string_view text)
      : FText(text), FUtf8(codepage::IsUtf8()), FFold1252(FUtf8 ? nullptr : &Cp1252FoldTable()) {}

  bool AtEnd() const noexcept { return FPos == FText.size(); }

  Character Next() {
    const auto b = static_cast<unsigned char>(FText[FPos]);
    if (b < 0x80) {
      ++FPos;
      return {b, AsciiLower(b)};
    }
    if (!FUtf8) {
      ++FPos;
      return {codepage::FromCp1252(b), codepage::FromCp1252((*FFold1252)[b])};
    }
    const char32_t c = codepage::DecodeUtf8(FText, FPos);
    return {c, FoldCodePoint(c)};
  }

 private:
  std::string_view FText;
  std::size_t FPos = 0;
  bool FUtf8;
  const std::array<unsigned char, 256>* FFold1252;
};

int Sign(char32_t a, char32_t b) { return a < b ? -1 : (a > b ? 1 : 0); }

// The length of the common prefix of pure ASCII that is equal ignoring case, and the order of
// the first ASCII bytes that differ there (0 when the prefix ends at a non-ASCII byte or at the
// end of either text). Both texts continue on a character boundary after the prefix.
struct AsciiPrefix {
  std::size_t Length;
  int Order;
};

AsciiPrefix CompareAsciiPrefix(std::string_view a, std::string_view b) {
  const std::size_t n = a.size() < b.size() ? a.size() : b.size();
  for (std::size_t i = 0; i < n; ++i) {
    const auto ca = static_cast<unsigned char>(a[i]);
    const auto cb = static_cast<unsigned char>(b[i]);
    if ((ca | cb) >= 0x80) return {i, 0};
    if (ca != cb) {
      const int order = Sign(AsciiLower(ca), AsciiLower(cb));
      if (order != 0) return {i, order};
    }
  }
  return {n, 0};
}

// The order of the folded code point sequences.
int CompareFolded(std::string_view a, std::string_view b) {
  const AsciiPrefix prefix = CompareAsciiPrefix(a, b);
  if (prefix.Order != 0) return prefix.Order;
  CharacterReader ra(a.substr(prefix.Length));
  CharacterReader rb(b.substr(prefix.Length));
  while (!ra.AtEnd() && !rb.AtEnd()) {
    const int order = Sign(ra.Next().Folded, rb.Next().Folded);
    if (order != 0) return order;
  }
  return ra.AtEnd() ? (rb.AtEnd() ? 0 : -1) : 1;
}

// Of two characters that fold alike: a lower case one (one that is its own folded form) first,
// then by code point.
int CompareCase(const Character& a, const Character& b) {
  const bool aUpper = a.Original != a.Folded;
  const bool bUpper = b.Original != b.Folded;
  if (aUpper != bUpper) return aUpper ? 1 : -1;
  return Sign(a.Original, b.Original);
}

}  // namespace

bool AnsiSameText(std::string_view a, std::string_view b) { return CompareFolded(a, b) == 0; }

int AnsiCompareText(std::string_view a, std::string_view b) { return CompareFolded(a, b); }

int AnsiCompareStr(std::string_view a, std::string_view b) {
  CharacterReader ra(a);
  CharacterReader rb(b);
  int caseOrder = 0;
  while (!ra.AtEnd() && !rb.AtEnd()) {
    const Character ca = ra.Next();
    const Character cb = rb.Next();
    const int order = Sign(ca.Folded, cb.Folded);
    if (order != 0) return order;
    if (caseOrder == 0) caseOrder = CompareCase(ca, cb);
  }
  if (!ra.AtEnd()) return 1;
  if (!rb.AtEnd()) return -1;
  return caseOrder;
}

AnsiString AnsiFoldCase(std::string_view s) {
  AnsiString key(s);
  bool ascii = true;
  for (char& c : key) {
    if (static_cast<unsigned char>(c) >= 0x80) {
      ascii = false;
      break;
    }
    c = static_cast<char>(AsciiLower(static_cast<unsigned char>(c)));
  }
  if (ascii) return key;
  if (!codepage::IsUtf8()) {
    const auto& fold = Cp1252FoldTable();
    for (char& c : key) c = static_cast<char>(fold[static_cast<unsigned char>(c)]);
    return key;
  }
  // Invalid bytes are kept as they are: the folded text then decodes to the same sequence of
  // folded characters and invalid bytes, which makes the key exact.
  key.clear();
  for (std::size_t pos = 0; pos < s.size();) {
    const char32_t c = codepage::DecodeUtf8(s, pos);
    if (c > codepage::MaxCodePoint) {
      key.push_back(static_cast<char>(c - codepage::InvalidByteBase));
    } else {
      codepage::AppendUtf8(key, FoldCodePoint(c));
    }
  }
  return key;
}

}  // namespace arbel
