// A click on a button the pointer already rests on: the button's hover ends at the press, and the
// press must still be down when the loop's next call of the button looks, however the press falls
// against the second and however short it is. Here on "Start!", which then hands RUN.BAT to DOS.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/support/harness.h"

namespace {

namespace fs = std::filesystem;

TEST(RestingClick, StartsTheEntryWhereverThePressFalls) {
  const fs::path demo = fs::path(LUMIROAD_SOURCE_DIR) / "demo";
  for (int offsetMs : {0, 300, 650, 990}) {
    for (int pressMs : {20, 100, 400}) {
      SCOPED_TRACE("press of " + std::to_string(pressMs) + " ms at " + std::to_string(offsetMs) + " ms");
      support::TempDir c, d;
      fs::copy(demo / "C", c.path(), fs::copy_options::recursive);
      fs::copy(demo / "D", d.path(), fs::copy_options::recursive);
      support::RunOptions options;
      options.extraDrives.push_back({'D', d.path(), true});
      options.clockMs = 12 * 3600 * 1000 + offsetMs;
      options.script = "wait 500\nkey Enter\nwait 500\nmove 20 470\nwait 1500\ndown\nwait " +
                       std::to_string(pressMs) + "\nup\nwait 500\n";
      support::RunResult r = support::RunMachine(c, options);
      EXPECT_NE(r.console.find("RUN.BAT"), std::string::npos) << "the click was lost";
    }
  }
}

}  // namespace
