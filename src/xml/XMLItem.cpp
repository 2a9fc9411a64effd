// The tree operations of TXMLItem: making, attaching, detaching, destroying, ordering the
// children and handing the owning document down a subtree. A parent owns its children through
// unique_ptr; Parent and Document are plain back-pointers. Every walk over a subtree uses an
// explicit worklist, so no operation recurses as deep as the tree.
#include <algorithm>
#include <numeric>
#include <vector>

#include "arbel/rtl/Exceptions.h"
#include "arbel/rtl/Strings.h"
#include "xml/XMLConsts.h"
#include "xml/XMLDocument.h"
#include "xml/XMLItemPool.h"

namespace arbel {

namespace {

constexpr std::size_t FirstChildCapacity = 3;

[[noreturn]] void ListIndexError(std::int32_t index) {
  throw EListError(Format(SListIndexError, {index}));
}

}  // namespace

static_assert(sizeof(TXMLItem) <= xmlpool::SlotSize && alignof(TXMLItem) <= 16);

// A class derived from TXMLItem, larger than a slot, would take its memory from the heap.
void* TXMLItem::operator new(std::size_t size) {
  return size <= xmlpool::SlotSize ? xmlpool::Allocate() : ::operator new(size);
}

void TXMLItem::operator delete(void* item, std::size_t size) noexcept {
  if (size <= xmlpool::SlotSize) {
    xmlpool::Release(item);
  } else {
    ::operator delete(item);
  }
}

TXMLItem::TXMLItem() { Attributes.FOwner = this; }

TXMLItem::~TXMLItem() { Clear(); }

// Children are moved into a worklist and each is emptied of its own children before it is
// destroyed, so destroying a chain of any depth needs no stack.
void TXMLItem::Clear() {
  InvalidateIndexes();
  std::vector<std::unique_ptr<TXMLItem>> work = std::move(FChildren);
  FChildren.clear();
  while (!work.empty()) {
    std::unique_ptr<TXMLItem> item = std::move(work.back());
    work.pop_back();
    for (std::unique_ptr<TXMLItem>& child : item->FChildren) {
      // Its parent is destroyed first: a child being destroyed must not reach back to it.
      child->FParent = nullptr;
      work.push_back(std::move(child));
    }
    item->FChildren.clear();
  }
  Attributes.Clear();
  TagName.clear();
  Text.clear();
}

void TXMLItem::ChildIndexError(std::int32_t index) { ListIndexError(index); }

// Every child knows its position, so a child is found without a scan.
std::int32_t TXMLItem::IndexOfChild(const TXMLItem* item) const {
  if (!item || item->FParent != this) return -1;
  const auto position = static_cast<std::size_t>(item->FPosition);
  if (position < FChildren.size() && FChildren[position].get() == item) {
    return item->FPosition;
  }
  const auto found = std::find_if(FChildren.begin(), FChildren.end(),
                                  [item](const auto& child) { return child.get() == item; });
  return found == FChildren.end() ? -1 : static_cast<std::int32_t>(found - FChildren.begin());
}

TXMLItem* TXMLItem::AddChild() {
  auto child = std::make_unique<TXMLItem>();
  child->FParent = this;
  child->FDocument = FDocument;
  child->FPosition = ChildCount();
  // The allocator's smallest block holds three pointers as well as one.
  if (FChildren.capacity() == 0) FChildren.reserve(FirstChildCapacity);
  FChildren.push_back(std::move(child));
  return FChildren.back().get();
}

void TXMLItem::InsertChild(std::unique_ptr<TXMLItem> item, std::int32_t newIndex) {
  if (!item) return;
  // Attaching an element below itself would make it own itself.
  for (const TXMLItem* up = this; up; up = up->FParent) {
    ARBEL_ASSERT(up != item.get(), "XMLDocument");
  }
  TXMLItem* raw = item.get();
  FChildren.push_back(std::move(item));
  raw->FParent = this;
  raw->FPosition = ChildCount() - 1;
  raw->SetDocument(FDocument);
  if (newIndex < 0 || newIndex >= ChildCount()) ListIndexError(newIndex);
  if (newIndex == raw->FPosition) return;  // appended: the indexes take it in when they look
  InvalidateIndexes();
  std::rotate(FChildren.begin() + newIndex, FChildren.end() - 1, FChildren.end());
  Renumber(static_cast<std::size_t>(newIndex));
}

std::unique_ptr<TXMLItem> TXMLItem::DeleteChild(std::int32_t index, bool Destroy) {
  if (index < 0 || index >= ChildCount()) ListIndexError(index);
  Unindex(FChildren[static_cast<std::size_t>(index)].get(), static_cast<std::size_t>(index));
  std::unique_ptr<TXMLItem> item = std::move(FChildren[static_cast<std::size_t>(index)]);
  FChildren.erase(FChildren.begin() + index);
  Renumber(static_cast<std::size_t>(index));
  item->FParent = nullptr;
  if (Destroy) item.reset();
  return item;
}

// The predicate is asked about every child before anything changes, so a predicate that throws
// leaves the children as they were.
std::int32_t TXMLItem::DeleteChildren(const std::function<bool(const TXMLItem&)>& predicate) {
  std::vector<bool> doomed(FChildren.size());
  std::int32_t count = 0;
  for (std::size_t i = 0; i < FChildren.size(); ++i) {
    doomed[i] = predicate(*FChildren[i]);
    count += doomed[i];
  }
  if (count == 0) return 0;
  InvalidateIndexes();
  std::size_t kept = 0;
  for (std::size_t i = 0; i < FChildren.size(); ++i) {
    if (doomed[i]) {
      FChildren[i].reset();
    } else {
      FChildren[kept++] = std::move(FChildren[i]);
    }
  }
  FChildren.resize(kept);
  Renumber(0);
  return count;
}

void TXMLItem::Renumber(std::size_t from) noexcept {
  for (std::size_t i = from; i < FChildren.size(); ++i) {
    FChildren[i]->FPosition = static_cast<std::int32_t>(i);
  }
}

void TXMLItem::SetDocument(TXMLDocument* document) {
  FDocument = document;
  if (FChildren.empty()) return;
  std::vector<TXMLItem*> work;
  work.push_back(this);
  while (!work.empty()) {
    TXMLItem* item = work.back();
    work.pop_back();
    for (const std::unique_ptr<TXMLItem>& child : item->FChildren) {
      child->FDocument = document;
      if (!child->FChildren.empty()) work.push_back(child.get());
    }
  }
}

// Each element's children are sorted through a list of their indexes, so a comparison that throws
// leaves the children as they were, and a comparison that is not a strict weak order still only
// permutes them: stable_sort stays within its range as long as the same two elements get the same
// answer (unlike sort, whose unguarded partition can run off the range).
void TXMLItem::SortChildren(const TCompare& compare, bool recursive) {
  auto sortOwn = [&compare](TXMLItem& item) {
    if (item.FChildren.size() < 2) return;
    std::vector<std::int32_t> order(item.FChildren.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](std::int32_t a, std::int32_t b) {
      return compare(*item.FChildren[static_cast<std::size_t>(a)],
                     *item.FChildren[static_cast<std::size_t>(b)]) < 0;
    });
    item.ReorderChildren(order);
  };
  if (!recursive) {
    sortOwn(*this);
    return;
  }
  // Sorting one element's children changes no other element's children, so the order in which
  // the elements are visited does not matter.
  std::vector<TXMLItem*> work{this};
  while (!work.empty()) {
    TXMLItem* item = work.back();
    work.pop_back();
    sortOwn(*item);
    for (const std::unique_ptr<TXMLItem>& child : item->FChildren) {
      if (!child->FChildren.empty()) work.push_back(child.get());
    }
  }
}

void TXMLItem::ReorderChildren(const std::vector<std::int32_t>& order) {
  const std::size_t count = FChildren.size();
  if (order.size() != count) ListIndexError(static_cast<std::int32_t>(order.size()));
  std::vector<bool> seen(count, false);
  for (std::int32_t index : order) {
    if (index < 0 || static_cast<std::size_t>(index) >= count ||
        seen[static_cast<std::size_t>(index)]) {
      ListIndexError(index);
    }
    seen[static_cast<std::size_t>(index)] = true;
  }
  std::vector<std::unique_ptr<TXMLItem>> reordered;
  reordered.reserve(count);
  for (std::int32_t index : order) {
    reordered.push_back(std::move(FChildren[static_cast<std::size_t>(index)]));
  }
  FChildren = std::move(reordered);
  Renumber(0);
  InvalidateIndexes();
}

}  // namespace arbel
