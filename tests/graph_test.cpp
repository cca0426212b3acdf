/*
 * Drives Graph against a Vga on a fake backend and judges the result by reading the 640 by 480
 * pixel buffer directly. The fixture installs a driver number and answers the driver file question
 * itself, so a test normally calls Init first, draws, and then compares single pixels or the whole
 * set of changed ones. Besides shapes, text and images, the tests cover error codes, clipping at
 * the screen edges, and the two records the display keeps of drawing: the changed flag and the
 * list of drawn rectangles.
 */
#include "platform/graph.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <utility>
#include <vector>

#include "platform/dos.h"
#include "platform/vga.h"
#include "tests/support/fake_backend.h"

namespace pc {
namespace {

class GraphTest : public ::testing::Test {
 protected:
  // Replaces the driver file lookup before InitGraph can use it, so no file is needed; askedPath
  // records the path that was requested and driverPresent decides the answer.
  void SetUp() override {
    graph.driverExists = [this](std::string_view path) {
      askedPath = std::string(path);
      return driverPresent;
    };
    driver = graph.InstallUserDriver("VGAVESA");
  }

  void Init() {
    graph.InitGraph(driver, 2, "GRAPH");
    ASSERT_EQ(graph.GraphResult(), Graph::grOk);
  }

  // Does no bounds check, so callers must keep x in 0 to 639 and y in 0 to 479.
  std::uint8_t At(int x, int y) const { return vga.Pixels()[y * 640 + x]; }
  // The pixels that differ from `background`.
  std::set<std::pair<int, int>> Drawn(std::uint8_t background = 0) const {
    // Pairs sort by x first and then y, so for a filled rectangle begin() is its top left corner
    // and rbegin() its bottom right one.
    std::set<std::pair<int, int>> out;
    for (int y = 0; y < 480; ++y)
      for (int x = 0; x < 640; ++x)
        if (At(x, y) != background) out.insert({x, y});
    return out;
  }

  test::FakeBackend backend;
  // Declaration order matters: vga is built from backend, and graph from vga and dos, so each must
  // come after what it refers to.
  Vga vga{backend};
  Dos dos;
  Graph graph{vga, dos, kDefaultFontPath};
  int driver = 0;
  bool driverPresent = true;
  std::string askedPath;
};

TEST_F(GraphTest, InitGraphReportsEachFailure) {
  EXPECT_EQ(driver, Graph::kFirstUserDriver);
  EXPECT_EQ(graph.InstallUserDriver("vgavesa"), driver) << "the same driver keeps its number";

  // Only one driver has been installed, so the next number is unknown.
  graph.InitGraph(driver + 1, 2, "GRAPH");
  EXPECT_EQ(graph.GraphResult(), Graph::grInvalidDriver);

  driverPresent = false;
  graph.InitGraph(driver, 2, "GRAPH");
  EXPECT_EQ(askedPath, "GRAPH\\VGAVESA.BGI");
  EXPECT_EQ(graph.GraphResult(), Graph::grFileNotFound);
  EXPECT_EQ(graph.GraphResult(), Graph::grOk) << "reading the result resets it";
  driverPresent = true;

  graph.InitGraph(driver, 1, "GRAPH");
  EXPECT_EQ(graph.GraphResult(), Graph::grInvalidMode);

  // A second Graph on the same vga; its driver is found, so the missing font is the only reason
  // left to fail, and the display must stay out of graphics mode.
  Graph noFont(vga, dos, "/nonexistent/font.psf");
  noFont.driverExists = [](std::string_view) { return true; };
  noFont.InitGraph(noFont.InstallUserDriver("VGAVESA"), 2, "GRAPH");
  EXPECT_EQ(noFont.GraphResult(), Graph::grFontNotFound);
  EXPECT_EQ(noFont.LoadedFont(), nullptr);
  EXPECT_FALSE(vga.GraphicsMode());

  // With an empty directory the path must have no leading backslash.
  graph.InitGraph(driver, 2, "");
  EXPECT_EQ(askedPath, "VGAVESA.BGI");
  EXPECT_EQ(graph.GraphResult(), Graph::grOk);
}

TEST_F(GraphTest, InitGraphEntersGraphicsAndResetsState) {
  // Puts colour, fill, position and a pixel into non-default states first, so that the checks
  // after Init show a real reset.
  graph.SetColor(3);
  graph.SetFillStyle(1, 4);
  graph.MoveTo(10, 10);
  vga.Pixels()[5] = 9;
  Init();
  EXPECT_TRUE(vga.GraphicsMode());
  EXPECT_NE(graph.LoadedFont(), nullptr);
  EXPECT_EQ(At(5, 0), 0);
  EXPECT_EQ(graph.GetColor(), 15);
  EXPECT_EQ(graph.GetX(), 0);
  EXPECT_EQ(graph.GetY(), 0);
  graph.Bar(0, 0, 0, 0);
  EXPECT_EQ(At(0, 0), 15) << "fill solid 15";

  graph.CloseGraph();
  EXPECT_FALSE(vga.GraphicsMode());
}

TEST_F(GraphTest, DriverFileIsLookedUpThroughDos) {
  // The process id keeps test runs going on at the same time out of each other's directory.
  auto root = std::filesystem::temp_directory_path() / ("graph_test_" + std::to_string(::getpid()));
  std::filesystem::create_directories(root / "GRAPH");
  ASSERT_TRUE(dos.Mount({'C', root}));
  // Unlike the fixture's graph, this one keeps its own driverExists, so the lookup reaches the
  // directory mounted as C.
  Graph real(vga, dos, kDefaultFontPath);
  int number = real.InstallUserDriver("VGAVESA");
  real.InitGraph(number, 2, "GRAPH");
  EXPECT_EQ(real.GraphResult(), Graph::grFileNotFound);
  // The temporary stream is destroyed at the end of the statement, which closes the file before
  // InitGraph looks for it.
  std::ofstream(root / "GRAPH" / "VGAVESA.BGI") << "driver";
  real.InitGraph(number, 2, "GRAPH");
  EXPECT_EQ(real.GraphResult(), Graph::grOk);
  std::filesystem::remove_all(root);
}

TEST_F(GraphTest, LinesIncludeBothEndsInEveryOctant) {
  Init();
  // Eight slopes around (100, 100), then a single point, a full row, a full column and the screen
  // diagonal.
  const int cases[][4] = {{100, 100, 140, 110}, {100, 100, 110, 140}, {100, 100, 90, 140},
                          {100, 100, 60, 110},  {100, 100, 60, 90},   {100, 100, 90, 60},
                          {100, 100, 110, 60},  {100, 100, 140, 90},  {5, 7, 5, 7},
                          {0, 0, 639, 0},       {3, 0, 3, 479},       {0, 0, 639, 479}};
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c[0] << "," << c[1] << " - " << c[2] << "," << c[3]);
    // Blanks the screen so that each case counts only its own pixels.
    vga.SetGraphicsMode();
    graph.SetColor(7);
    graph.Line(c[0], c[1], c[2], c[3]);
    auto drawn = Drawn();
    int dx = std::abs(c[2] - c[0]), dy = std::abs(c[3] - c[1]);
    EXPECT_TRUE(drawn.count({c[0], c[1]}));
    EXPECT_TRUE(drawn.count({c[2], c[3]}));
    // One pixel per step along the major axis, each within half a pixel of the true line.
    EXPECT_EQ(static_cast<int>(drawn.size()), std::max(dx, dy) + 1);
    std::set<int> major;
    for (auto [x, y] : drawn) {
      major.insert(dx >= dy ? x : y);
      // dx can be 0 in the first branch only for a single point, where t is set to 0; in the
      // second branch dy is larger than dx and so never 0.
      double t = dx >= dy ? (dx ? double(x - c[0]) / (c[2] - c[0]) : 0) : double(y - c[1]) / (c[3] - c[1]);
      double ideal = dx >= dy ? c[1] + t * (c[3] - c[1]) : c[0] + t * (c[2] - c[0]);
      EXPECT_LE(std::abs((dx >= dy ? y : x) - ideal), 0.5 + 1e-9);
    }
    // As many distinct major coordinates as pixels means no step is doubled or skipped: 100,100 to
    // 140,110 gives 41 of both.
    EXPECT_EQ(static_cast<int>(major.size()), std::max(dx, dy) + 1);
  }
}

TEST_F(GraphTest, ColoursUseTheLowEightBits) {
  Init();
  // 391 is 256 + 135, so 135 remains; the fill colour below, 647, is 2 * 256 + 135 and leaves the
  // same value.
  graph.SetColor(391);
  graph.PutPixel(1, 1, 391);
  graph.Line(2, 2, 3, 2);
  graph.SetFillStyle(1, 391 + 256);
  graph.Bar(10, 10, 11, 11);
  EXPECT_EQ(At(1, 1), 135);
  EXPECT_EQ(At(3, 2), 135);
  EXPECT_EQ(At(11, 11), 135);
  EXPECT_EQ(graph.GetPixel(1, 1), 135);
}

TEST_F(GraphTest, BarFillsTheInclusiveRectangleInAnyCornerOrder) {
  Init();
  graph.SetFillStyle(1, 5);
  graph.Bar(20, 30, 10, 25);
  auto drawn = Drawn();
  EXPECT_EQ(drawn.size(), 11u * 6u);
  EXPECT_EQ(*drawn.begin(), std::make_pair(10, 25));
  EXPECT_EQ(*drawn.rbegin(), std::make_pair(20, 30));

  graph.SetFillStyle(0, 5);  // the empty pattern fills with the background
  graph.Bar(10, 25, 20, 30);
  EXPECT_TRUE(Drawn().empty());

  graph.SetFillStyle(1, 6);
  graph.Bar(-100, -100, 1000, 1000);
  EXPECT_TRUE(Drawn(6).empty()) << "clipped to the whole screen";
}

TEST_F(GraphTest, RectangleAndBar3DOutlineInTheDrawingColour) {
  Init();
  graph.SetColor(2);
  graph.Rectangle(10, 10, 14, 13);
  // The outline is 5 wide and 4 high: 2 * 5 + 2 * 4 minus the 4 corners counted twice makes 14.
  EXPECT_EQ(Drawn().size(), 14u);
  EXPECT_EQ(At(12, 11), 0);
  EXPECT_EQ(At(14, 13), 2);

  vga.SetGraphicsMode();
  graph.SetFillStyle(1, 9);
  // Depth 0 leaves just the front face, 11 by 11 pixels or 121, and the corners are given in
  // reverse order.
  graph.Bar3D(30, 20, 20, 10, 0, false);
  for (int y = 10; y <= 20; ++y)
    for (int x = 20; x <= 30; ++x) {
      bool edge = x == 20 || x == 30 || y == 10 || y == 20;
      ASSERT_EQ(At(x, y), edge ? 2 : 9) << x << "," << y;
    }
  EXPECT_EQ(Drawn().size(), 121u);
}

TEST_F(GraphTest, TextDrawsOnlyTheGlyphsSetBitsAndAdvances) {
  Init();
  graph.SetFillStyle(1, 3);
  graph.Bar(0, 0, 639, 479);
  graph.SetColor(14);
  graph.MoveTo(100, 50);
  graph.OutText("0");
  EXPECT_EQ(graph.GetX(), 108);
  EXPECT_EQ(graph.GetY(), 50);
  auto drawn = Drawn(3);
  ASSERT_FALSE(drawn.empty());
  std::set<int> rows;
  for (auto [x, y] : drawn) {
    EXPECT_GE(x, 100);
    EXPECT_LE(x, 107);
    rows.insert(y);
    EXPECT_EQ(At(x, y), 14);
  }
  // The digit has ink in glyph rows 2 to 11, which from y = 50 land on 52 to 61.
  EXPECT_EQ(*rows.begin(), 52);
  EXPECT_EQ(*rows.rbegin(), 61);

  // Every pixel of a string follows its glyph: set bits in the colour, the rest untouched.
  const Font& font = *graph.LoadedFont();
  graph.OutTextXY(200, 300, "A\xDB\x82");
  EXPECT_EQ(graph.GetX(), 108) << "OutTextXY leaves the current position";
  const std::uint8_t chars[] = {'A', 0xDB, 0x82};
  // Bit 7 of a glyph row is its leftmost pixel, hence 0x80 >> b, and each character starts 8
  // pixels after the one before.
  for (int i = 0; i < 3; ++i)
    for (int r = 0; r < 16; ++r)
      for (int b = 0; b < 8; ++b)
        ASSERT_EQ(At(200 + 8 * i + b, 300 + r), (font.Row(chars[i], r) & (0x80 >> b)) ? 14 : 3)
            << i << " " << r;
}

TEST_F(GraphTest, DrawingIsClippedToTheScreen) {
  Init();
  graph.SetColor(4);
  graph.PutPixel(-50, 10, 4);
  graph.PutPixel(10, 600, 4);
  graph.Line(-50, 600, -10, 700);
  graph.OutTextXY(-50, 600, "Hello");
  graph.OutTextXY(700, 10, "Hello");
  // The sides are 2000000000 long, which still fits an int, and all four edges lie off the screen,
  // so nothing may show.
  graph.Rectangle(-1000000000, -1000000000, 1000000000, 1000000000);
  graph.Bar(640, 0, 700, 479);
  EXPECT_TRUE(Drawn().empty());
  EXPECT_EQ(graph.GetPixel(-1, 0), 0);
  EXPECT_EQ(graph.GetPixel(640, 479), 0);

  graph.Line(-100, 240, 1000, 240);
  EXPECT_EQ(Drawn().size(), 640u);

  // A glyph cut by the edges keeps its visible part in place and nothing wraps around.
  vga.SetGraphicsMode();
  graph.OutTextXY(636, 470, "\xDB");  // full block
  auto drawn = Drawn();
  // Columns 636 to 639 and rows 470 to 479 are what remains of the 8 by 16 block.
  EXPECT_EQ(drawn.size(), 4u * 10u);
  EXPECT_EQ(*drawn.begin(), std::make_pair(636, 470));
}

// Every pixel an operation changes lies in what it marks as drawn, on the screen and cut by its edges:
// the window redraws only those parts.
TEST_F(GraphTest, EveryDrawingMarksWhatItChanged) {
  Init();
  std::vector<std::uint8_t> image(4 + 30 * 20);
  // The header holds width - 1 and height - 1 as little-endian 16-bit values, so 29 and 19
  // describe 30 by 20 pixels.
  image[0] = 29;
  image[2] = 19;
  for (std::size_t i = 4; i < image.size(); ++i) image[i] = static_cast<std::uint8_t>(i * 7 + 1);
  const std::vector<std::pair<const char*, std::function<void()>>> cases = {
      {"pixel", [&] { graph.PutPixel(639, 479, 9); }},
      {"horizontal line", [&] { graph.Line(-20, 5, 700, 5); }},
      {"vertical line", [&] { graph.Line(3, 470, 3, 600); }},
      {"sloped line", [&] { graph.Line(630, -10, 500, 200); }},
      {"rectangle", [&] { graph.Rectangle(600, 400, 700, 500); }},
      {"bar", [&] { graph.Bar(-5, -5, 30, 40); }},
      {"bar3d", [&] { graph.Bar3D(100, 100, 200, 150, 12, true); }},
      {"text", [&] { graph.OutTextXY(620, 472, "Wg"); }},
      {"image", [&] { graph.PutImage(625, 470, image.data(), 0); }},
      {"xor image", [&] { graph.PutImage(-10, -5, image.data(), 1); }},
  };
  for (const auto& [name, draw] : cases) {
    vga.SetGraphicsMode();
    graph.SetColor(14);
    graph.SetFillStyle(1, 5);
    const std::vector<std::uint8_t> before(vga.Pixels(), vga.Pixels() + 640 * 480);
    // The count only marks where this case begins; the rectangles it adds are numbered from here
    // up to the new count.
    const std::uint64_t since = vga.Drawn().count;
    draw();
    // Rectangles live in a ring of kKept slots, so the search below is valid only while none of
    // this case's entries has been overwritten.
    ASSERT_TRUE(vga.Drawn().KeptSince(since)) << name;
    int changed = 0;
    for (int y = 0; y < 480; ++y)
      for (int x = 0; x < 640; ++x) {
        if (vga.Pixels()[y * 640 + x] == before[static_cast<std::size_t>(y) * 640 + x]) continue;
        ++changed;
        bool marked = false;
        for (std::uint64_t n = since; n < vga.Drawn().count && !marked; ++n) {
          const DrawnRects::Rect& r = vga.Drawn().kept[n % DrawnRects::kKept];
          // x1 and y1 are exclusive, so a mark reaching the right edge ends at 640.
          marked = r.x0 <= x && x < r.x1 && r.y0 <= y && y < r.y1;
        }
        ASSERT_TRUE(marked) << name << " changed " << x << "," << y << " unmarked";
      }
    // Without a changed pixel the loop above would pass without checking anything.
    EXPECT_GT(changed, 0) << name;
  }
}

TEST_F(GraphTest, ImageSizeLimit) {
  // The size is 4 header bytes plus one byte per pixel: 640 * 102 + 4 = 65284 is still allowed,
  // while 640 * 103 + 4 = 65924 no longer fits 16 bits and gives 0. Swapped corners count the
  // same, as 10 * 5 + 4 = 54 shows.
  const struct {
    int x1, y1, x2, y2;
    int size;
  } cases[] = {
      {0, 0, 0, 0, 5},     {0, 0, 639, 99, 64004}, {0, 0, 639, 101, 65284},
      {0, 0, 639, 102, 0}, {9, 4, 0, 0, 54},       {0, 0, 639, 479, 0},
  };
  for (const auto& c : cases)
    EXPECT_EQ(graph.ImageSize(c.x1, c.y1, c.x2, c.y2), c.size) << c.x2 << "," << c.y2;
}

TEST_F(GraphTest, ImagesRoundTripAndClip) {
  Init();
  for (int y = 0; y < 480; ++y)
    for (int x = 0; x < 640; ++x) vga.Pixels()[y * 640 + x] = static_cast<std::uint8_t>(x * 3 + y * 5);
  std::vector<std::uint8_t> image(graph.ImageSize(10, 20, 29, 27));
  // The corners are passed in reverse, yet the image must start at the top left pixel (10, 20).
  graph.GetImage(29, 27, 10, 20, image.data());
  EXPECT_EQ(image[0] | image[1] << 8, 19);
  EXPECT_EQ(image[2] | image[3] << 8, 7);
  graph.PutImage(300, 200, image.data(), 0);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 20; ++x)
      ASSERT_EQ(At(300 + x, 200 + y), static_cast<std::uint8_t>((10 + x) * 3 + (20 + y) * 5));

  // Off-screen parts of a source read as 0.
  std::vector<std::uint8_t> corner(graph.ImageSize(-2, -2, 1, 1));
  graph.GetImage(-2, -2, 1, 1, corner.data());
  // The 4 by 4 block starts at (-2, -2), so its first two rows and first two columns are off the
  // screen.
  const std::uint8_t expected[16] = {0, 0, 0,        0,        0, 0, 0,        0,
                                     0, 0, At(0, 0), At(1, 0), 0, 0, At(0, 1), At(1, 1)};
  EXPECT_TRUE(std::equal(expected, expected + 16, corner.begin() + 4));

  // Put partly off every edge: only the visible part lands, nothing wraps to the next row.
  vga.SetGraphicsMode();
  std::vector<std::uint8_t> block(4 + 6 * 6, 8);
  block[0] = 5;
  block[1] = 0;
  block[2] = 5;
  block[3] = 0;
  // Of the 6 by 6 block, this call leaves columns 637 to 639 and rows 477 to 479 visible, and the
  // next one columns and rows 0 to 2, 9 pixels each; the third shows nothing.
  graph.PutImage(637, 477, block.data(), 0);
  graph.PutImage(-3, -3, block.data(), 0);
  graph.PutImage(-10, 600, block.data(), 0);
  EXPECT_EQ(Drawn().size(), 9u + 9u);
  EXPECT_EQ(At(639, 479), 8);
  EXPECT_EQ(At(2, 2), 8);
  // Writing x = 640 of row 477 unclipped would land here, at the start of the next row.
  EXPECT_EQ(At(0, 478), 0);

  // (2, 2) already holds 8, so 8 ^ 8 clears it, while (3, 3) holds 0 and becomes 8.
  graph.PutImage(0, 0, block.data(), 1);  // XOR
  EXPECT_EQ(At(2, 2), 0);
  EXPECT_EQ(At(3, 3), 8);
}

TEST_F(GraphTest, DrawingMarksTheDisplayChanged) {
  Init();
  // Reading the flag also clears it, so this drops the change left by Init, and each later check
  // sees only the drawing just before it.
  vga.TakeChanged();
  graph.Bar(-10, -10, -5, -5);
  graph.OutTextXY(-100, 0, "x");
  EXPECT_FALSE(vga.TakeChanged()) << "nothing visible was drawn";
  graph.Bar(0, 0, 1, 1);
  EXPECT_TRUE(vga.TakeChanged());
  graph.OutTextXY(0, 0, "x");
  EXPECT_TRUE(vga.TakeChanged());
  graph.Line(0, 0, 5, 5);
  EXPECT_TRUE(vga.TakeChanged());
  graph.PutPixel(1, 1, 1);
  EXPECT_TRUE(vga.TakeChanged());
}

}  // namespace
}  // namespace pc
