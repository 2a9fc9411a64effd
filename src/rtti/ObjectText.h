// The object text as the serializer reads it: the escaping of values, and the elements of one
// object's element found with their nesting counted.
//
// Values (element texts, string-list lines, in-tag attributes) are escaped on writing, so that
// no value can end or open an element: "&", "<" and ">" become "&amp;", "&lt;" and "&gt;", and
// in attribute values the double quote becomes "&quot;" as well. Reading decodes these four
// entities and leaves every other "&" as it stands, so a text whose values are not escaped reads
// as it stands unless a value holds one of the four entities literally.
//
// TObjectText reads a text once, in one pass over its tags, and gives the element of the object
// and the elements inside it as a tree. The rules follow what the writer produces, and accept
// texts whose values are not escaped, which stored settings may hold:
//   - an element whose opening tag carries a TYPE attribute holds an object: its content is
//     elements, and it ends at the first closing tag of its own name that is not inside one of
//     them (an inner element of the same name does not end it);
//   - any other element (a property's value, a line, the wrapper of owned components) holds
//     text: it ends at the first closing tag of its name, and whatever stands before that is
//     its text, markup included;
//   - a tag never holds a "<", so text that merely looks like markup ("a < b", "x<y") is text;
//   - a closing tag that ends no open object's element is passed over.
// The cost is linear in the length of the text, with a logarithmic factor in the number of
// closing tags for the search of each value's end; nothing recurses.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "arbel/rtl/Types.h"

namespace arbel {

// Appends text to out with "&", "<" and ">" escaped, and the double quote as well when
// attribute is set.
void AppendEscapedObjectText(AnsiString& out, std::string_view text, bool attribute = false);
// The four entities "&amp;", "&lt;", "&gt;" and "&quot;" back to their characters; every other
// byte, and every other "&", stays as it is.
AnsiString UnescapeObjectText(std::string_view text);

class TObjectText {
 public:
  static constexpr std::int32_t None = -1;

  struct TElement {
    std::string_view Name;
    // The opening tag after the name, without its ">" (or "/>"); empty when the name stands
    // alone ("<NAME>").
    std::string_view Attributes;
    // What stands between the opening and the closing tag, as it is (still escaped).
    std::string_view Content;
    // The element carries a TYPE attribute: it is an object's element and holds elements.
    bool HoldsObject = false;
    std::int32_t FirstChild = None;
    std::int32_t NextSibling = None;
  };

  // Reads the element of rootName: the first "<" rootName followed by a blank or ">", up to
  // its closing tag, with everything inside. The views point into text, which must outlive the
  // object.
  TObjectText(std::string_view text, std::string_view rootName);

  // The root element, or None when the text holds no such element or it is never closed.
  std::int32_t Root() const noexcept { return FRoot; }
  const TElement& Element(std::int32_t index) const;

  // The unescaped value of the attribute name (ASCII case ignored) of an element's opening tag:
  // what stands between name=" and the next double quote. None when the tag has no such
  // attribute, or its value no closing quote.
  static std::optional<AnsiString> Attribute(const TElement& element, std::string_view name);
  // The unescaped text of an element.
  static AnsiString Text(const TElement& element) { return UnescapeObjectText(element.Content); }

 private:
  bool ReadRoot(std::string_view text, std::string_view rootName, std::size_t& contentBegin);
  void ReadContent(std::string_view text, std::size_t contentBegin);
  std::int32_t AddChild(std::int32_t parent, std::int32_t& lastChild, TElement element);

  std::vector<TElement> FElements;
  std::int32_t FRoot = None;
};

}  // namespace arbel
