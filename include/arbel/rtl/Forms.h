// Forms: TCustomForm, a component with a position, a size, a window state and a window handle,
// and GetWindowPlacement, which reports the rectangle a form returns to when it is restored.
//
// The form is headless: it keeps its bounds itself and draws nothing. While it is maximised it
// reports the bounds of the screen's work area, while it is minimised those of its icon, and in
// both states it remembers its restored (normal) rectangle; setting Left, Top, Width or Height
// then changes that remembered rectangle. A host that drives a real window derives from
// TCustomForm and overrides the virtual setters, calling the inherited setter to keep the form's
// own record in step; an override may throw.
#pragma once

#include "arbel/rtl/Config.h"

#include <cstdint>

#include "arbel/rtl/Components.h"
#include "arbel/rtl/Types.h"

namespace arbel {

enum TWindowState : std::uint8_t { wsNormal = 0, wsMinimized = 1, wsMaximized = 2 };

// A window handle; 0 is no window.
using HWND = std::uintptr_t;

// The headless screen: the work area that a maximised form fills.
inline constexpr TRect ScreenWorkArea{0, 0, 1920, 1080};
// Where a minimised form stands and its size.
inline constexpr TRect MinimizedBounds{-32000, -32000, -32000 + 160, -32000 + 28};

// The show commands of WINDOWPLACEMENT.showCmd.
inline constexpr std::uint32_t SW_SHOWNORMAL = 1;
inline constexpr std::uint32_t SW_SHOWMINIMIZED = 2;
inline constexpr std::uint32_t SW_SHOWMAXIMIZED = 3;

// The placement of a window: 44 bytes, length first.
struct WINDOWPLACEMENT {
  std::uint32_t length = 0;  // must be sizeof(WINDOWPLACEMENT) when it is handed in
  std::uint32_t flags = 0;
  std::uint32_t showCmd = 0;
  TPoint ptMinPosition;
  TPoint ptMaxPosition;
  TRect rcNormalPosition;  // the restored rectangle
};
static_assert(sizeof(WINDOWPLACEMENT) == 44, "WINDOWPLACEMENT is 44 bytes long");

class ARBEL_RTL_API TCustomForm : public TComponent {
  ARBEL_CLASS_INFO()
 public:
  // A normal form at 0, 0, 320 wide and 240 high, without a window handle yet.
  explicit TCustomForm(TComponent* owner = nullptr);
  // Gives up the window handle, if one was made.
  ~TCustomForm() override;

  // The current bounds: the restored rectangle while normal, the work area while maximised, the
  // icon's rectangle while minimised.
  std::int32_t Left() const noexcept;
  std::int32_t Top() const noexcept;
  std::int32_t Width() const noexcept;
  std::int32_t Height() const noexcept;
  TWindowState WindowState() const noexcept { return FWindowState; }
  // The rectangle (left, top, right, bottom) the form has while normal and returns to when it
  // is restored.
  TRect RestoredBounds() const noexcept;

  // While the form is normal these move or size it; otherwise they change the restored
  // rectangle only.
  virtual void SetLeft(std::int32_t value);
  virtual void SetTop(std::int32_t value);
  virtual void SetWidth(std::int32_t value);
  virtual void SetHeight(std::int32_t value);
  virtual void SetWindowState(TWindowState value);

  bool HandleAllocated() const noexcept { return FHandle != 0; }
  // The form's window handle, made at the first request; never 0.
  HWND Handle();

 private:
  struct TBounds {
    std::int32_t Left;
    std::int32_t Top;
    std::int32_t Width;
    std::int32_t Height;
  };
  TBounds CurrentBounds() const noexcept;

  TBounds FRestored{0, 0, 320, 240};
  TWindowState FWindowState = wsNormal;
  HWND FHandle = 0;
};

// A form class for hosts to derive their windows from.
class ARBEL_RTL_API TForm : public TCustomForm {
  ARBEL_CLASS_INFO()
 public:
  using TCustomForm::TCustomForm;
  ~TForm() override;
};

// Fills the placement of the form that owns the handle: the show command of its window state,
// the minimised and maximised positions, and its restored rectangle in rcNormalPosition.
// False, leaving the structure as it was, when the handle belongs to no living form, when
// placement is null, or when its length field is not sizeof(WINDOWPLACEMENT).
ARBEL_RTL_API bool GetWindowPlacement(HWND handle, WINDOWPLACEMENT* placement);

}  // namespace arbel
