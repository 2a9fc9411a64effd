// Fuzz target of the scanning helpers of the object XML text. The input's first line (at most 32
// bytes) is the tag, an optional second line the attribute name and the search text of
// ReplaceFirst, the rest the text scanned. Every routine must end without crashing or reading out
// of bounds, and its result must be a piece of the text where it promises one.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "rtti/XMLScan.h"

namespace {

using namespace arbel;

void Check(bool condition, const char* what) {
  if (condition) return;
  std::fprintf(stderr, "xmlscan fuzz check failed: %s\n", what);
  std::abort();
}

// The next line of rest (without its LF), at most limit bytes; rest loses it.
std::string_view TakeLine(std::string_view& rest, std::size_t limit) {
  const std::size_t end = rest.substr(0, limit).find('\n');
  if (end == std::string_view::npos) return {};
  const std::string_view line = rest.substr(0, end);
  rest.remove_prefix(end + 1);
  return line;
}

bool IsPieceOf(std::string_view piece, std::string_view text) {
  return piece.empty() || text.find(piece) != std::string_view::npos;
}

void CheckElements(std::string_view text, std::string_view tag, bool requireBlank) {
  const auto items = ExtractElements(text, tag, requireBlank);
  const std::string open = "<" + std::string(tag) + (requireBlank ? " " : "");
  const std::string close = "</" + std::string(tag) + ">";
  std::size_t from = 0;
  for (std::int32_t i = 0; i < items->Count(); ++i) {
    const std::string item = items->Get(i);
    const std::size_t at = text.find(item, from);
    Check(at != std::string_view::npos, "items follow each other in the text");
    Check(item.compare(0, open.size(), open) == 0, "an item starts with its opening");
    Check(item.size() >= close.size() &&
              item.compare(item.size() - close.size(), close.size(), close) == 0,
          "an item ends with its closing tag");
    from = at + item.size();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view rest(reinterpret_cast<const char*>(data), size);
  const std::string_view tag = TakeLine(rest, 33);
  const std::string_view name = TakeLine(rest, 33);
  const std::string_view text = rest;

  const AnsiString replaced = ReplaceFirst(text, name, tag);
  Check(replaced.size() == text.size() ||
            (!name.empty() && replaced.size() == text.size() - name.size() + tag.size()),
        "ReplaceFirst replaces at most one occurrence");
  Check(IsPieceOf(ExtractElement(text, tag), text), "ExtractElement is a piece of the text");
  Check(IsPieceOf(GetElementText(text, tag), text), "GetElementText is a piece of the text");
  const AnsiString attribute = GetTagAttribute(text, tag, name);
  Check(IsPieceOf(attribute, text) && attribute.find('"') == AnsiString::npos,
        "GetTagAttribute is a piece without quotes");
  const std::size_t end = FindOpenTagEnd(text, tag);
  Check(end <= text.size() && (end == text.size() || text[end - 1] == '>'),
        "FindOpenTagEnd points at a > or at the end");
  CheckElements(text, tag, false);
  CheckElements(text, tag, true);
  return 0;
}
