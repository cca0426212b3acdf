#include "platform/vga.h"

#include <gtest/gtest.h>

#include "tests/support/fake_backend.h"

namespace pc {
namespace {

class VgaTest : public ::testing::Test {
 protected:
  test::FakeBackend backend;
  Vga vga{backend};

  std::array<int, 3> ReadDac(int index) {
    vga.Out(Vga::kDacReadIndex, static_cast<std::uint8_t>(index));
    return {vga.In(Vga::kDacData), vga.In(Vga::kDacData), vga.In(Vga::kDacData)};
  }
  bool Retrace() { return (vga.In(Vga::kInputStatus1) & 0x08) != 0; }
};

// The retrace of a 70 Hz display: the last tenth of each 1000/70 ms frame.
bool ExpectedRetrace(std::int64_t ms) { return ms * 70 % 1000 >= 900; }

TEST_F(VgaTest, DacWritesMaskToSixBitsAndAdvanceAfterBlue) {
  vga.Out(Vga::kDacWriteIndex, 5);
  for (std::uint8_t v : {0xFF, 0x40, 0x3F, 1, 2, 3}) vga.Out(Vga::kDacData, v);
  EXPECT_EQ(ReadDac(5), (std::array<int, 3>{63, 0, 63}));
  EXPECT_EQ(ReadDac(6), (std::array<int, 3>{1, 2, 3}));

  // Reads continue into the next entry as writes do.
  vga.Out(Vga::kDacReadIndex, 5);
  for (int i = 0; i < 3; ++i) vga.In(Vga::kDacData);
  EXPECT_EQ(vga.In(Vga::kDacData), 1);

  // Setting the index again mid-entry starts over at red.
  vga.Out(Vga::kDacWriteIndex, 7);
  vga.Out(Vga::kDacData, 10);
  vga.Out(Vga::kDacWriteIndex, 7);
  for (std::uint8_t v : {20, 21, 22}) vga.Out(Vga::kDacData, v);
  EXPECT_EQ(ReadDac(7), (std::array<int, 3>{20, 21, 22}));

  // The index wraps from 255 to 0.
  vga.Out(Vga::kDacWriteIndex, 255);
  for (std::uint8_t v : {1, 1, 1, 9, 8, 7}) vga.Out(Vga::kDacData, v);
  EXPECT_EQ(ReadDac(0), (std::array<int, 3>{9, 8, 7}));
  EXPECT_EQ(vga.Dac()[255 * 3], 1);
}

TEST_F(VgaTest, VisibleChangesMarkTheDisplayChanged) {
  vga.TakeChanged();
  EXPECT_FALSE(vga.TakeChanged());
  vga.Out(Vga::kDacWriteIndex, 1);
  ReadDac(1);
  EXPECT_FALSE(vga.TakeChanged()) << "index writes and DAC reads change nothing visible";
  vga.Out(Vga::kDacData, 1);
  EXPECT_TRUE(vga.TakeChanged());
  vga.SetDac(3, 0xFF, 0, 0);
  EXPECT_TRUE(vga.TakeChanged());
  EXPECT_EQ(vga.Dac()[9], 63);
  vga.SetGraphicsMode();
  EXPECT_TRUE(vga.TakeChanged());
  vga.SetTextMode();
  EXPECT_TRUE(vga.TakeChanged());
}

TEST_F(VgaTest, ModeSwitchesClearTheScreens) {
  vga.SetGraphicsMode();
  vga.Pixels()[1234] = 9;
  vga.SetGraphicsMode();
  EXPECT_TRUE(vga.GraphicsMode());
  EXPECT_EQ(vga.Pixels()[1234], 0);

  vga.TextMemory(Vga::kColourSegment)[0] = 'X';
  vga.TextMemory(Vga::kMonoSegment)[3999] = 0x4F;
  vga.SetTextMode();
  EXPECT_FALSE(vga.GraphicsMode());
  for (std::uint16_t segment : {Vga::kMonoSegment, Vga::kColourSegment}) {
    const std::uint8_t* text = vga.TextMemory(segment);
    for (int i = 0; i < Vga::kTextBytes; i += 2) {
      ASSERT_EQ(text[i], 0x20) << i;
      ASSERT_EQ(text[i + 1], 0x07) << i;
    }
  }
  EXPECT_EQ(vga.TextMemory(0xA000), nullptr);
}

// The classic wait for the start of a retrace: while the bit is set, then while it is clear.
TEST_F(VgaTest, RetraceLoopEndsAtTheStartOfARetraceWithinOneFrame) {
  for (std::int64_t start : {0, 1, 12, 13, 14, 15, 27, 28, 99, 1000, 86399990}) {
    SCOPED_TRACE(start);
    backend.now = start;
    while (Retrace()) {
    }
    while (!Retrace()) {
    }
    EXPECT_TRUE(ExpectedRetrace(backend.now));
    EXPECT_FALSE(ExpectedRetrace(backend.now - 1)) << "not the first millisecond of the retrace";
    EXPECT_LE(backend.now - start, 15);
  }
}

TEST_F(VgaTest, RetraceLoopsAdvanceOneFrameEach) {
  auto waitForRetrace = [&] {
    while (Retrace()) {
    }
    while (!Retrace()) {
    }
  };
  waitForRetrace();
  std::int64_t first = backend.now;
  for (int frame = 1; frame <= 70; ++frame) {
    std::int64_t before = backend.now;
    waitForRetrace();
    std::int64_t step = backend.now - before;
    EXPECT_TRUE(step == 14 || step == 15) << step;
    EXPECT_FALSE(ExpectedRetrace(backend.now - 1)) << "frame " << frame << " at " << backend.now;
  }
  EXPECT_EQ(backend.now - first, 1000) << "70 frames take one second";
}

// A poller sleeps once a frame, until the start of the next retrace: the end of a retrace moves the
// port's time on without a wait.
TEST_F(VgaTest, RetraceReadWaitsOnlyForTheStartOfTheNextRetrace) {
  backend.now = 0;
  EXPECT_FALSE(Retrace());
  EXPECT_EQ(backend.waitUntilCalls, 0);
  backend.now = 13;  // inside the first retrace (12.86..14.29 ms)
  EXPECT_TRUE(Retrace());
  EXPECT_FALSE(Retrace()) << "the retrace's end";
  EXPECT_EQ(backend.waitUntilCalls, 0);
  EXPECT_EQ(backend.now, 13);
  backend.now = 14;  // the port's time does not go back into the retrace: the read waits for the next
  EXPECT_TRUE(Retrace());
  EXPECT_EQ(backend.waitUntilCalls, 1);
  EXPECT_EQ(backend.now, 28) << "the next retrace starts at 27.14 ms";
}

// A frame that the user could not see before the next retrace is drawn without waiting for it; the
// retrace after that is waited for, so the frames keep their time.
TEST_F(VgaTest, RetraceOfAFrameNobodySeesIsNotWaitedFor) {
  auto waitForRetrace = [&] {
    while (Retrace()) {
    }
    while (!Retrace()) {
    }
  };
  waitForRetrace();
  const std::int64_t first = backend.now, calls = backend.waitUntilCalls;
  backend.showsFrames = false;
  waitForRetrace();
  EXPECT_EQ(backend.now, first) << "no time passed";
  EXPECT_EQ(backend.waitUntilCalls, calls);
  backend.showsFrames = true;
  waitForRetrace();
  EXPECT_EQ(backend.waitUntilCalls, calls + 1);
  EXPECT_EQ(backend.now - first, 29) << "two frames after the first (1000/35 ms)";
}

}  // namespace
}  // namespace pc
