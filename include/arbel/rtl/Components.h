// Components: persistent objects with a name that own other components.
#pragma once

#include "arbel/rtl/Config.h"

#include <cstdint>
#include <vector>

#include "arbel/rtl/Classes.h"

namespace arbel {

// A named object with an owner. A component owns the components made with it as their owner,
// keeps them in the order they were made, and frees them when it is freed.
class ARBEL_RTL_API TComponent : public TPersistent {
  ARBEL_CLASS_INFO()
 public:
  explicit TComponent(TComponent* owner = nullptr);
  ~TComponent() override;
  TComponent(const TComponent&) = delete;
  TComponent& operator=(const TComponent&) = delete;

  const AnsiString& Name() const { return FName; }
  virtual void SetName(const AnsiString& name);
  TComponent* Owner() const { return FOwner; }
  std::int32_t ComponentCount() const { return static_cast<std::int32_t>(FComponents.size()); }
  // The owned component at index; EListError when the index is out of bounds.
  TComponent* Components(std::int32_t index) const;
  // The owned component of that name (ignoring ASCII case), or none.
  TComponent* FindComponent(std::string_view name) const;

 private:
  AnsiString FName;
  TComponent* FOwner = nullptr;
  std::vector<TComponent*> FComponents;  // owned; freed in reverse order by the destructor
};

}  // namespace arbel
