// How the writer writes an element so that reading the file gives the element back.
//
// An element of the layout (a name of name characters; attribute lines name=value whose names
// are name characters of ASCII, each name once) is plain: written the usual way, it always reads
// back. Any other element, which only a foreign file brings, is written in the first of a few
// forms that reads back as the element: every form is checked by reading it with the reader
// itself, in the place it takes in the file. What no form expresses is left out of the written
// text: attribute lines first (then lookups of their names give nothing, as they gave before or
// the line was not what lookups find), then the whole element with its subtree. The element a
// write starts at (the root) is always written: when no form expresses its name, it is written
// as "ArbelDoc".
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "xml/XMLDocument.h"

namespace arbel::xmlforms {

// How one element that is not plain is written.
struct TElementForm {
  bool Written = true;  // false: left out, with its subtree
  AnsiString Name;      // the name it is written with, and read back with
  AnsiString Open;      // the open tag between "<" and ">" (or "/>"): name and attributes
  AnsiString End;       // the end tag between "</" and ">"
  std::vector<std::int32_t> Lines;  // the attribute lines written, by index, in order
};

// Whether the element is written the usual way (the open tag its name, then each line as
// name="value" with the value escaped for the file).
bool IsPlain(const TXMLItem& item);

// The forms of the elements of one write, decided once each. The decision for an element depends
// on whether it has content (a text, or a child that is written), so the forms below an element
// are decided first, with an explicit stack.
class TWriteForms {
 public:
  // top: the element the write starts at.
  explicit TWriteForms(const TXMLItem& top) : FTop(&top) {}

  // Whether the element is written (the top element always is).
  bool Written(const TXMLItem& item) { return IsPlain(item) || Form(item).Written; }
  // Whether a written child stands between the element's tags.
  bool HasWrittenChild(const TXMLItem& item);
  // The form of an element that is not plain.
  const TElementForm& Form(const TXMLItem& item);

 private:
  const TXMLItem* FTop;
  std::unordered_map<const TXMLItem*, TElementForm> FForms;
};

// A copy of the tree as the writer writes it: the elements and attribute lines it leaves out are
// not in it, and each element has the name it is written with. Reading the writer's text of the
// tree gives this copy; it is for the tests and fuzz targets that check so.
std::unique_ptr<TXMLItem> WrittenTree(const TXMLItem& top);

// Whether the writer writes the stylesheet line for this href: it is not blank, and the line
// reads back as this href without touching the tree.
bool WritesStyleSheet(std::string_view href);

}  // namespace arbel::xmlforms
