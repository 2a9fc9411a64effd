// The lookups of an element's children that cost the same whatever their number: the first child
// of a tag whose attribute matches a name ignoring case, and the n-th child of a tag. An element
// with more than a handful of children gets, at the first such lookup, an index of its children
// by the AnsiFoldCase of the attribute's value (AnsiSameText(a, b) holds exactly when the folded
// texts are equal) and a list of its children of the tag, in child order.
//
// An index covers the children [0, covered); children appended since are taken in by the next
// lookup, so appending stays cheap. Removing a covered child takes it out; any other change of
// the order forgets the index, which the next lookup builds again. A change of a covered child's
// attributes moves it to the entry of its new value (TXMLAttributes tells its element's parent).
// The name index keeps every child with a non-empty value, whatever its tag, and a lookup checks
// the tags of the children it finds, so the first match in child order still wins.
#include <algorithm>
#include <unordered_map>

#include "arbel/rtl/Strings.h"
#include "xml/XMLDocument.h"

namespace arbel {

namespace {

// Up to this many children a scan is as fast as an index, and needs no memory.
constexpr std::size_t DirectScanLimit = 8;

}  // namespace

struct TXMLItem::TIndexes {
  // The children whose attribute folds to one text, in child order; First is none only when
  // the bucket is empty.
  struct TBucket {
    TXMLItem* First = nullptr;
    std::vector<TXMLItem*> More;
  };

  bool HasNames = false;
  AnsiString NameAttribute;
  int CodePage = 0;  // folding depends on the ANSI code page
  std::unordered_map<AnsiString, TBucket> Names;
  std::size_t NamesCovered = 0;

  bool HasTags = false;
  AnsiString Tag;
  std::vector<TXMLItem*> Tagged;  // in child order
  std::size_t TagsCovered = 0;

  void ForgetNames() noexcept {
    HasNames = false;
    Names.clear();
    NamesCovered = 0;
  }

  // Appends a child that comes after every child in the bucket.
  static void Append(TBucket& bucket, TXMLItem* child) {
    if (!bucket.First) {
      bucket.First = child;
    } else {
      bucket.More.push_back(child);
    }
  }

  // Inserts a child at its place by position.
  static void Insert(TBucket& bucket, TXMLItem* child) {
    if (!bucket.First) {
      bucket.First = child;
      return;
    }
    if (child->FPosition < bucket.First->FPosition) {
      bucket.More.insert(bucket.More.begin(), bucket.First);
      bucket.First = child;
      return;
    }
    const auto at = std::find_if(bucket.More.begin(), bucket.More.end(),
                                 [child](TXMLItem* e) { return e->FPosition > child->FPosition; });
    bucket.More.insert(at, child);
  }

  void Remove(const AnsiString& key, const TXMLItem* child) {
    const auto found = Names.find(key);
    if (found == Names.end()) return;
    TBucket& bucket = found->second;
    if (bucket.First == child) {
      if (bucket.More.empty()) {
        Names.erase(found);
        return;
      }
      bucket.First = bucket.More.front();
      bucket.More.erase(bucket.More.begin());
      return;
    }
    const auto at = std::find(bucket.More.begin(), bucket.More.end(), child);
    if (at != bucket.More.end()) bucket.More.erase(at);
  }
};

TXMLItem::TIndexes& TXMLItem::NameIndex(std::string_view attribute) const {
  if (!FIndexes) FIndexes.reset(new TIndexes);
  TIndexes& index = *FIndexes;
  const int codePage = GetAnsiCodePage();
  if (!index.HasNames || index.NameAttribute != attribute || index.CodePage != codePage) {
    index.ForgetNames();
    index.NameAttribute = attribute;
    index.CodePage = codePage;
    index.HasNames = true;
  }
  try {
    for (; index.NamesCovered < FChildren.size(); ++index.NamesCovered) {
      TXMLItem* child = FChildren[index.NamesCovered].get();
      const std::string_view value = child->Attributes.Value(attribute);
      if (!value.empty()) TIndexes::Append(index.Names[AnsiFoldCase(value)], child);
    }
  } catch (...) {
    // A child half taken in would be taken in twice by the next lookup.
    index.ForgetNames();
    throw;
  }
  return index;
}

TXMLItem::TIndexes& TXMLItem::TagIndex(std::string_view tagName) const {
  if (!FIndexes) FIndexes.reset(new TIndexes);
  TIndexes& index = *FIndexes;
  if (!index.HasTags || index.Tag != tagName) {
    index.Tagged.clear();
    index.TagsCovered = 0;
    index.Tag = tagName;
    index.HasTags = true;
  }
  for (; index.TagsCovered < FChildren.size(); ++index.TagsCovered) {
    TXMLItem* child = FChildren[index.TagsCovered].get();
    if (child->TagName == tagName) index.Tagged.push_back(child);
  }
  return index;
}

TXMLItem* TXMLItem::FindChild(std::string_view tagName, std::string_view attribute,
                              std::string_view value) const {
  if (value.empty() || FChildren.size() <= DirectScanLimit) {
    for (const std::unique_ptr<TXMLItem>& child : FChildren) {
      if (child->TagName == tagName && AnsiSameText(child->Attributes.Value(attribute), value)) {
        return child.get();
      }
    }
    return nullptr;
  }
  const TIndexes& index = NameIndex(attribute);
  const auto found = index.Names.find(AnsiFoldCase(value));
  if (found == index.Names.end()) return nullptr;
  const TIndexes::TBucket& bucket = found->second;
  if (bucket.First->TagName == tagName) return bucket.First;
  for (TXMLItem* child : bucket.More) {
    if (child->TagName == tagName) return child;
  }
  return nullptr;
}

std::int32_t TXMLItem::CountChildren(std::string_view tagName) const {
  if (FChildren.size() <= DirectScanLimit) {
    return static_cast<std::int32_t>(
        std::count_if(FChildren.begin(), FChildren.end(),
                      [tagName](const auto& child) { return child->TagName == tagName; }));
  }
  return static_cast<std::int32_t>(TagIndex(tagName).Tagged.size());
}

// The first slots usually stand first (a flush puts them there), so a few children are looked
// at before the index: a read of the first slot of a large key then touches no index at all.
TXMLItem* TXMLItem::NthChild(std::string_view tagName, std::int32_t n) const {
  if (n < 0) return nullptr;
  const std::size_t scanned = std::min(FChildren.size(), DirectScanLimit);
  std::int32_t counted = 0;
  for (std::size_t i = 0; i < scanned; ++i) {
    if (FChildren[i]->TagName == tagName && counted++ == n) return FChildren[i].get();
  }
  if (scanned == FChildren.size()) return nullptr;
  const std::vector<TXMLItem*>& tagged = TagIndex(tagName).Tagged;
  return static_cast<std::size_t>(n) < tagged.size() ? tagged[static_cast<std::size_t>(n)]
                                                     : nullptr;
}

void TXMLItem::TIndexesDeleter::operator()(TIndexes* indexes) const noexcept { delete indexes; }

void TXMLItem::InvalidateIndexes() const noexcept { FIndexes.reset(); }

void TXMLItem::Unindex(const TXMLItem* child, std::size_t index) noexcept {
  if (!FIndexes) return;
  TIndexes& indexes = *FIndexes;
  try {
    if (indexes.HasNames && index < indexes.NamesCovered) {
      const std::string_view value = child->Attributes.Value(indexes.NameAttribute);
      if (indexes.CodePage != GetAnsiCodePage()) {
        indexes.ForgetNames();
      } else {
        if (!value.empty()) indexes.Remove(AnsiFoldCase(value), child);
        --indexes.NamesCovered;
      }
    }
  } catch (...) {
    // No memory to fold the name: the index is built again when it is next needed.
    indexes.ForgetNames();
  }
  if (indexes.HasTags && index < indexes.TagsCovered) {
    std::vector<TXMLItem*>& tagged = indexes.Tagged;
    const auto at = std::lower_bound(
        tagged.begin(), tagged.end(), child->FPosition,
        [](const TXMLItem* e, std::int32_t position) { return e->FPosition < position; });
    if (at != tagged.end() && *at == child) tagged.erase(at);
    --indexes.TagsCovered;
  }
}

bool TXMLItem::NameIndexed(const TXMLItem* child, std::string_view& attribute) const noexcept {
  if (!FIndexes || !FIndexes->HasNames) return false;
  if (static_cast<std::size_t>(child->FPosition) >= FIndexes->NamesCovered) return false;
  attribute = FIndexes->NameAttribute;
  return true;
}

void TXMLItem::Reindex(const TXMLItem* child, std::string_view before,
                       std::string_view after) noexcept {
  TIndexes& indexes = *FIndexes;
  try {
    if (indexes.CodePage != GetAnsiCodePage()) {
      indexes.ForgetNames();
      return;
    }
    if (!before.empty()) indexes.Remove(AnsiFoldCase(before), child);
    if (!after.empty()) {
      TIndexes::Insert(indexes.Names[AnsiFoldCase(after)], const_cast<TXMLItem*>(child));
    }
  } catch (...) {
    indexes.ForgetNames();
  }
}

}  // namespace arbel
