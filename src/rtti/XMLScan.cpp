// Scanning helpers for the object XML text. Each routine walks its text at most a constant
// number of times; positions are 0-based here and 1-based only in FindOpenTagEnd's result.
//
// Malformed text: ExtractElements looks for each closing tag after its opening one and stops
// when there is none, and GetElementText does the same, so a closing tag that comes before any
// opening one is passed over instead of giving a negative length. FindOpenTagEnd gives the
// length of the text when the opening tag never ends.
#include "rtti/XMLScan.h"

#include <algorithm>

#include "arbel/rtl/Strings.h"

namespace arbel {

namespace {

AnsiString OpenText(std::string_view tag) { return "<" + AnsiString(tag); }
AnsiString CloseText(std::string_view tag) { return "</" + AnsiString(tag) + ">"; }

// The n characters of s from pos, clamped to s (an empty result for n <= 0).
AnsiString Copy(std::string_view s, std::size_t pos, std::ptrdiff_t n) {
  if (n <= 0 || pos >= s.size()) return {};
  return AnsiString(s.substr(pos, static_cast<std::size_t>(n)));
}

}  // namespace

AnsiString ReplaceFirst(std::string_view S, std::string_view F, std::string_view R) {
  const std::size_t p = F.empty() ? std::string_view::npos : S.find(F);
  if (p == std::string_view::npos) return AnsiString(S);
  AnsiString result;
  result.reserve(S.size() - F.size() + R.size());
  result.append(S.substr(0, p)).append(R).append(S.substr(p + F.size()));
  return result;
}

AnsiString ExtractElement(std::string_view S, std::string_view Tag) {
  const std::size_t c = S.find(CloseText(Tag));
  if (c == std::string_view::npos) return {};
  const auto closeEnd = static_cast<std::ptrdiff_t>(c + Tag.size() + 3);
  const std::size_t o = S.find(OpenText(Tag) + " ");
  // Without the opening text the piece starts at the beginning and keeps the same length,
  // which takes one character more than the closing tag.
  if (o == std::string_view::npos) return Copy(S, 0, closeEnd + 1);
  return Copy(S, o, closeEnd - static_cast<std::ptrdiff_t>(o));
}

std::unique_ptr<TStringList> ExtractElements(std::string_view S, std::string_view Tag,
                                             bool requireBlank) {
  auto items = std::make_unique<TStringList>();
  const AnsiString open = OpenText(Tag) + (requireBlank ? " " : "");
  const AnsiString close = CloseText(Tag);
  std::size_t from = 0;
  while (true) {
    const std::size_t o = S.find(open, from);
    if (o == std::string_view::npos) break;
    const std::size_t c = S.find(close, o + 1);
    if (c == std::string_view::npos) break;
    const std::size_t end = c + close.size();
    items->Add(AnsiString(S.substr(o, end - o)));
    from = end;
  }
  return items;
}

std::size_t FindOpenTagEnd(std::string_view S, std::string_view Tag) {
  const std::size_t i = S.find(OpenText(Tag));
  bool inQuotes = false;
  for (std::size_t k = i == std::string_view::npos ? 0 : i + 1; k < S.size(); ++k) {
    if (S[k] == '"') {
      inQuotes = !inQuotes;
    } else if (S[k] == '>' && !inQuotes) {
      return k + 1;
    }
  }
  return S.size();
}

AnsiString GetTagAttribute(std::string_view S, std::string_view Tag, std::string_view Name) {
  const std::string_view head = S.substr(0, FindOpenTagEnd(S, Tag));
  const std::size_t p = UpperCase(head).find(UpperCase(Name) + "=");
  if (p == std::string::npos) return {};
  // After the name, the "=" and the opening quote, up to the last character of the head.
  const std::size_t start = p + Name.size() + 2;
  if (head.empty() || start >= head.size() - 1) return {};
  const std::string_view value = head.substr(start, head.size() - 1 - start);
  const std::size_t quote = value.find('"');
  if (quote == std::string_view::npos) return {};
  return AnsiString(value.substr(0, quote));
}

AnsiString GetElementText(std::string_view S, std::string_view Tag) {
  const std::size_t o = S.find(OpenText(Tag));
  if (o == std::string_view::npos) return {};
  const std::size_t c = S.find(CloseText(Tag), o + 1);
  if (c == std::string_view::npos) return {};
  const std::string_view element = S.substr(o, c - o);
  const std::size_t g = element.find('>');
  return AnsiString(g == std::string_view::npos ? element : element.substr(g + 1));
}

}  // namespace arbel
