// Tests of the headless form: its bounds in each window state, the restored rectangle it keeps,
// its window handle, and GetWindowPlacement over the handles.
#include "arbel/rtl/Forms.h"

#include <gtest/gtest.h>

#include <memory>

namespace arbel {
namespace {

// Checks that a form keeps its restored rectangle apart from the bounds it reports in its current
// state. The fixture gives each test a new normal form with known bounds; the tests change its
// state or its bounds and read the result both from the form and through GetWindowPlacement. The
// form speaks of width and height while TRect holds edges, so this type and the expected values
// convert between them. The handle tests follow a handle from the first request until its form is
// destroyed, after which the placement call must fail.
struct Bounds {
  std::int32_t Left, Top, Width, Height;
  friend bool operator==(const Bounds&, const Bounds&) = default;
};

Bounds BoundsOf(const TCustomForm& form) {
  return {form.Left(), form.Top(), form.Width(), form.Height()};
}

class FormsTest : public ::testing::Test {
 protected:
  // A normal form at 10, 20, 300 wide and 200 high.
  FormsTest() {
    // As edges, these bounds are 10, 20, 310 and 220, the rectangle the first test expects in
    // every state.
    form.SetLeft(10);
    form.SetTop(20);
    form.SetWidth(300);
    form.SetHeight(200);
  }

  // Asking for Handle() creates the handle if the form has none yet. The length has to be filled
  // in before the call, because a wrong length makes it fail.
  WINDOWPLACEMENT Placement() {
    WINDOWPLACEMENT placement{};
    placement.length = sizeof placement;
    EXPECT_TRUE(GetWindowPlacement(form.Handle(), &placement));
    return placement;
  }

  TCustomForm form;
};

TEST_F(FormsTest, EachStateReportsItsBoundsAndKeepsTheRestoredRectangle) {
  struct Case {
    TWindowState state;
    Bounds bounds;
    std::uint32_t showCmd;
  };
  const Bounds workArea{ScreenWorkArea.Left, ScreenWorkArea.Top,
                        ScreenWorkArea.Right - ScreenWorkArea.Left,
                        ScreenWorkArea.Bottom - ScreenWorkArea.Top};
  const Bounds icon{MinimizedBounds.Left, MinimizedBounds.Top,
                    MinimizedBounds.Right - MinimizedBounds.Left,
                    MinimizedBounds.Bottom - MinimizedBounds.Top};
  const Case cases[] = {
      {wsNormal, {10, 20, 300, 200}, SW_SHOWNORMAL},
      {wsMaximized, workArea, SW_SHOWMAXIMIZED},
      {wsMinimized, icon, SW_SHOWMINIMIZED},
  };
  // One form goes through the states in turn, so it is minimised straight from maximised, and the
  // restored rectangle has to survive both changes.
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.state));
    form.SetWindowState(c.state);
    EXPECT_EQ(form.WindowState(), c.state);
    EXPECT_EQ(BoundsOf(form), c.bounds);
    EXPECT_EQ(form.RestoredBounds(), (TRect{10, 20, 310, 220}));
    const WINDOWPLACEMENT placement = Placement();
    EXPECT_EQ(placement.showCmd, c.showCmd);
    EXPECT_EQ(placement.rcNormalPosition, (TRect{10, 20, 310, 220}));
  }
}

TEST_F(FormsTest, SettingBoundsWhileMaximisedChangesTheRestoredRectangle) {
  form.SetWindowState(wsMaximized);
  form.SetLeft(1);
  form.SetTop(2);
  form.SetWidth(3);
  form.SetHeight(4);
  EXPECT_EQ(form.Left(), ScreenWorkArea.Left);  // still maximised
  // The setters wrote to the restored rectangle: its right edge is 1 + 3 = 4 and its bottom edge 2
  // + 4 = 6.
  EXPECT_EQ(Placement().rcNormalPosition, (TRect{1, 2, 4, 6}));
  form.SetWindowState(wsNormal);
  EXPECT_EQ(BoundsOf(form), (Bounds{1, 2, 3, 4}));
}

TEST_F(FormsTest, TheHandleIsMadeAtTheFirstRequest) {
  // This check must come before the first Handle() call, which allocates the handle.
  EXPECT_FALSE(form.HandleAllocated());
  const HWND handle = form.Handle();
  EXPECT_NE(handle, HWND{0});
  EXPECT_TRUE(form.HandleAllocated());
  EXPECT_EQ(form.Handle(), handle);
  TCustomForm other;
  EXPECT_NE(other.Handle(), handle);
}

TEST_F(FormsTest, PlacementFailsForUnknownHandlesAndWrongLengths) {
  WINDOWPLACEMENT untouched{};
  // These marker values make a write by a failing call visible.
  untouched.showCmd = 77;
  untouched.rcNormalPosition = TRect{-1, -2, -3, -4};
  struct Case {
    const char* what;
    HWND handle;
    std::uint32_t length;
  };
  HWND freed = 0;
  {
    TCustomForm gone;
    freed = gone.Handle();
  }
  // The fixture's own handle is first made while this table is filled, after gone was destroyed.
  // The freed row thus relies on the old number not being given out again.
  const Case cases[] = {
      {"no handle", 0, sizeof(WINDOWPLACEMENT)},
      {"freed form", freed, sizeof(WINDOWPLACEMENT)},
      {"never made", form.Handle() + 1000, sizeof(WINDOWPLACEMENT)},
      {"length 0", form.Handle(), 0},
      {"length 40", form.Handle(), 40},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WINDOWPLACEMENT placement = untouched;
    placement.length = c.length;
    EXPECT_FALSE(GetWindowPlacement(c.handle, &placement));
    EXPECT_EQ(placement.rcNormalPosition, untouched.rcNormalPosition);
    EXPECT_EQ(placement.showCmd, untouched.showCmd);
  }
  // The handle is valid here, so the null pointer alone causes the failure.
  EXPECT_FALSE(GetWindowPlacement(form.Handle(), nullptr));
}

TEST_F(FormsTest, FormsHaveClassRecordsAndOwners) {
  EXPECT_EQ(form.ClassName(), "TCustomForm");
  EXPECT_TRUE(form.InheritsFrom(TComponent::StaticClassInfo()));
  auto owner = std::make_unique<TComponent>();
  // The owner frees this form, so the test must not delete it.
  auto* owned = new TForm(owner.get());
  owned->SetName("Main");
  EXPECT_EQ(owned->ClassName(), "TForm");
  EXPECT_TRUE(owned->InheritsFrom(TCustomForm::StaticClassInfo()));
  // Component names are matched without regard to case.
  EXPECT_EQ(owner->FindComponent("main"), owned);
  // The handle is saved first because owned dangles once the owner is gone.
  const HWND handle = owned->Handle();
  owner.reset();  // frees the owned form and its handle
  WINDOWPLACEMENT placement{};
  placement.length = sizeof placement;
  EXPECT_FALSE(GetWindowPlacement(handle, &placement));
}

}  // namespace
}  // namespace arbel
