// Collections of items of one item class (and its descendants), and the process-wide class
// registry through which classes are found by name, for instance to make collection items of
// the class that a stored text names.
#pragma once

#include "arbel/rtl/Config.h"

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "arbel/rtl/Classes.h"
#include "arbel/rtl/Exceptions.h"
#include "arbel/rtl/TypInfo.h"

namespace arbel {

class TCollection;

// An item of a collection. The collection owns its items; an item freed by other code leaves its
// collection first. Item classes that a collection makes itself (Add, AddItem) must be default
// constructible.
class ARBEL_RTL_API TCollectionItem : public TPersistent {
  ARBEL_CLASS_INFO()
 public:
  // With a collection: the item becomes that collection's last item, owned by it.
  explicit TCollectionItem(TCollection* collection = nullptr);
  ~TCollectionItem() override;
  TCollectionItem(const TCollectionItem&) = delete;
  TCollectionItem& operator=(const TCollectionItem&) = delete;

  TCollection* Collection() const noexcept { return FCollection; }
  // Moves the item to the end of another collection (or out of any: the caller then owns it).
  void SetCollection(TCollection* collection);
  // The item's position in its collection; -1 when it is in none.
  std::int32_t Index() const noexcept;

 private:
  friend class TCollection;
  TCollection* FCollection = nullptr;
};

// An ordered list of owned items, all of the item class or of its descendants.
class ARBEL_RTL_API TCollection : public TPersistent {
  ARBEL_CLASS_INFO()
 public:
  // itemClass must be TCollectionItem's record or a descendant's; EConvertError otherwise.
  explicit TCollection(const TTypeInfo* itemClass);
  ~TCollection() override;
  TCollection(const TCollection&) = delete;
  TCollection& operator=(const TCollection&) = delete;

  const TTypeInfo* ItemClass() const noexcept { return FItemClass; }
  std::int32_t Count() const noexcept { return static_cast<std::int32_t>(FItems.size()); }
  // The item at index; EListError "List index out of bounds (<index>)" outside 0 .. Count - 1.
  TCollectionItem* Items(std::int32_t index) const;

  // A new last item of the item class.
  TCollectionItem* Add();
  // A new last item of the given class, which must descend from the item class and be default
  // constructible; EConvertError otherwise.
  TCollectionItem* AddItem(const TTypeInfo* itemClass);
  // Frees every item.
  void Clear();
  // Frees the item at index (EListError outside the list).
  void Delete(std::int32_t index);

 private:
  friend class TCollectionItem;
  void InsertItem(TCollectionItem* item);
  void RemoveItem(TCollectionItem* item) noexcept;
  void CheckIndex(std::int32_t index) const;

  const TTypeInfo* FItemClass;
  std::vector<std::unique_ptr<TCollectionItem>> FItems;
};

// Registering a second class under a name that another class already has.
class ARBEL_RTL_API EFilerError : public EStreamError {
 public:
  using EStreamError::EStreamError;
  ~EFilerError() override;
};

// The class registry. Register classes at start-up, before storage objects are used from
// several threads: registering takes an exclusive lock, look-ups a shared one, so look-ups may run
// concurrently with each other at any time.

// Makes the class findable by its name (ignoring ASCII case). Registering a class again does
// nothing; a different class of the same name raises EFilerError "A class named <name> already
// exists"; a record that is not a class raises EConvertError.
ARBEL_RTL_API void RegisterClass(const TTypeInfo* classInfo);
template <class T>
void RegisterClass() {
  RegisterClass(TypeInfo<T>());
}
// Forgets the class, if it is registered.
ARBEL_RTL_API void UnRegisterClass(const TTypeInfo* classInfo) noexcept;
// The registered class of that name (ignoring ASCII case), or none.
ARBEL_RTL_API const TTypeInfo* GetClass(std::string_view className);

}  // namespace arbel
