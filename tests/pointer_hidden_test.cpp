// PointerHidden: the scoped hide puts the driver's show counter back at its scope's end, and leaves the
// pointer hidden when an exception unwinds through the scope.
#include <gtest/gtest.h>

#include <stdexcept>

#include "graphics/mouse_call.h"
#include "platform/pc.h"
#include "state/launcher.h"
#include "tests/support/harness.h"

namespace {

using lumiroad::PointerHidden;
using support::LauncherFixture;

// The pointer shown: the counter at 0.
void ShowPointer(LauncherFixture& f) {
  f.pc->mouse.Reset();
  f.pc->mouse.Show();
  ASSERT_TRUE(f.pc->mouse.Visible());
}

TEST(PointerHidden, HidesInItsScopeAndShowsAtTheEnd) {
  LauncherFixture f;
  ShowPointer(f);
  {
    PointerHidden outer(f.l());
    EXPECT_FALSE(f.pc->mouse.Visible());
    {
      PointerHidden inner(f.l());
      EXPECT_FALSE(f.pc->mouse.Visible());
    }
    EXPECT_FALSE(f.pc->mouse.Visible());  // the inner show only undid the inner hide
  }
  EXPECT_TRUE(f.pc->mouse.Visible());
  f.pc->mouse.Hide();  // one hide takes it out again: the counter is back at 0, not above
  EXPECT_FALSE(f.pc->mouse.Visible());
}

// Opens a scope of its own in its destructor, that is while the stack unwinds.
struct DrawsWhileUnwinding {
  LauncherFixture& f;
  ~DrawsWhileUnwinding() {
    { PointerHidden hidden(f.l()); }
    EXPECT_TRUE(f.pc->mouse.Visible());
  }
};

TEST(PointerHidden, StaysHiddenWhenAnExceptionUnwindsThroughIt) {
  LauncherFixture f;
  ShowPointer(f);
  EXPECT_THROW(
      {
        PointerHidden hidden(f.l());
        throw std::runtime_error("end");
      },
      std::runtime_error);
  EXPECT_FALSE(f.pc->mouse.Visible());

  // A scope begun during the unwinding ends normally for itself and shows again.
  f.pc->mouse.Show();
  ASSERT_TRUE(f.pc->mouse.Visible());
  EXPECT_THROW(
      {
        DrawsWhileUnwinding d{f};
        throw std::runtime_error("end");
      },
      std::runtime_error);
}

}  // namespace
