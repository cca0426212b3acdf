// The menu bar in a whole session: the main loop opens each menu as the pointer slides along the bar.
#include <gtest/gtest.h>

#include "tests/pointer_script.h"
#include "tests/support/harness.h"

namespace {

using support::Moves;

TEST(MenuSession, SlidingAlongTheBarOpensAndClosesEachMenuInTurn) {
  support::TempDir c;
  support::MakeInstallation(c);
  support::RunOptions o;
  o.command = "LUMIROAD.EXE -RUN.BAT\xFF";  // the restart switch: no credits
  const std::pair<int, int> points[] = {{300, 300}, {10, 30}, {40, 30}, {100, 30}, {180, 30}, {300, 300}};
  for (std::size_t i = 0; i < std::size(points); ++i)
    o.script += Moves({points[i]}) + "shot s" + std::to_string(i) + ".png\n" + support::kRest;
  o.script += "key Alt+X\n";
  ASSERT_EQ(support::RunMachine(c, o).status, 0);

  // A title's face just inside its frame: 44 while its menu is open (pressed), 50 otherwise.
  const std::pair<int, int> faces[] = {{2, 22}, {22, 22}, {79, 22}, {160, 22}};
  std::vector<support::Shot> shots;
  for (std::size_t i = 0; i < std::size(points); ++i)
    shots.push_back(support::ReadShot(c.path() / ("s" + std::to_string(i) + ".png")));
  for (std::size_t i = 0; i < shots.size(); ++i)
    for (std::size_t t = 0; t < std::size(faces); ++t) {
      const bool open = i >= 1 && i <= 4 && t == i - 1;
      EXPECT_EQ(shots[i].At(faces[t].first, faces[t].second), open ? 44 : 50)
          << "shot " << i << ", title " << t;
    }
  // Once all have closed, the screen under the columns is as it was before.
  for (int y = 40; y < 270; ++y)
    for (int x = 0; x < 346; ++x) ASSERT_EQ(shots[5].At(x, y), shots[0].At(x, y)) << x << "," << y;
}

}  // namespace
