// Element trees and the files written of them, for the tests and the fuzz targets: the
// declaration every file begins with, comparing trees, and a file of a chain of nested keys.
#pragma once

#include <algorithm>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "xml/XMLDocument.h"

namespace arbel::test {

// The first line of every file the writer writes, without its CR LF.
inline constexpr std::string_view Declaration = "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>";

// Whether both elements have the same notes at the place, in order.
inline bool SameNotes(const TXMLItem& a, const TXMLItem& b, TXMLNotePlace place) {
  const auto x = a.Notes(place);
  const auto y = b.Notes(place);
  return std::equal(
      x.begin(), x.end(), y.begin(), y.end(),
      [](const TXMLNote& p, const TXMLNote& q) { return p.Kind == q.Kind && p.Bytes == q.Bytes; });
}

// Whether both trees have the same names, attribute lines, texts, notes and children, in order.
// Walks with an explicit stack, so trees of any depth compare.
inline bool SameTree(const TXMLItem& a, const TXMLItem& b) {
  if (!SameNotes(a, b, TXMLNotePlace::After)) return false;
  std::vector<std::pair<const TXMLItem*, const TXMLItem*>> work{{&a, &b}};
  while (!work.empty()) {
    const auto [x, y] = work.back();
    work.pop_back();
    if (x->TagName() != y->TagName() || x->Text() != y->Text() ||
        !(x->Attributes() == y->Attributes()) || x->ChildCount() != y->ChildCount() ||
        !SameNotes(*x, *y, TXMLNotePlace::Before) || !SameNotes(*x, *y, TXMLNotePlace::End)) {
      return false;
    }
    for (std::int32_t i = 0; i < x->ChildCount(); ++i) work.push_back({x->Child(i), y->Child(i)});
  }
  return true;
}

// Whether both trees carry the same marks on every element, beside what SameTree compares: of
// the save-time order, and of notes.
inline bool SameMarks(const TXMLItem& a, const TXMLItem& b) {
  std::vector<std::pair<const TXMLItem*, const TXMLItem*>> work{{&a, &b}};
  while (!work.empty()) {
    const auto [x, y] = work.back();
    work.pop_back();
    if (x->OrderMarked() != y->OrderMarked() || x->SubtreeMarked() != y->SubtreeMarked() ||
        x->HasNotes() != y->HasNotes() || x->ChildCount() != y->ChildCount()) {
      return false;
    }
    const TXMLItem* p = x->FirstChild();
    const TXMLItem* q = y->FirstChild();
    for (; p && q; p = p->NextSibling(), q = q->NextSibling()) work.push_back({p, q});
  }
  return true;
}

// Whether both readings recorded the same first place that is not XML, or neither did.
inline bool SameFault(const TXMLFault* a, const TXMLFault* b) {
  if (!a || !b) return a == b;
  return a->Kind == b->Kind && a->Offset == b->Offset && a->Line == b->Line &&
         a->Column == b->Column && a->Subject == b->Subject && a->Closer == b->Closer &&
         a->OpenedAt == b->OpenedAt && a->OpenedLine == b->OpenedLine && a->Keys == b->Keys &&
         a->KeyCount == b->KeyCount && a->Describe() == b->Describe();
}

// Whether both documents hold the same reading: tree, marks, stylesheet and fault record.
inline bool SameReading(const TXMLDocument& a, const TXMLDocument& b) {
  return SameTree(*a.Root(), *b.Root()) && SameMarks(*a.Root(), *b.Root()) &&
         a.StyleSheet == b.StyleSheet && SameFault(a.Fault(), b.Fault());
}

// A compact file of a chain of depth keys named a, each the only sub-key of the one above, the
// last holding one slot "bottom"; written by hand, without indentation, 64 tags to a line.
inline std::string NestedKeysFile(int depth) {
  std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\r\n<ArbelDoc>\n";
  text.reserve(static_cast<std::size_t>(depth) * 16);
  for (int i = 1; i <= depth; ++i) text += i % 64 ? "<k n=\"a\">" : "<k n=\"a\">\n";
  text += "<v>bottom</v>";
  for (int i = 1; i <= depth; ++i) text += i % 64 ? "</k>" : "</k>\n";
  return text + "</ArbelDoc>\n";
}

}  // namespace arbel::test
