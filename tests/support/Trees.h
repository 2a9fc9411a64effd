// Element trees and the files written of them, for the tests and the fuzz targets: the
// declaration every file begins with, and comparing trees.
#pragma once

#include <string_view>
#include <utility>
#include <vector>

#include "xml/XMLDocument.h"

namespace arbel::test {

// The first line of every file the writer writes, without its CR LF.
inline constexpr std::string_view Declaration = "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>";

// Whether both trees have the same names, attribute lines, texts and children, in order. Walks
// with an explicit stack, so trees of any depth compare.
inline bool SameTree(const TXMLItem& a, const TXMLItem& b) {
  std::vector<std::pair<const TXMLItem*, const TXMLItem*>> work{{&a, &b}};
  while (!work.empty()) {
    const auto [x, y] = work.back();
    work.pop_back();
    if (x->TagName() != y->TagName() || x->Text() != y->Text() ||
        !(x->Attributes() == y->Attributes()) || x->ChildCount() != y->ChildCount()) {
      return false;
    }
    for (std::int32_t i = 0; i < x->ChildCount(); ++i) work.push_back({x->Child(i), y->Child(i)});
  }
  return true;
}

}  // namespace arbel::test
