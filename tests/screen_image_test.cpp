// The picture of the window: letterbox and scale, window positions as screen pixels, the frame through
// the DAC with the pointer over it, and the text screen.
#include "platform/screen_image.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <utility>
#include <vector>

#include "platform/font.h"
#include "tests/support/psf.h"

namespace {

using pc::Letterbox;

class FakeDisplay : public pc::Display {
 public:
  FakeDisplay() : pixels(640 * 480, 0), text(80 * 25 * 2, 0) {}
  bool GraphicsMode() const override { return graphics; }
  const std::uint8_t* Pixels() const override { return pixels.data(); }
  const std::array<std::uint8_t, 768>& Dac() const override { return dac; }
  const pc::DrawnRects& Drawn() const override { return drawn; }
  const std::uint8_t* TextScreen() const override { return text.data(); }
  int CursorRow() const override { return cursorRow; }
  int CursorColumn() const override { return cursorColumn; }
  const pc::Font* TextFont() const override { return font ? &*font : nullptr; }
  bool PointerVisible() const override { return pointerVisible; }
  int PointerX() const override { return x; }
  int PointerY() const override { return y; }
  const pc::PointerShape& Pointer() const override { return shape; }

  bool graphics = true;
  std::vector<std::uint8_t> pixels;
  std::array<std::uint8_t, 768> dac{};
  pc::DrawnRects drawn;
  std::vector<std::uint8_t> text;
  int cursorRow = 24, cursorColumn = 79;
  std::optional<pc::Font> font;
  bool pointerVisible = false;
  int x = 0, y = 0;
  pc::PointerShape shape;
};

TEST(ScreenImage, LetterboxKeepsFourToThreeAtWholeScales) {
  struct Case {
    int w, h;
    Letterbox want;
  };
  const Case cases[] = {
      {640, 480, {1, 0, 0, 640, 480}},
      {1280, 960, {2, 0, 0, 1280, 960}},
      {1920, 1080, {2, 320, 60, 1280, 960}},  // full HD: scale 2 with bars on all sides
      {1279, 959, {1, 319, 239, 640, 480}},   // one pixel short of 2
      {1000, 1000, {1, 180, 260, 640, 480}},
      {320, 480, {0, 0, 120, 320, 240}},  // smaller than the screen: shrunk, still 4:3
      {800, 450, {0, 100, 0, 600, 450}},
  };
  for (const auto& c : cases) {
    Letterbox b = pc::FitScreen(c.w, c.h);
    EXPECT_EQ(b.scale, c.want.scale) << c.w << "x" << c.h;
    EXPECT_EQ(b.x, c.want.x) << c.w << "x" << c.h;
    EXPECT_EQ(b.y, c.want.y) << c.w << "x" << c.h;
    EXPECT_EQ(b.width, c.want.width) << c.w << "x" << c.h;
    EXPECT_EQ(b.height, c.want.height) << c.w << "x" << c.h;
  }
}

TEST(ScreenImage, WindowPositionsBecomeScreenPixelsWhateverTheScale) {
  Letterbox full = pc::FitScreen(1920, 1080);
  Letterbox shrunk = pc::FitScreen(800, 450);
  struct Case {
    const Letterbox& box;
    int wx, wy, x, y;
  };
  const Case cases[] = {
      {full, 320, 60, 0, 0},        {full, 321, 61, 0, 0},        {full, 322, 62, 1, 1},
      {full, 1599, 1019, 639, 479}, {full, 0, 0, 0, 0},  // in the bars: clamped to the edge
      {full, 1919, 1079, 639, 479}, {full, 960, 540, 320, 240},   {shrunk, 100, 0, 0, 0},
      {shrunk, 699, 449, 639, 479}, {shrunk, 400, 225, 320, 240},
  };
  for (const auto& c : cases) {
    auto [x, y] = pc::WindowToScreen(c.box, c.wx, c.wy);
    EXPECT_EQ(x, c.x) << c.wx << "," << c.wy;
    EXPECT_EQ(y, c.y) << c.wx << "," << c.wy;
  }
}

TEST(ScreenImage, FrameGoesThroughTheDacAndScalesWithBlackBars) {
  FakeDisplay d;
  d.dac[40 * 3 + 0] = 63;
  d.dac[40 * 3 + 1] = 32;
  d.dac[40 * 3 + 2] = 1;
  d.pixels[0] = 40;
  d.pixels[479 * 640 + 639] = 40;
  pc::ScreenImage image;
  pc::ComposeScreen(d, true, image);
  ASSERT_EQ(image.height, 480);
  EXPECT_EQ(image.rgb[40], 0xFF8204u);  // 6 bits widened: 63 → 255, 32 → 130, 1 → 4

  Letterbox box = pc::FitScreen(1920, 1080);
  std::vector<std::uint32_t> target(1920 * 1080, 0x123456);
  pc::ScaleInto(image, box, target.data(), 1920, 1080, 1920);
  auto at = [&](int x, int y) { return target[static_cast<std::size_t>(y) * 1920 + x]; };
  EXPECT_EQ(at(319, 60), 0u);
  EXPECT_EQ(at(320, 59), 0u);
  for (auto [x, y] : {std::pair{320, 60}, {321, 61}, {1598, 1018}, {1599, 1019}})
    EXPECT_EQ(at(x, y), 0xFF8204u) << x << "," << y;
  EXPECT_EQ(at(322, 60), image.rgb[0]);
  EXPECT_EQ(at(1600, 1019), 0u);
  EXPECT_EQ(at(1919, 1079), 0u);
}

TEST(ScreenImage, PointerIsDrawnFromItsMasksAtTheHotSpotAndClipped) {
  FakeDisplay d;
  for (auto& p : d.pixels) p = 0x21;
  d.pointerVisible = true;
  d.shape.hotX = 1;
  d.shape.hotY = 1;
  d.shape.screenMask.fill(0xFFFF);
  d.shape.screenMask[0] = 0x3FFF;  // row 0: the two leftmost pixels cleared
  d.shape.screenMask[1] = 0x3FFF;
  d.shape.cursorMask[1] = 0x4000;  // row 1, column 1: white over the cleared pixel
  d.shape.cursorMask[2] = 0x8000;  // row 2, column 0: XOR over the picture
  pc::ScreenImage image;
  auto at = [&](int x, int y) { return image.indices[static_cast<std::size_t>(y) * 640 + x]; };

  d.x = 10;
  d.y = 20;
  pc::ComposeScreen(d, true, image);
  EXPECT_EQ(at(9, 19), 0);
  EXPECT_EQ(at(10, 19), 0);
  EXPECT_EQ(at(9, 20), 0);
  EXPECT_EQ(at(10, 20), 15);  // the hot spot
  EXPECT_EQ(at(9, 21), 0x21 ^ 0x0F);
  EXPECT_EQ(at(11, 20), 0x21);

  pc::ComposeScreen(d, false, image);
  EXPECT_EQ(at(10, 20), 0x21) << "a screenshot has no pointer";

  // At the corners the shape is cut, never written outside the picture.
  for (auto [x, y] : {std::pair{0, 0}, {639, 479}, {-5, -5}, {645, 485}}) {
    d.x = x;
    d.y = y;
    pc::ComposeScreen(d, true, image);
    EXPECT_EQ(image.indices.size(), 640u * 480u);
  }
  d.x = 0;
  d.y = 0;
  pc::ComposeScreen(d, true, image);
  EXPECT_EQ(at(0, 0), 15);
  EXPECT_EQ(at(0, 1), 0x21);

  d.pointerVisible = false;
  pc::ComposeScreen(d, true, image);
  EXPECT_EQ(at(0, 0), 0x21);
}

TEST(ScreenImage, TextScreenInItsColoursWithCursorAndPointerCell) {
  FakeDisplay d;
  d.graphics = false;
  d.font = pc::Font::FromBytes(pc::test::SyntheticPsf1());
  ASSERT_TRUE(d.font);
  for (int i = 0; i < 80 * 25; ++i) {
    d.text[i * 2] = ' ';
    d.text[i * 2 + 1] = 0x07;
  }
  d.text[(2 * 80 + 3) * 2] = 'A';
  d.text[(2 * 80 + 3) * 2 + 1] = 0x9E;  // blink bit, blue background, yellow foreground
  d.cursorRow = 5;
  d.cursorColumn = 0;
  pc::ScreenImage image;
  pc::ComposeScreen(d, false, image);
  ASSERT_EQ(image.height, 400);
  EXPECT_EQ(image.rgb[14], 0xFFFF55u);
  EXPECT_EQ(image.rgb[6], 0xAA5500u);  // brown
  for (int r = 0; r < 16; ++r) {
    std::uint8_t bits = pc::test::SyntheticRow('A', r);
    for (int b = 0; b < 8; ++b)
      ASSERT_EQ(image.indices[static_cast<std::size_t>(2 * 16 + r) * 640 + 3 * 8 + b],
                (bits & (0x80 >> b)) ? 14 : 1);
  }
  // The cursor: the last two rows of its cell in the foreground colour, the glyph above them.
  auto px = [&](int row, int line, int x) {
    return image.indices[static_cast<std::size_t>(row * 16 + line) * 640 + x];
  };
  for (int x = 0; x < 8; ++x) {
    EXPECT_EQ(px(5, 14, x), 7);
    EXPECT_EQ(px(5, 15, x), 7);
    EXPECT_EQ(px(5, 13, x), px(5, 13, 8 + x));
    EXPECT_EQ(px(5, 15, 8 + x), (pc::test::SyntheticRow(' ', 15) & (0x80 >> x)) ? 7 : 0);
  }

  // The pointer inverts the cell under it: screen y 479 is the last row. (Glyph 0's row 0 is blank.)
  d.text[(24 * 80 + 79) * 2] = 0;
  d.text[(24 * 80 + 78) * 2] = 0;
  d.pointerVisible = true;
  d.x = 639;
  d.y = 479;
  pc::ComposeScreen(d, true, image);
  EXPECT_EQ(image.indices[static_cast<std::size_t>(24 * 16) * 640 + 639], 7)
      << "blank shown as its background";
  EXPECT_EQ(image.indices[static_cast<std::size_t>(24 * 16) * 640 + 639 - 8], 0);

  // Shown stretched to 4:3: the last window row shows the last text row.
  std::vector<std::uint32_t> target(640 * 480);
  pc::ScaleInto(image, pc::FitScreen(640, 480), target.data(), 640, 480, 640);
  EXPECT_EQ(target[479 * 640 + 639], image.rgb[image.indices[399 * 640 + 639]]);
}

// A window kept by partial frames (what was drawn since the last frame, scaled from the composed picture
// or straight from the framebuffer, sent as joined neighbours) shows what a whole frame shows, at every
// scale; when the drawings are no longer all kept, the caller is told to draw the whole frame.
TEST(ScreenImage, PartialFramesShowWhatWholeFramesShow) {
  for (auto [w, h] : {std::pair{640, 480}, {1920, 1080}, {800, 450}}) {
    FakeDisplay d;
    for (int i = 0; i < 256; ++i) d.dac[static_cast<std::size_t>(i) * 3] = static_cast<std::uint8_t>(i & 63);
    const Letterbox box = pc::FitScreen(w, h);
    pc::ScreenImage image, whole;
    pc::ComposeScreen(d, true, image);
    std::vector<std::uint32_t> window(static_cast<std::size_t>(w) * h), expected(window.size());
    pc::ScaleInto(image, box, window.data(), w, h, w);
    std::uint64_t since = d.drawn.count;
    std::uint32_t seed = 7;
    auto next = [&seed](int n) {
      seed = seed * 1664525u + 1013904223u;
      return static_cast<int>((static_cast<std::uint64_t>(seed >> 8) * n) >> 24);
    };
    for (int frame = 0; frame < 40; ++frame) {
      // Single pixels (a star field) and now and then a box, some of them over the edge.
      for (int i = 0; i < 60; ++i) {
        const bool isBox = i % 20 == 0;
        const int x0 = next(660) - 10, y0 = next(500) - 10;
        const int x1 = isBox ? x0 + next(120) : x0, y1 = isBox ? y0 + next(90) : y0;
        const auto colour = static_cast<std::uint8_t>(next(256));
        for (int y = std::max(y0, 0); y <= std::min(y1, 479); ++y)
          for (int x = std::max(x0, 0); x <= std::min(x1, 639); ++x)
            d.pixels[static_cast<std::size_t>(y) * 640 + x] = colour;
        d.drawn.Mark(x0, y0, x1, y1);
      }
      std::vector<pc::PictureRect> rects, joined;
      ASSERT_TRUE(pc::DrawnSince(d.drawn, since, rects));
      since = d.drawn.count;
      const bool fromFramebuffer = frame % 2 == 0;
      if (!fromFramebuffer) pc::ComposeRects(d, true, rects, image);
      pc::ScaleRectsInto(image, box, rects, window.data(), w, fromFramebuffer ? d.pixels.data() : nullptr);

      pc::ComposeScreen(d, true, whole);
      pc::ScaleInto(whole, box, expected.data(), w, h, w);
      ASSERT_EQ(window, expected) << w << "x" << h << ", frame " << frame;

      // The joined rectangles cover every drawn one, each within one row of tiles.
      pc::JoinNeighbours(rects, 800, joined);
      EXPECT_LE(joined.size(), rects.size());
      for (const pc::PictureRect& r : rects) {
        bool covered = false;
        for (const pc::PictureRect& j : joined)
          covered = covered || (j.x0 <= r.x0 && j.y0 <= r.y0 && r.x1 <= j.x1 && r.y1 <= j.y1);
        EXPECT_TRUE(covered) << r.x0 << "," << r.y0;
      }
      for (const pc::PictureRect& j : joined) EXPECT_EQ(j.y0 / 16, (j.y1 - 1) / 16);
    }
    // More drawings than are kept: no rectangles, a whole frame instead.
    for (std::size_t i = 0; i <= pc::DrawnRects::kKept; ++i) d.drawn.Mark(1, 1, 1, 1);
    std::vector<pc::PictureRect> rects;
    EXPECT_FALSE(pc::DrawnSince(d.drawn, since, rects));
    EXPECT_TRUE(rects.empty());
  }
}

}  // namespace
