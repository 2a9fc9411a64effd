// Collections and their items, and the class registry.
//
// A collection owns its items through unique pointers; an item knows its collection so that it
// can leave it when other code frees it or moves it. The registry is a map from upper-cased
// class names to class records behind a reader-writer lock, made on first use.
#include "arbel/rtl/Collections.h"

#include <algorithm>
#include <mutex>
#include <shared_mutex>
#include <unordered_map>
#include <utility>

#include "ObjectMessages.h"
#include "PropertyMessages.h"
#include "arbel/rtl/Strings.h"

namespace arbel {

ARBEL_DEFINE_CLASS_INFO(TCollectionItem, TPersistent)
ARBEL_DEFINE_CLASS_INFO(TCollection, TPersistent)

// --- TCollectionItem ---

TCollectionItem::TCollectionItem(TCollection* collection) {
  // The item's own class is not known yet while this base is built; the derived class chose the
  // collection, so it is not checked against the item class here.
  if (collection != nullptr) collection->InsertItem(this);
}

TCollectionItem::~TCollectionItem() {
  if (FCollection != nullptr) FCollection->RemoveItem(this);
}

void TCollectionItem::SetCollection(TCollection* collection) {
  if (collection == FCollection) return;
  if (collection != nullptr && !InheritsFrom(collection->ItemClass())) {
    throw EConvertError(
        Format(propmsg::NotACollectionItemClass, {ClassName(), collection->ItemClass()->Name}));
  }
  if (FCollection != nullptr) FCollection->RemoveItem(this);
  if (collection != nullptr) collection->InsertItem(this);
}

std::int32_t TCollectionItem::Index() const noexcept {
  if (FCollection == nullptr) return -1;
  const auto& items = FCollection->FItems;
  const auto it = std::find_if(items.begin(), items.end(),
                               [this](const auto& item) { return item.get() == this; });
  return it == items.end() ? -1 : static_cast<std::int32_t>(it - items.begin());
}

// --- TCollection ---

TCollection::TCollection(const TTypeInfo* itemClass) : FItemClass(itemClass) {
  if (!ClassInheritsFrom(itemClass, TypeInfo<TCollectionItem>())) {
    throw EConvertError(Format(propmsg::NotACollectionItemClass,
                               {itemClass != nullptr ? itemClass->Name : "nil", "TCollection"}));
  }
}

TCollection::~TCollection() { Clear(); }

TCollectionItem* TCollection::Items(std::int32_t index) const {
  CheckIndex(index);
  return FItems[static_cast<std::size_t>(index)].get();
}

TCollectionItem* TCollection::Add() { return AddItem(FItemClass); }

TCollectionItem* TCollection::AddItem(const TTypeInfo* itemClass) {
  if (!ClassInheritsFrom(itemClass, FItemClass)) {
    throw EConvertError(Format(propmsg::NotACollectionItemClass,
                               {itemClass != nullptr ? itemClass->Name : "nil", FItemClass->Name}));
  }
  if (itemClass->ClassData->Create == nullptr) {
    throw EConvertError(Format(propmsg::ClassNotCreatable, {itemClass->Name}));
  }
  // The class descends from TCollectionItem (the constructor checked the item class).
  std::unique_ptr<TCollectionItem> item(
      static_cast<TCollectionItem*>(itemClass->ClassData->Create()));
  InsertItem(item.get());
  return item.release();
}

void TCollection::Clear() {
  std::vector<std::unique_ptr<TCollectionItem>> items = std::move(FItems);
  FItems.clear();
  for (auto& item : items) item->FCollection = nullptr;
  // items frees them here, after none of them refers to this collection any more.
}

void TCollection::Delete(std::int32_t index) {
  CheckIndex(index);
  std::unique_ptr<TCollectionItem> item = std::move(FItems[static_cast<std::size_t>(index)]);
  FItems.erase(FItems.begin() + index);
  item->FCollection = nullptr;
}

void TCollection::InsertItem(TCollectionItem* item) {
  FItems.emplace_back(item);
  item->FCollection = this;
}

void TCollection::RemoveItem(TCollectionItem* item) noexcept {
  const auto it = std::find_if(FItems.begin(), FItems.end(),
                               [item](const auto& owned) { return owned.get() == item; });
  if (it == FItems.end()) return;
  (void)it->release();  // the caller keeps or is freeing the item
  FItems.erase(it);
  item->FCollection = nullptr;
}

void TCollection::CheckIndex(std::int32_t index) const {
  if (index < 0 || index >= Count()) throw EListError(Format(objmsg::ListIndexError, {index}));
}

// --- The class registry ---

EFilerError::~EFilerError() = default;

namespace {

struct TClassRegistry {
  std::shared_mutex Lock;
  std::unordered_map<AnsiString, const TTypeInfo*> Classes;  // by upper-cased name
};

TClassRegistry& Registry() {
  static TClassRegistry registry;
  return registry;
}

}  // namespace

void RegisterClass(const TTypeInfo* classInfo) {
  if (classInfo == nullptr || classInfo->Kind != tkClass) {
    throw EConvertError(
        Format(propmsg::NotAClass, {classInfo != nullptr ? classInfo->Name : "nil"}));
  }
  TClassRegistry& registry = Registry();
  const std::unique_lock lock(registry.Lock);
  const auto [it, added] = registry.Classes.emplace(UpperCase(classInfo->Name), classInfo);
  if (!added && it->second != classInfo) {
    throw EFilerError(Format(propmsg::DuplicateClass, {classInfo->Name}));
  }
}

void UnRegisterClass(const TTypeInfo* classInfo) noexcept {
  if (classInfo == nullptr) return;
  TClassRegistry& registry = Registry();
  const std::unique_lock lock(registry.Lock);
  for (auto it = registry.Classes.begin(); it != registry.Classes.end(); ++it) {
    if (it->second == classInfo) {
      registry.Classes.erase(it);
      return;
    }
  }
}

const TTypeInfo* GetClass(std::string_view className) {
  const AnsiString key = UpperCase(className);
  TClassRegistry& registry = Registry();
  const std::shared_lock lock(registry.Lock);
  const auto it = registry.Classes.find(key);
  return it == registry.Classes.end() ? nullptr : it->second;
}

}  // namespace arbel
