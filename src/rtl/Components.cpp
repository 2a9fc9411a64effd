// TComponent: a named persistent object that owns the components made with it as their owner.
//
// An owned component registers itself with its owner when it is made and unregisters itself
// when it is freed, so freeing a single owned component is safe; an owner frees what it owns,
// the last made first.
#include "arbel/rtl/Components.h"

#include <algorithm>

#include "ObjectMessages.h"
#include "arbel/rtl/Exceptions.h"
#include "arbel/rtl/Strings.h"

namespace arbel {

ARBEL_DEFINE_CLASS_INFO(TComponent, TPersistent)

TComponent::TComponent(TComponent* owner) : FOwner(owner) {
  if (FOwner != nullptr) FOwner->FComponents.push_back(this);
}

TComponent::~TComponent() {
  // Each owned component removes itself from FComponents as it is freed; freeing from the back
  // makes that removal immediate.
  while (!FComponents.empty()) delete FComponents.back();
  if (FOwner != nullptr) {
    auto& siblings = FOwner->FComponents;
    const auto it = std::find(siblings.rbegin(), siblings.rend(), this);
    if (it != siblings.rend()) siblings.erase(std::next(it).base());
  }
}

void TComponent::SetName(const AnsiString& name) { FName = name; }

TComponent* TComponent::Components(std::int32_t index) const {
  if (index < 0 || index >= ComponentCount()) {
    throw EListError(Format(objmsg::ListIndexError, {index}));
  }
  return FComponents[static_cast<std::size_t>(index)];
}

TComponent* TComponent::FindComponent(std::string_view name) const {
  if (name.empty()) return nullptr;
  const auto it = std::find_if(FComponents.begin(), FComponents.end(),
                               [name](const TComponent* c) { return SameText(c->FName, name); });
  return it == FComponents.end() ? nullptr : *it;
}

}  // namespace arbel
