// A DOS session that ends within three seconds of its start (a program that prints its error and ends at
// once) leaves its last screen on the machine's text screen, held until a key or ten seconds pass, before
// the launcher takes the screen again; a longer one is not held. And the window DOSBox opens in: the
// launcher window's size, through an output that scales, where the user's configuration sets neither.
#include <gtest/gtest.h>

#include "machine/dosbox_session.h"
#include "machine/host_process.h"
#include "tests/machine/machine_run.h"
#include "tests/support/harness.h"

namespace {

using support::LaunchInTurn;
using support::MachineRun;

const std::string kError = "FEHLER: Nicht genug konventioneller Speicher";
const std::string kHold = "Eine beliebige Taste drücken . . .";  // the console and shots are UTF-8

TEST(ShortSession, AnErrorThatFlashesByStaysUntilAKeyAndALongerSessionIsNotHeld) {
  if (!machine::FindInPath("dosbox")) GTEST_SKIP() << "DOSBox is not installed";
  struct Case {
    const char* line;
    bool held;
  } cases[] = {{"NOMEM", true}, {"NOMEM 5", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    MachineRun run;
    run.c.Write("NOMEM.COM", support::DosProgram("NOMEM"));
    LaunchInTurn(run, {{"Speicher", {c.line}}});
    run.Run("wait 2000\ntextshot screen.txt\nwait 4000\nkey Space\nwait 100000\n");
    const std::string out = run.console.str();
    ASSERT_EQ(run.startMs.size(), 2u) << out;
    EXPECT_NE(out.find(kError), std::string::npos) << out;
    if (c.held) {
      // The shot is taken during the hold: DOSBox's last screen and the prompt line, on the text screen.
      const std::string screen = run.c.Read("screen.txt");
      const std::size_t error = screen.find(kError);
      EXPECT_NE(error, std::string::npos) << screen;
      EXPECT_NE(screen.find(kHold, error), std::string::npos) << screen;
      // Only the key ended it: the launcher came back after the 6 s of the script, not at once.
      EXPECT_GE(run.startMs[1] - run.startMs[0], 6000) << out;
      EXPECT_LT(run.startMs[1] - run.startMs[0], 10000) << out;
    } else {
      EXPECT_EQ(out.find(kHold), std::string::npos) << out;
    }
  }
}

TEST(ShortSession, DosBoxsWindowTakesTheLaunchersSizeWhereTheUsersConfigurationLeavesIt) {
  // DOSBox writes every key with its default into the configuration it makes: those are not the user's.
  const std::string made = "[sdl]\nfullscreen=false\nwindowresolution=original\noutput=surface\n";
  EXPECT_FALSE(machine::ConfigSetsOwnValue(made, "sdl", "windowresolution", "original"));
  EXPECT_FALSE(machine::ConfigSetsOwnValue(made, "sdl", "output", "surface"));
  EXPECT_TRUE(machine::ConfigSetsOwnValue("[SDL]\n Output = OpenGL\n", "sdl", "output", "surface"));
  EXPECT_FALSE(machine::ConfigSetsOwnValue("[render]\noutput=opengl\n", "sdl", "output", "surface"));
  EXPECT_FALSE(
      machine::ConfigSetsOwnValue("[sdl]\noutput=opengl\noutput=surface\n", "sdl", "output", "surface"));

  struct Case {
    const char* what;
    bool headless, userWindowSize, userOutput;
    const char* sdl;  // what our [sdl] section says before [dos] or [autoexec]
  } cases[] = {
      {"ours", false, false, false, "fullscreen=false\nwindowresolution=1280x960\noutput=overlay\n"},
      {"the user's size", false, true, false, "fullscreen=false\noutput=overlay\n"},
      {"the user's output", false, false, true, "fullscreen=false\nwindowresolution=1280x960\n"},
      {"headless", true, false, false, "fullscreen=false\n"},
  };
  for (const Case& c : cases) {
    machine::SessionPlan plan;
    plan.place = pc::ChildPlace{100, 50, 1280, 960};
    plan.headless = c.headless;
    plan.userWindowSize = c.userWindowSize;
    plan.userOutput = c.userOutput;
    const std::string config = machine::SessionConfig(plan);
    EXPECT_EQ(config.substr(0, config.find('[', 1)), std::string("[sdl]\n") + c.sdl) << c.what;
  }
}

}  // namespace
