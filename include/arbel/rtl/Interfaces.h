// Reference-counted interfaces: GUIDs, the base interface IInterface, the reference-counted base
// object TInterfacedObject, and the smart pointer TInterfacePtr through which hosts hold them.
#pragma once

#include "arbel/rtl/Config.h"

#include <atomic>
#include <cstdint>
#include <exception>
#include <utility>

#include "arbel/rtl/TypInfo.h"

namespace arbel {

struct TGUID {
  std::uint32_t D1 = 0;
  std::uint16_t D2 = 0;
  std::uint16_t D3 = 0;
  std::uint8_t D4[8] = {};
  friend constexpr bool operator==(const TGUID&, const TGUID&) = default;
};

using HRESULT = std::int32_t;
constexpr HRESULT S_OK = 0;
constexpr HRESULT E_NOINTERFACE = static_cast<HRESULT>(0x80004002u);

// {00000000-0000-0000-C000-000000000046}
constexpr TGUID IID_IInterface{
    0x00000000, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

// The base interface: its three functions are the first three slots of every interface's vtable.
// Objects are freed by Release, never by delete.
class IInterface {
 public:
  // For a known interface GUID: stores a counted reference in *obj and returns S_OK; otherwise
  // stores nullptr and returns E_NOINTERFACE.
  virtual HRESULT QueryInterface(const TGUID& iid, void** obj) = 0;
  virtual std::int32_t AddRef() = 0;
  // Frees the object when the count reaches 0. May throw what the object's BeforeDestruction
  // throws; the object is freed all the same.
  virtual std::int32_t Release() = 0;

 protected:
  ~IInterface() = default;
};

// A reference-counted object. The count is atomic and starts at 0; the first counted reference
// brings it to 1. When Release brings it back to 0, BeforeDestruction runs (it may throw) and the
// object is deleted; an exception of BeforeDestruction then reaches the releasing code.
class ARBEL_RTL_API TInterfacedObject : public TObject, public IInterface {
  ARBEL_CLASS_INFO()
 public:
  TInterfacedObject() = default;
  TInterfacedObject(const TInterfacedObject&) = delete;
  TInterfacedObject& operator=(const TInterfacedObject&) = delete;

  HRESULT QueryInterface(const TGUID& iid, void** obj) override;
  std::int32_t AddRef() override;
  std::int32_t Release() override;
  std::int32_t RefCount() const noexcept { return FRefCount.load(); }

 protected:
  ~TInterfacedObject() override;
  // Runs once, before the object is deleted by the last Release.
  virtual void BeforeDestruction();

 private:
  std::atomic<std::int32_t> FRefCount{0};
};

// Holds one counted reference: copying adds a reference, destruction and assignment release.
// The destructor may throw what the last Release throws; while another exception is already
// unwinding the stack it swallows that error instead of terminating.
template <class I>
class TInterfacePtr {
 public:
  TInterfacePtr() noexcept = default;
  TInterfacePtr(std::nullptr_t) noexcept {}
  // Takes a new reference to p.
  explicit TInterfacePtr(I* p) : FPtr(p) {
    if (FPtr) FPtr->AddRef();
  }
  // Takes over a reference the caller already holds.
  static TInterfacePtr Adopt(I* p) noexcept {
    TInterfacePtr result;
    result.FPtr = p;
    return result;
  }
  TInterfacePtr(const TInterfacePtr& other) : FPtr(other.FPtr) {
    if (FPtr) FPtr->AddRef();
  }
  TInterfacePtr(TInterfacePtr&& other) noexcept : FPtr(std::exchange(other.FPtr, nullptr)) {}
  TInterfacePtr& operator=(const TInterfacePtr& other) {
    if (this != &other) TInterfacePtr(other).Swap(*this);
    return *this;
  }
  // Not noexcept: releasing the old reference may be the last release, whose flush raises on
  // purpose. The move constructor is noexcept, so containers still move their pointers.
  // NOLINTNEXTLINE(performance-noexcept-move-constructor)
  TInterfacePtr& operator=(TInterfacePtr&& other) {
    if (this != &other) {
      I* old = std::exchange(FPtr, std::exchange(other.FPtr, nullptr));
      if (old) old->Release();
    }
    return *this;
  }
  ~TInterfacePtr() noexcept(false) { ReleaseHeld(); }

  // Releases the held reference now; its error reaches the caller.
  void Reset() { ReleaseHeld(); }
  // Gives up the held reference without releasing it.
  I* Detach() noexcept { return std::exchange(FPtr, nullptr); }
  void Swap(TInterfacePtr& other) noexcept { std::swap(FPtr, other.FPtr); }

  I* Get() const noexcept { return FPtr; }
  I* operator->() const noexcept { return FPtr; }
  I& operator*() const noexcept { return *FPtr; }
  explicit operator bool() const noexcept { return FPtr != nullptr; }

 private:
  void ReleaseHeld() {
    I* p = std::exchange(FPtr, nullptr);
    if (!p) return;
    if (std::uncaught_exceptions() > 0) {
      try {
        p->Release();
      } catch (...) {
        // Another exception is unwinding the stack; this one cannot be raised as well.
      }
    } else {
      p->Release();
    }
  }
  I* FPtr = nullptr;
};

}  // namespace arbel
