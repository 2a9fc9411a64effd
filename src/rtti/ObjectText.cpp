// The object text's escaping, and its elements read in one pass.
//
// Reading takes the tags of the root's content first (every "<" begins at most one tag, and a
// tag ends before the next "<", so the tags do not depend on where reading stands), then builds
// the tree over them. A value's element ends at the first closing tag of its name after it; the
// closing tags sorted by name and position find that one by a binary search, so a text of many
// values that are never closed costs no rescan of the text after each.
#include "rtti/ObjectText.h"

#include <algorithm>
#include <iterator>

#include "arbel/rtl/Exceptions.h"
#include "arbel/rtl/Strings.h"
#include "rtti/RTTIMessages.h"
#include "rtti/SerializerWork.h"

namespace arbel {

// --- Escaping ---

namespace {

struct TEntity {
  std::string_view Text;
  char Character;
};
// The quote last: it is escaped in attribute values only.
constexpr TEntity Entities[] = {{"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}};
constexpr std::size_t TextEntities = 3;

}  // namespace

void AppendEscapedObjectText(AnsiString& out, std::string_view text, bool attribute) {
  const std::size_t escaped = attribute ? std::size(Entities) : TextEntities;
  for (char c : text) {
    const auto* entity = std::find_if(Entities, Entities + escaped,
                                      [c](const TEntity& e) { return e.Character == c; });
    if (entity != Entities + escaped) {
      out += entity->Text;
    } else {
      out += c;
    }
  }
}

AnsiString UnescapeObjectText(std::string_view text) {
  AnsiString out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const TEntity* entity = nullptr;
    if (text[i] == '&') {
      for (const TEntity& e : Entities) {
        if (text.substr(i).starts_with(e.Text)) entity = &e;
      }
    }
    out += entity != nullptr ? entity->Character : text[i];
    i += entity != nullptr ? entity->Text.size() : 1;
  }
  return out;
}

// --- Tags ---

enum class TTagKind : std::uint8_t { Open, SelfClosed, Close };

namespace {

struct TTag {
  TTagKind Kind;
  std::string_view Name;
  std::string_view Attributes;
  std::size_t Begin;  // the "<"
  std::size_t End;    // after the ">"
};

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

bool EndsName(char c) {
  return IsBlank(c) || c == '>' || c == '/' || c == '<' || c == '"' || c == '=';
}

// The ">" that ends an opening tag whose attributes begin at from: the first one outside double
// quotes. None when a "<" comes first (so the "<" before is text) or the text ends.
std::size_t OpeningTagEnd(std::string_view text, std::size_t from) {
  bool quoted = false;
  for (std::size_t k = from; k < text.size(); ++k) {
    if (text[k] == '<') return std::string_view::npos;
    if (text[k] == '"') quoted = !quoted;
    if (text[k] == '>' && !quoted) return k;
  }
  return std::string_view::npos;
}

std::optional<TTag> ClosingTagAt(std::string_view text, std::size_t pos) {
  const std::size_t end = text.find_first_of("<>", pos + 2);
  if (end == std::string_view::npos || text[end] != '>') return std::nullopt;
  return TTag{TTagKind::Close, text.substr(pos + 2, end - pos - 2), {}, pos, end + 1};
}

std::optional<TTag> OpeningTagAt(std::string_view text, std::size_t pos) {
  std::size_t nameEnd = pos + 1;
  while (nameEnd < text.size() && !EndsName(text[nameEnd])) ++nameEnd;
  if (nameEnd == pos + 1) return std::nullopt;
  const std::size_t close = OpeningTagEnd(text, nameEnd);
  if (close == std::string_view::npos) return std::nullopt;
  const bool selfClosed = close > nameEnd && text[close - 1] == '/';
  const std::size_t attributesEnd = selfClosed ? close - 1 : close;
  return TTag{selfClosed ? TTagKind::SelfClosed : TTagKind::Open,
              text.substr(pos + 1, nameEnd - pos - 1),
              text.substr(nameEnd, attributesEnd - nameEnd), pos, close + 1};
}

// The tag that begins with the "<" at pos, or none when that "<" begins no tag.
std::optional<TTag> TagAt(std::string_view text, std::size_t pos) {
  if (pos + 1 < text.size() && text[pos + 1] == '/') return ClosingTagAt(text, pos);
  return OpeningTagAt(text, pos);
}

std::vector<TTag> TagsFrom(std::string_view text, std::size_t from) {
  detail::CountWork(detail::SerializerScanned, text.size() - std::min(from, text.size()));
  std::vector<TTag> tags;
  std::size_t pos = text.find('<', from);
  while (pos != std::string_view::npos) {
    const std::optional<TTag> tag = TagAt(text, pos);
    if (tag) tags.push_back(*tag);
    pos = text.find('<', tag ? tag->End : pos + 1);
  }
  return tags;
}

// The closing tags, sorted by name and then by position, for the search of the closing tag of
// a name after a given tag.
class TClosingTags {
 public:
  explicit TClosingTags(const std::vector<TTag>& tags) : FTags(tags) {
    for (std::size_t i = 0; i < tags.size(); ++i) {
      if (tags[i].Kind == TTagKind::Close) FSorted.push_back(i);
    }
    std::sort(FSorted.begin(), FSorted.end(), [&tags](std::size_t a, std::size_t b) {
      return tags[a].Name != tags[b].Name ? tags[a].Name < tags[b].Name : a < b;
    });
  }

  // The index of the first closing tag of that name after the tag at index; npos when none.
  std::size_t After(std::string_view name, std::size_t index) const {
    const auto it = std::lower_bound(
        FSorted.begin(), FSorted.end(), index + 1, [this, name](std::size_t tag, std::size_t at) {
          return FTags[tag].Name != name ? FTags[tag].Name < name : tag < at;
        });
    if (it == FSorted.end() || FTags[*it].Name != name) return std::string_view::npos;
    return *it;
  }

 private:
  const std::vector<TTag>& FTags;
  std::vector<std::size_t> FSorted;
};

// The raw value of an attribute, or none. A value without its closing quote ends the search.
std::optional<std::string_view> RawAttribute(std::string_view attributes, std::string_view name) {
  std::size_t k = 0;
  while (k < attributes.size()) {
    if (IsBlank(attributes[k])) {
      ++k;
      continue;
    }
    std::size_t e = k;
    while (e < attributes.size() && !IsBlank(attributes[e]) && attributes[e] != '=' &&
           attributes[e] != '"') {
      ++e;
    }
    if (e + 1 >= attributes.size() || attributes[e] != '=' || attributes[e + 1] != '"') {
      k = e + 1;  // no name="value" here: pass the character over
      continue;
    }
    const std::size_t quote = attributes.find('"', e + 2);
    if (quote == std::string_view::npos) return std::nullopt;
    if (SameText(attributes.substr(k, e - k), name)) return attributes.substr(e + 2, quote - e - 2);
    k = quote + 1;
  }
  return std::nullopt;
}

}  // namespace

// --- The elements ---

TObjectText::TObjectText(std::string_view text, std::string_view rootName) {
  detail::CountWork(detail::SerializerScanned, text.size());
  std::size_t contentBegin = 0;
  if (!ReadRoot(text, rootName, contentBegin)) return;
  ReadContent(text, contentBegin);
}

const TObjectText::TElement& TObjectText::Element(std::int32_t index) const {
  ARBEL_ASSERT(index >= 0 && static_cast<std::size_t>(index) < FElements.size(),
               rttimsg::ObjectTextUnit);
  return FElements[static_cast<std::size_t>(index)];
}

std::optional<AnsiString> TObjectText::Attribute(const TElement& element, std::string_view name) {
  const std::optional<std::string_view> raw = RawAttribute(element.Attributes, name);
  if (!raw) return std::nullopt;
  return UnescapeObjectText(*raw);
}

// The root's opening tag may hold a "<" inside a quoted value (an in-tag value not escaped), so
// it ends at the first ">" outside quotes whatever comes before.
bool TObjectText::ReadRoot(std::string_view text, std::string_view rootName,
                           std::size_t& contentBegin) {
  const AnsiString open = "<" + AnsiString(rootName);
  std::size_t pos = text.find(open);
  while (pos != std::string_view::npos) {
    const std::size_t after = pos + open.size();
    if (after < text.size() && (text[after] == ' ' || text[after] == '>')) break;
    pos = text.find(open, pos + 1);
  }
  if (pos == std::string_view::npos) return false;
  const std::size_t nameEnd = pos + open.size();
  bool quoted = false;
  std::size_t close = nameEnd;
  while (close < text.size() && (text[close] != '>' || quoted)) {
    if (text[close] == '"') quoted = !quoted;
    ++close;
  }
  if (close == text.size()) return false;
  TElement root;
  root.Name = text.substr(pos + 1, rootName.size());
  root.Attributes = text.substr(nameEnd, close - nameEnd);
  root.HoldsObject = true;
  FElements.push_back(root);
  contentBegin = close + 1;
  return true;
}

// Open objects' elements stand on a stack; a closing tag ends the innermost one when it bears
// its name, and is passed over otherwise.
void TObjectText::ReadContent(std::string_view text, std::size_t contentBegin) {
  struct TOpen {
    std::int32_t Element;
    std::size_t ContentBegin;
    std::int32_t LastChild = None;
  };
  const std::vector<TTag> tags = TagsFrom(text, contentBegin);
  const TClosingTags closing(tags);
  std::vector<TOpen> open{{0, contentBegin}};
  std::size_t i = 0;
  while (i < tags.size() && !open.empty()) {
    const TTag& tag = tags[i++];
    TOpen& top = open.back();
    if (tag.Kind == TTagKind::Close) {
      if (tag.Name != FElements[static_cast<std::size_t>(top.Element)].Name) continue;
      FElements[static_cast<std::size_t>(top.Element)].Content =
          text.substr(top.ContentBegin, tag.Begin - top.ContentBegin);
      open.pop_back();
      continue;
    }
    TElement element{
        tag.Name, tag.Attributes, {}, RawAttribute(tag.Attributes, "TYPE").has_value()};
    if (tag.Kind == TTagKind::SelfClosed) {
      AddChild(top.Element, top.LastChild, element);
    } else if (element.HoldsObject) {
      const std::int32_t added = AddChild(top.Element, top.LastChild, element);
      open.push_back({added, tag.End});
    } else if (const std::size_t end = closing.After(tag.Name, i - 1);
               end != std::string_view::npos) {
      element.Content = text.substr(tag.End, tags[end].Begin - tag.End);
      AddChild(top.Element, top.LastChild, element);
      i = end + 1;
    }
  }
  if (open.empty()) FRoot = 0;
}

std::int32_t TObjectText::AddChild(std::int32_t parent, std::int32_t& lastChild, TElement element) {
  const auto added = static_cast<std::int32_t>(FElements.size());
  FElements.push_back(element);
  if (lastChild == None) {
    FElements[static_cast<std::size_t>(parent)].FirstChild = added;
  } else {
    FElements[static_cast<std::size_t>(lastChild)].NextSibling = added;
  }
  lastChild = added;
  return added;
}

}  // namespace arbel
