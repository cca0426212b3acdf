#include "platform/poll_pacing.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace pc {
namespace {

// A poll sequence: '.' an idle poll, 'd' a poll after a drawing, 'i' a poll with input, 'w' the end of a
// sleep. The result has one character per poll: 'z' where the poll sleeps, '-' where it returns at once
// ('w' is copied).
std::string Paced(const std::string& sequence) {
  PollPacing pacing;
  std::string result;
  for (char c : sequence) {
    if (c == 'w') {
      pacing.Woke();
      result += 'w';
      continue;
    }
    result += pacing.Poll(c != '.') ? 'z' : '-';
  }
  return result;
}

std::string Idle(int n) { return std::string(static_cast<std::size_t>(n), '.'); }
std::string Returns(int n) { return std::string(static_cast<std::size_t>(n), '-'); }

TEST(PollPacingTest, SequencesOfPolls) {
  struct Row {
    const char* what;
    std::string sequence, expected;
  };
  const std::vector<Row> rows = {
      {"the 32nd idle poll sleeps, and so does every one after it until something happens", Idle(34),
       Returns(31) + "zzz"},
      {"a drawing starts the run again", Idle(20) + "d" + Idle(32), Returns(21) + Returns(31) + "z"},
      {"input starts the run again", Idle(31) + "i" + Idle(32), Returns(32) + Returns(31) + "z"},
      // The main loop polls the mouse, reads the clock, polls the keyboard. After a redraw of the clock the
      // 32nd idle poll is a keyboard poll; when its sleep ends at the next second, the mouse poll that
      // follows must return so that the clock is read: a second sleep here drew only every other second.
      {"after a wake-up the polls run again", "d" + Idle(32) + "w" + Idle(32),
       "-" + Returns(31) + "zw" + Returns(31) + "z"},
      {"a wake-up by input also starts a run", Idle(32) + "wi" + Idle(32),
       Returns(31) + "zw-" + Returns(31) + "z"},
  };
  for (const Row& row : rows) EXPECT_EQ(Paced(row.sequence), row.expected) << row.what;
}

// A sequence of polls ('p') and button events offered to the program ('b'). The result has '-' for a
// poll, 'D' for a button event delivered and 'h' for one held back.
std::string ButtonsPaced(const std::string& sequence) {
  ButtonPacing buttons;
  std::string result;
  for (char c : sequence) {
    if (c == 'p') {
      buttons.Poll();
      result += '-';
    } else if (buttons.MayDeliver()) {
      buttons.Delivered();
      result += 'D';
    } else {
      result += 'h';
    }
  }
  return result;
}

TEST(ButtonPacingTest, SequencesOfPollsAndButtons) {
  struct Row {
    const char* what;
    std::string sequence, expected;
  };
  const std::string p31(31, 'p'), d31(31, '-');
  const std::vector<Row> rows = {
      {"the first button event goes through at once", "b", "D"},
      {"one button event per poll", "bb", "Dh"},
      {"a state lasts 32 polls: the event after 31 waits, after 32 it goes", "b" + p31 + "bpb",
       "D" + d31 + "h-D"},
      {"a long idle run does not save up states", "b" + std::string(100, 'p') + "bb",
       "D" + std::string(100, '-') + "Dh"},
  };
  for (const Row& row : rows) EXPECT_EQ(ButtonsPaced(row.sequence), row.expected) << row.what;
}

TEST(PollPacingTest, SleepsUntilJustAfterTheSecondOrUntilTheFrame) {
  struct Row {
    std::int64_t now;
    std::optional<std::int64_t> present;
    int expected;
  };
  const std::vector<Row> rows = {
      {43'200'250, std::nullopt, 751},
      {43'200'999, std::nullopt, 2},
      {43'201'000, std::nullopt, 1001},
      {43'200'250, 10, 10},
      {43'200'250, 0, 0},
      {43'200'250, -5, 0},
      {43'200'990, 500, 11},
  };
  for (const Row& row : rows)
    EXPECT_EQ(PollPacing::SleepMs(row.now, row.present), row.expected)
        << row.now << " " << row.present.value_or(-1);
}

// The main loop of an idle launcher against the pacing on a simulated clock: each pass polls the mouse,
// redraws the clock when the second has changed, and polls the keyboard; a poll costs 20 µs, a sleep
// lasts what SleepMs says. Every second must be drawn within its first few milliseconds, with one sleep
// a second.
TEST(PollPacingTest, AnIdleMainLoopDrawsEverySecondAndSleepsOnceASecond) {
  PollPacing pacing;
  std::int64_t nowUs = 43'200'000'000 + 400'000;  // 12:00:00.4
  std::int64_t shownSecond = nowUs / 1'000'000;
  bool drawn = false;
  int sleeps = 0;
  std::vector<std::int64_t> drawnAtUs;
  auto poll = [&] {
    nowUs += 20;
    bool active = drawn;
    drawn = false;
    if (pacing.Poll(active)) {
      ++sleeps;
      nowUs += PollPacing::SleepMs(nowUs / 1000, std::nullopt) * 1000LL;
      pacing.Woke();
    }
  };
  const std::int64_t endUs = nowUs + 10'000'000;
  while (nowUs < endUs) {
    poll();  // the mouse
    if (nowUs / 1'000'000 != shownSecond) {
      shownSecond = nowUs / 1'000'000;
      drawn = true;
      drawnAtUs.push_back(nowUs);
    }
    poll();  // the keyboard
  }
  ASSERT_EQ(drawnAtUs.size(), 10u);
  for (std::size_t i = 0; i < drawnAtUs.size(); ++i) {
    EXPECT_EQ(drawnAtUs[i] / 1'000'000, 43'201 + static_cast<std::int64_t>(i));
    EXPECT_LT(drawnAtUs[i] % 1'000'000, 5'000) << "second " << i + 1 << " drawn late";
  }
  EXPECT_LE(sleeps, 11);
}

}  // namespace
}  // namespace pc
