// TCustomForm: a headless form that keeps its restored rectangle and window state, and
// GetWindowPlacement over the forms' window handles.
//
// Handles are numbers handed out by a process-wide table from handle to form; a form enters the
// table when its handle is first asked for and leaves it when the form is freed, so
// GetWindowPlacement never reaches a freed form. The table is made at its first use and guarded
// by a mutex because forms may live on several threads.
#include "arbel/rtl/Forms.h"

#include <algorithm>
#include <limits>
#include <mutex>
#include <unordered_map>

namespace arbel {

namespace {

class THandleTable {
 public:
  HWND Register(TCustomForm* form) {
    std::lock_guard lock(FMutex);
    const HWND handle = ++FLastHandle;
    FForms.emplace(handle, form);
    return handle;
  }
  void Unregister(HWND handle) noexcept {
    std::lock_guard lock(FMutex);
    FForms.erase(handle);
  }
  // Runs action on the form of the handle under the lock; false when there is none.
  template <class Action>
  bool WithForm(HWND handle, Action action) {
    std::lock_guard lock(FMutex);
    const auto it = FForms.find(handle);
    if (it == FForms.end()) return false;
    action(*it->second);
    return true;
  }

 private:
  std::mutex FMutex;
  HWND FLastHandle = 0;
  std::unordered_map<HWND, TCustomForm*> FForms;
};

THandleTable& Handles() {
  static THandleTable table;
  return table;
}

std::uint32_t ShowCommand(TWindowState state) {
  switch (state) {
    case wsMinimized:
      return SW_SHOWMINIMIZED;
    case wsMaximized:
      return SW_SHOWMAXIMIZED;
    case wsNormal:
      break;
  }
  return SW_SHOWNORMAL;
}

}  // namespace

ARBEL_DEFINE_CLASS_INFO(TCustomForm, TComponent)
ARBEL_DEFINE_CLASS_INFO(TForm, TCustomForm)

TCustomForm::TCustomForm(TComponent* owner) : TComponent(owner) {}

TCustomForm::~TCustomForm() {
  if (FHandle != 0) Handles().Unregister(FHandle);
}

TForm::~TForm() = default;

std::int32_t TCustomForm::Left() const noexcept { return CurrentBounds().Left; }
std::int32_t TCustomForm::Top() const noexcept { return CurrentBounds().Top; }
std::int32_t TCustomForm::Width() const noexcept { return CurrentBounds().Width; }
std::int32_t TCustomForm::Height() const noexcept { return CurrentBounds().Height; }

TCustomForm::TBounds TCustomForm::CurrentBounds() const noexcept {
  const auto bounds = [](const TRect& r) {
    return TBounds{r.Left, r.Top, r.Right - r.Left, r.Bottom - r.Top};
  };
  switch (FWindowState) {
    case wsMaximized:
      return bounds(ScreenWorkArea);
    case wsMinimized:
      return bounds(MinimizedBounds);
    case wsNormal:
      break;
  }
  return FRestored;
}

// Computed in 64 bits: a form far out with a large size has a right edge beyond 32 bits, which
// is clipped rather than left to overflow.
TRect TCustomForm::RestoredBounds() const noexcept {
  const auto clip = [](std::int64_t v) {
    using Limits = std::numeric_limits<std::int32_t>;
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(v, Limits::min(), Limits::max()));
  };
  const TBounds& r = FRestored;
  return TRect{r.Left, r.Top, clip(std::int64_t{r.Left} + r.Width),
               clip(std::int64_t{r.Top} + r.Height)};
}

void TCustomForm::SetLeft(std::int32_t value) { FRestored.Left = value; }
void TCustomForm::SetTop(std::int32_t value) { FRestored.Top = value; }
void TCustomForm::SetWidth(std::int32_t value) { FRestored.Width = value; }
void TCustomForm::SetHeight(std::int32_t value) { FRestored.Height = value; }
void TCustomForm::SetWindowState(TWindowState value) { FWindowState = value; }

HWND TCustomForm::Handle() {
  if (FHandle == 0) FHandle = Handles().Register(this);
  return FHandle;
}

bool GetWindowPlacement(HWND handle, WINDOWPLACEMENT* placement) {
  if (placement == nullptr || placement->length != sizeof(WINDOWPLACEMENT)) return false;
  return Handles().WithForm(handle, [placement](const TCustomForm& form) {
    placement->flags = 0;
    placement->showCmd = ShowCommand(form.WindowState());
    placement->ptMinPosition = TPoint{MinimizedBounds.Left, MinimizedBounds.Top};
    placement->ptMaxPosition = TPoint{ScreenWorkArea.Left, ScreenWorkArea.Top};
    placement->rcNormalPosition = form.RestoredBounds();
  });
}

}  // namespace arbel
