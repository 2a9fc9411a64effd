// TInterfacedObject: the atomic reference count behind IInterface.
//
// The last Release runs BeforeDestruction and deletes the object; the object is freed even when
// BeforeDestruction throws, and the exception then goes on to the code that released it.
#include "arbel/rtl/Interfaces.h"

#include <exception>

namespace arbel {

ARBEL_DEFINE_CLASS_INFO(TInterfacedObject, TObject)

TInterfacedObject::~TInterfacedObject() = default;

HRESULT TInterfacedObject::QueryInterface(const TGUID& iid, void** obj) {
  if (obj == nullptr) return E_NOINTERFACE;
  if (iid == IID_IInterface) {
    *obj = static_cast<IInterface*>(this);
    AddRef();
    return S_OK;
  }
  *obj = nullptr;
  return E_NOINTERFACE;
}

std::int32_t TInterfacedObject::AddRef() {
  return FRefCount.fetch_add(1, std::memory_order_relaxed) + 1;
}

std::int32_t TInterfacedObject::Release() {
  // acq_rel: the thread that frees the object sees every write made under other references.
  const std::int32_t count = FRefCount.fetch_sub(1, std::memory_order_acq_rel) - 1;
  if (count != 0) return count;
  std::exception_ptr error;
  try {
    BeforeDestruction();
  } catch (...) {
    error = std::current_exception();
  }
  delete this;
  if (error) std::rethrow_exception(error);
  return 0;
}

void TInterfacedObject::BeforeDestruction() {}

}  // namespace arbel
