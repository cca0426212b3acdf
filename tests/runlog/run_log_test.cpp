// The run log: completing a pending run record into INSPECT.LOG, and the inspector's pages.
#include "runlog/run_log.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "tests/support/harness.h"

namespace {

using lumiroad::LogPage;
using support::LauncherFixture;

// The name has 27 characters and the padding 29, so the page number that the tests append starts
// at the 57th character.
const std::string kTitle = "Lumiroad Log-Inspector 10.2" + std::string(29, ' ');

// Both ends are included: Lines(1, 9) gives nine lines, each ended by CR LF.
std::string Lines(int from, int to) {
  std::string s;
  for (int i = from; i <= to; ++i) s += "Zeile " + std::to_string(i) + "\r\n";
  return s;
}

TEST(ReadLogPages, FourLinesToAPageAndARestAsOneMore) {
  LauncherFixture f;
  f.drive.Write("INSPECT.LOG", Lines(1, 9));
  auto pages = lumiroad::ReadLogPages(f.l());
  ASSERT_TRUE(pages);
  ASSERT_EQ(pages->size(), 3u);
  EXPECT_EQ((*pages)[0].title, kTitle + "1/3");
  EXPECT_EQ((*pages)[0].text1, "Zeile 1\rZeile 2");
  EXPECT_EQ((*pages)[0].text2, "Zeile 3\rZeile 4");
  EXPECT_EQ((*pages)[2].title, kTitle + "3/3");
  // Nine lines split 4 + 4 + 1, so this page holds one. The missing three read as empty, but the
  // \r that joins the two lines of each text stays.
  EXPECT_EQ((*pages)[2].text1, "Zeile 9\r");
  EXPECT_EQ((*pages)[2].text2, "\r");

  // Eight lines fill two pages exactly, and no empty third one follows.
  f.drive.Write("INSPECT.LOG", Lines(1, 8));
  EXPECT_EQ(lumiroad::ReadLogPages(f.l())->size(), 2u);
}

TEST(ReadLogPages, AnEmptyLogIsOnePageAndLongLinesAreCut) {
  LauncherFixture f;
  f.drive.Write("INSPECT.LOG", "");
  auto pages = lumiroad::ReadLogPages(f.l());
  ASSERT_TRUE(pages);
  ASSERT_EQ(pages->size(), 1u);
  EXPECT_EQ((*pages)[0].title, kTitle + "1/1");
  EXPECT_EQ((*pages)[0].text1, "\r");

  // 65 of the 70 characters are kept. The \r after them is the joint to an empty second line, not
  // the file's line end.
  f.drive.Write("INSPECT.LOG", std::string(70, 'x') + "\r\n");
  EXPECT_EQ(lumiroad::ReadLogPages(f.l())->front().text1, std::string(65, 'x') + "\r");

  // A missing log gives no pages at all, unlike the empty one above, which gives a blank page.
  std::filesystem::remove(f.drive.path() / "INSPECT.LOG");
  EXPECT_FALSE(lumiroad::ReadLogPages(f.l()));
}

// The launch at 09:05:03 and a restart whose clock shows 09:40:00.
struct LogRunFixture : LauncherFixture {
  LogRunFixture() : LauncherFixture("wait 600000\n") {
    // The record holds only the name and the start, so the end time in the log line has to come
    // from this clock.
    l().clock = {9, 40, 0};
    drive.Write("INSPECT.TMP", "Demo\r\n09:05:03\r\n");
  }
};

TEST(LogRun, AppendsTheRunAndTakesTheRecordAway) {
  LogRunFixture f;
  // The literals break after \xAF because a hex escape takes in every hex digit that follows, and
  // the "A" of "Alt" or the "De" of "Demo" would join it.
  f.drive.Write("INSPECT.LOG",
                "\xAF"
                "Alt\xAE von 08:00:00 bis 08:10:00\r\n");
  f.Run([&] { lumiroad::LogRun(f.l()); });
  EXPECT_EQ(f.drive.Read("INSPECT.LOG"),
            "\xAF"
            "Alt\xAE von 08:00:00 bis 08:10:00\r\n"
            "\xAF"
            "Demo\xAE von 09:05:03 bis 09:40:00\r\n");
  EXPECT_FALSE(f.drive.Exists("INSPECT.TMP"));
}

TEST(LogRun, WithoutALogTheRunIsLostAndNoLogIsMade) {
  LogRunFixture f;
  f.Run([&] { lumiroad::LogRun(f.l()); });
  EXPECT_FALSE(f.drive.Exists("INSPECT.LOG"));
  EXPECT_FALSE(f.drive.Exists("INSPECT.TMP"));
}

TEST(LogRun, ARecordThatCannotBeErasedStaysAndIsNotLogged) {
  LogRunFixture f;
  // With a log present, its staying empty shows that the record was held back, not that there was
  // nothing to append to.
  f.drive.Write("INSPECT.LOG", "");
  ::chmod((f.drive.path() / "INSPECT.TMP").c_str(), 0444);
  f.Run([&] { lumiroad::LogRun(f.l()); });
  EXPECT_TRUE(f.drive.Exists("INSPECT.TMP"));
  EXPECT_EQ(f.drive.Read("INSPECT.LOG"), "");
}

// The machine says that nothing of the launch ran (it refused it, or could not start it): the record
// goes, unlogged, no page is shown, and the next launch is logged again.
TEST(LogRun, ALaunchThatStartedNothingIsDroppedUnlogged) {
  LogRunFixture f;
  f.drive.Write("INSPECT.LOG", "x\r\n");
  f.l().pc.launchStartedNothing = true;
  f.Run([&] { lumiroad::LogRun(f.l()); });
  EXPECT_EQ(f.drive.Read("INSPECT.LOG"), "x\r\n");
  EXPECT_FALSE(f.drive.Exists("INSPECT.TMP"));
  // LogRun clears the flag itself; left set, it would make the next launch's record go unlogged
  // too.
  EXPECT_FALSE(f.l().pc.launchStartedNothing);
  EXPECT_EQ(f.console.str(), "") << "no page is shown";
}

TEST(LogRun, NoPendingRecordDoesNothing) {
  LauncherFixture f;
  f.drive.Write("INSPECT.LOG", "x\r\n");
  // True means that LogRun returned by itself and did not outlast the script waiting for input.
  EXPECT_TRUE(f.Run([&] { lumiroad::LogRun(f.l()); }));
  EXPECT_EQ(f.drive.Read("INSPECT.LOG"), "x\r\n");
  EXPECT_EQ(f.console.str(), "") << "no page is shown";
}

}  // namespace
