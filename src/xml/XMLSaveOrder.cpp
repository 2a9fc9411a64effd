// The save-time order of a tree (XMLSaveOrder.h).
#include "xml/XMLSaveOrder.h"

#include <algorithm>
#include <vector>

#include "arbel/rtl/Strings.h"
#include "xml/XMLArena.h"

namespace arbel {

namespace {

using namespace vocabulary;

// A key child of an element being sorted, with what the comparison needs taken once.
struct TSortKey {
  std::string_view Name;
  std::int32_t Index;
};

// The order of two key children: their held names as CompareKeyNames compares them.
bool KeyBefore(const TSortKey& a, const TSortKey& b) { return CompareKeyNames(a.Name, b.Name) < 0; }

// The new order of one element's children: its value slots first, in their order; then the other
// children, with the keys among them sorted by name into the places that keys held, so that
// children that are neither keys nor slots keep their places. False when the order is the
// present one. The lists are the caller's, reused from one element to the next.
bool SaveOrder(const TXMLItem& element, std::vector<TXMLItem*>& children,
               std::vector<TXMLItem*>& order, std::vector<TSortKey>& keys) {
  if (element.ChildCount() < 2) return false;
  children.clear();
  order.clear();
  keys.clear();
  std::int32_t i = 0;
  for (TXMLItem* child = element.FirstChild(); child; child = child->NextSibling(), ++i) {
    children.push_back(child);
    const std::string_view tag = child->TagName();
    if (tag == SlotTag) order.push_back(child);
    if (tag == KeyTag) {
      const std::string_view name = child->Attributes().Value(NameAttribute);
      keys.push_back({name, i});
    }
  }
  if (!std::is_sorted(keys.begin(), keys.end(), KeyBefore)) {
    std::stable_sort(keys.begin(), keys.end(), KeyBefore);
  }
  auto nextKey = keys.begin();
  for (TXMLItem* child : children) {
    const std::string_view tag = child->TagName();
    if (tag == KeyTag) {
      order.push_back(children[static_cast<std::size_t>((nextKey++)->Index)]);
    } else if (tag != SlotTag) {
      order.push_back(child);
    }
  }
  return order != children;
}

}  // namespace

// Reorders the element and every key below it, walking the keys with an explicit stack. Only the
// elements marked since the last ordering are looked at (all of them when the code page, by which
// names compare, has changed): an unchanged subtree is passed over whole. Elements are moved,
// never copied, so CurrentKey and slot numbers keep their meaning.
std::size_t PrepareForSave(TXMLItem* element) {
  TXMLArena& arena = element->Arena();
  const int codePage = GetAnsiCodePage();
  const bool all = arena.OrderCodePage != codePage;
  arena.OrderCodePage = codePage;
  std::vector<TXMLItem*> pending{element};
  std::vector<TXMLItem*> visited;
  std::vector<TXMLItem*> children;
  std::vector<TXMLItem*> order;
  std::vector<TSortKey> keys;
  while (!pending.empty()) {
    TXMLItem* item = pending.back();
    pending.pop_back();
    visited.push_back(item);
    if ((all || item->OrderMarked()) && SaveOrder(*item, children, order, keys)) {
      item->ReorderChildren(order);
    }
    for (TXMLItem* child = item->FirstChild(); child; child = child->NextSibling()) {
      if (child->TagName() == KeyTag && (all || child->SubtreeMarked())) pending.push_back(child);
    }
  }
  // Reordering marks what it reorders; the order is now the save-time order everywhere.
  for (TXMLItem* item : visited) item->ClearOrderMarks();
  return visited.size();
}

}  // namespace arbel
