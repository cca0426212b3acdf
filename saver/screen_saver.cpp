/*
 * Covers the screen with an animation and brings the old picture back once the user acts.
 * ScreenSaver turns away nested starts; Saver::Run then hides the mouse cursor, stores the screen,
 * runs one effect and undoes its changes in a fixed order: palette, picture, cursor. The functions
 * in namespace saver compute positions and colour numbers, and Saver does the drawing. The effects
 * poll Woken, which compares the mouse with the state recorded when Run began, and they share one
 * random generator seeded from the time of day.
 */
#include "saver/screen_saver.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "dialogs/dialog.h"
#include "graphics/mouse_call.h"
#include "graphics/palette.h"
#include "graphics/screen_mode.h"
#include "state/launcher.h"

namespace lumiroad {

std::uint32_t SaverRandom::Below(std::uint32_t n) {
  // Unsigned overflow is the generator's modulus of 2^32. The state advances even for n = 0. A new
  // state of 0x80000000 with n = 640 gives 320.
  state_ = state_ * 1664525u + 1013904223u;
  // The high bits of a linear congruential generator are the good ones: scale them into 0..n − 1.
  return static_cast<std::uint32_t>((static_cast<std::uint64_t>(state_) * n) >> 32);
}

namespace saver {

Point StarPoint(std::int16_t sx, std::int16_t sy, std::int16_t sz, int cx, int cy) {
  // The shift keeps only 16 bits, so a far-out star wraps to the other side: with sz = 255 and cx
  // = 319, sx = 100 gives 25600 / 255 + 319 = 419, but sx = 200 becomes -14336 and gives 263. sz
  // must not be 0.
  auto scaled = [](std::int16_t v) { return static_cast<std::int16_t>(static_cast<std::uint16_t>(v) << 8); };
  return {scaled(sx) / sz + cx, scaled(sy) / sz + cy};
}

bool StarVisible(Point p) { return p.x >= 1 && p.x <= 639 && p.y >= 1 && p.y <= 479; }

// For sz from 255 down to 1 the entry runs from 17 up to 80.
int StarColour(std::int16_t sz) { return 80 - sz / 4; }

std::uint8_t RingValue(int x, int y, int k) {
  // The squared distance from the centre is cut to 16 bits, which adds further ring systems away
  // from it: the corner (0, 0) has 160000, kept as 28928. The remainder 0..126 is then folded
  // around 63, so the result stays within 16..79.
  auto d = static_cast<std::uint16_t>((x - 320) * (x - 320) + (y - 240) * (y - 240));
  return static_cast<std::uint8_t>(std::abs(static_cast<int>((d >> k) % 127) - 63) + 16);
}

std::uint8_t ProductValue(int x, int y, std::uint16_t q) {
  // The product wraps into the signed range before the division: 200 × 200 = 40000 becomes -25536,
  // which q = 4 turns into -6384, stored as 16. q must not be 0.
  auto p = static_cast<std::int16_t>(static_cast<std::uint16_t>(x * y));
  return static_cast<std::uint8_t>(p / static_cast<int>(q));
}

std::uint8_t EdgeColour(std::uint32_t random, double roughness, int d, int colourA, int colourB) {
  // With random 300, roughness 2.5, d = 639 and both ends 0, v is 750 - 639 = 111 and the colour
  // 55. The lower limit of 1 matters because EdgeMidpoint takes 0 for a pixel not yet drawn.
  int v = static_cast<int>(std::floor(random * roughness + 0.5)) - d;
  int c = (v + colourA + colourB) / 2;
  return static_cast<std::uint8_t>(std::clamp(c, 1, 180));
}

// Writes 189 entries in three ramps of 63, wrapping past 255: with p = 200, i = 56 lands on entry
// 0. Entry p and the 66 entries after the last ramp keep their colours.
void ApplyColourWheel(std::array<std::uint8_t, 768>& dac, std::uint8_t p) {
  auto set = [&](int entry, int r, int g, int b) {
    std::size_t at = static_cast<std::size_t>(entry % 256) * 3;
    dac[at] = static_cast<std::uint8_t>(r);
    dac[at + 1] = static_cast<std::uint8_t>(g);
    dac[at + 2] = static_cast<std::uint8_t>(b);
  };
  for (int i = 1; i <= 63; ++i) {
    set(p + i, 0, 63 - i, i);
    set(p + i + 63, i, 0, 63 - i);
    set(p + i + 126, 63 - i, i, 0);
  }
}

}  // namespace saver

namespace {

struct BandPlace {
  const char* name;
  int y1, y2;
};
constexpr BandPlace kBands[5] = {
    {"SAVE001", 0, 99},    {"SAVE002", 100, 199}, {"SAVE003", 200, 299},
    {"SAVE004", 300, 399}, {"SAVE005", 400, 479},
};

// In the launcher's own TEMPORY\: the screen saver also starts from inside the finder, which may have
// made another drive or directory current.
std::string BandPath(const Launcher& l, const BandPlace& band) {
  return ScratchPath(l, std::string(band.name) + ".TMP");
}

// One saved band. The file in TEMPORY\ is where it is kept; a band whose file could not be written stays
// in a heap block instead, and a copy outside the program's heap brings the screen back whatever became
// of the file meanwhile.
struct SavedBand {
  std::optional<pc::HeapBlock> kept;
  std::vector<std::uint8_t> copy;
};

// Bytes for one transfer: a heap block when the heap has room, otherwise host memory.
struct Transfer {
  std::optional<pc::HeapBlock> block;
  std::vector<std::uint8_t> fallback;

  // A failed allocation is no error here; data() then points into the vector. Once the block has
  // been moved out, data() must not be used.
  Transfer(pc::Heap& heap, std::size_t size) : block(heap.Allocate(size)) {
    if (!block) fallback.resize(size);
  }
  std::uint8_t* data() { return block ? block->data() : fallback.data(); }
};

class Saver {
 public:
  Saver(Launcher& l, const SaverChoice& choice) : l_(l), choice_(choice) {}

  void Run() {
    // Taken before the first poll, so a button already held down does not wake the saver, but its
    // release does.
    reference_ = l_.mouse;
    l_.idleCount = 0;
    // The cursor is hidden before the bands are read, or it would be saved as part of the picture.
    // Driver hides count up, so each needs one matching show.
    Driver(2);

    std::vector<SavedBand> bands(5);
    // SaveBands has already shown the cursor again when it fails, and nothing has been drawn yet.
    if (!SaveBands(bands)) return;

    Seed();
    auto& g = l_.pc.graph;
    g.SetFillStyle(1, 0);
    g.Bar(0, 0, 639, 479);

    // The star field comes up for one draw in four. A fixed effect overrides the number only after
    // it has been drawn.
    int r = static_cast<int>(random_.Below(4)) + 1;
    if (choice_.effect == 1) r = 1;
    if (choice_.effect == 2 && r == 1) r = 2;
    if (r == 1)
      StarField();
    else
      PalettePicture();

    // The key that woke the saver must not reach the launcher as input. The colours come next, so
    // that the bands do not reappear in the effect's palette, and the cursor last, on top of the
    // finished picture.
    FlushKeyboard(l_);
    ApplyColourScheme(l_);
    RestoreBands(bands);
    Driver(1);
    l_.idleCount = 0;
  }

 private:
  void Driver(std::uint16_t function) {
    pc::Registers r;
    r.ax = function;
    l_.pc.Intr(0x33, r);
    if (function == 3) l_.mouse = {r.bx, r.cx, r.dx};
  }

  // Polls the mouse into MouseState and tells whether the user has woken the screen saver. The poll has
  // just delivered any input, so the key test reads the BIOS buffer without polling a second time.
  bool Woken() {
    Driver(3);
    return l_.pc.bios.KeyAvailable() || l_.mouse.buttons != reference_.buttons ||
           l_.mouse.x != reference_.x || l_.mouse.y != reference_.y;
  }

  void Seed() {
    pc::TimeOfDay t = l_.pc.GetTime();
    // Hundredths of a second since midnight, at most 8639999.
    random_.Seed(
        static_cast<std::uint32_t>(((t.hours * 60 + t.minutes) * 60 + t.seconds) * 100 + t.hundredths));
  }

  bool SaveBands(std::vector<SavedBand>& bands) {
    auto& g = l_.pc.graph;
    for (int i = 0; i < 5; ++i) {
      const BandPlace& place = kBands[i];
      const std::size_t size = g.ImageSize(0, place.y1, 639, place.y2);
      Transfer bytes(l_.pc.heap, size);
      g.GetImage(0, place.y1, 639, place.y2, bytes.data());
      pc::BinaryFile file(l_.pc.dos, BandPath(l_, place));
      if (!file.Rewrite(1)) {
        // The heap block and the bands saved so far are given up before the dialog opens.
        bytes.block.reset();
        bands.clear();
        Driver(1);
        ShowDialog(l_, "Bildschirmschoner-Fehler", "Der Bildschirmschoner konnte nicht eingeschaltet",
                   std::string("werden, weil auf ihrem Laufwerk nicht geschrieben") + kCR + "werden darf!",
                   DlgOk);
        // The next attempt comes after a whole idle period, however long the message stood.
        l_.idleCount = 0;
        return false;
      }
      bands[i].copy.assign(bytes.data(), bytes.data() + size);
      bool written = file.BlockWrite(bytes.data(), size) == size;
      // Close stands first so that it runs even after a short write; a failure in either counts as
      // not written.
      written = file.Close() && written;
      // When the bytes were in the vector there is no block to keep, and RestoreBands relies on
      // the file or the copy.
      if (!written && bytes.block) bands[i].kept = std::move(bytes.block);
    }
    return true;
  }

  void RestoreBands(std::vector<SavedBand>& bands) {
    auto& g = l_.pc.graph;
    for (int i = 0; i < 5; ++i) {
      const BandPlace& place = kBands[i];
      SavedBand& band = bands[i];
      if (band.kept) {
        g.PutImage(0, place.y1, band.kept->data(), 0);
        band.kept.reset();
        continue;
      }
      const std::size_t size = band.copy.size();
      pc::BinaryFile file(l_.pc.dos, BandPath(l_, place));
      bool opened = file.Reset(1, pc::BinaryFile::Mode::Read);
      Transfer bytes(l_.pc.heap, size);
      bool good = false;
      if (opened) {
        good = file.BlockRead(bytes.data(), size) == size;
        file.Close();
        // The file counts only if it still matches the copy byte for byte; a shortened or altered
        // one is ignored.
        good = good && std::memcmp(bytes.data(), band.copy.data(), size) == 0;
      }
      g.PutImage(0, place.y1, good ? bytes.data() : band.copy.data(), 0);
    }
  }

  void WaitForRetrace() {
    auto& vga = l_.pc.vga;
    // A retrace already under way is waited out first; otherwise a second call within it would
    // return at once and the stars would move twice in one frame.
    while (vga.In(pc::Vga::kInputStatus1) & 0x08) {
    }
    while (!(vga.In(pc::Vga::kInputStatus1) & 0x08)) {
    }
  }

  void StarField() {
    struct Star {
      std::int16_t sx = 0, sy = 0, sz = 0;
      // Minus one is outside the visible range, so the first frame erases nothing.
      saver::Point now{-1, -1}, before{-1, -1};
    };
    auto& g = l_.pc.graph;
    const int cx = g.GetMaxX() / 2, cy = g.GetMaxY() / 2;
    Seed();
    std::vector<Star> stars(255);
    for (int i = 1; i <= 255; ++i) {
      Star& star = stars[i - 1];
      star.sx = static_cast<std::int16_t>(static_cast<int>(random_.Below(640)) - cx);
      star.sy = static_cast<std::int16_t>(static_cast<int>(random_.Below(480)) - cy);
      star.sz = static_cast<std::int16_t>(i);
    }
    do {
      // Read once per frame, so that every star in it follows the same second. In seconds 58 and
      // 59 old points are not erased and the stars leave trails.
      const int s = l_.pc.GetTime().seconds;
      for (Star& star : stars) star.before = star.now;
      WaitForRetrace();
      for (Star& star : stars) {
        saver::Point p = saver::StarPoint(star.sx, star.sy, star.sz, cx, cy);
        if (s < 58 && saver::StarVisible(star.before)) g.PutPixel(star.before.x, star.before.y, 0);
        // A new pitch for each star from second 58 through second 0: 108..207 Hz at 58, 50..149 Hz
        // at 0.
        if (s > 57 || s == 0) l_.pc.speaker.Sound(static_cast<int>(random_.Below(100)) + s + 50);
        if (s == 1 || s == 31) l_.pc.speaker.NoSound();
        if (saver::StarVisible(p)) g.PutPixel(p.x, p.y, saver::StarColour(star.sz));
        star.now = p;
        star.sz = static_cast<std::int16_t>(star.sz - 3);
        // Keeps the divisor of StarPoint above 0. From 255 in steps of 3 a star takes 85 frames,
        // about 1.2 seconds at 70 Hz.
        if (star.sz < 1) star.sz = 255;
      }
    } while (!Woken());
    if (l_.pc.keyboard.KeyPressed()) l_.pc.keyboard.ReadKey();
    // The loop may end while a tone is still sounding.
    l_.pc.speaker.NoSound();
  }

  // The same wheel as saver::ApplyColourWheel, sent to the DAC entry by entry; the casts wrap as
  // its remainder does. The two must stay in step.
  void SetColourWheel(std::uint8_t p) {
    for (int i = 1; i <= 63; ++i) {
      auto c = static_cast<std::uint8_t>(i), rest = static_cast<std::uint8_t>(63 - i);
      SetDacEntry(l_, static_cast<std::uint8_t>(p + i), 0, rest, c);
      SetDacEntry(l_, static_cast<std::uint8_t>(p + i + 63), c, 0, rest);
      SetDacEntry(l_, static_cast<std::uint8_t>(p + i + 126), rest, c, 0);
    }
  }

  void EdgeMidpoint(int xa, int ya, int xb, int yb, int xm, int ym) {
    auto& g = l_.pc.graph;
    const int d = std::abs(xa - xb) + std::abs(ya - yb);
    std::uint8_t c = saver::EdgeColour(random_.Below(static_cast<std::uint32_t>(d)), roughness_, d,
                                       g.GetPixel(xa, ya), g.GetPixel(xb, yb));
    // Neighbouring boxes share edges; the first colour stays, so they meet without a seam.
    if (g.GetPixel(xm, ym) == 0) g.PutPixel(xm, ym, c);
  }

  // Once woken, every pending step ends at once.
  void Subdivide(int x1, int y1, int x2, int y2) {
    if (woken_) return;
    if (Woken()) {
      woken_ = true;
      return;
    }
    // Both sides must be short: a box one pixel wide but still tall goes on being halved in
    // height.
    if (x2 - x1 < 2 && y2 - y1 < 2) return;
    auto& g = l_.pc.graph;
    const int mx = (x1 + x2) / 2, my = (y1 + y2) / 2;
    // The edge midpoints and the centre become corners of the four smaller boxes, so they are set
    // before the recursion reads them.
    EdgeMidpoint(x1, y1, x2, y1, mx, y1);
    EdgeMidpoint(x2, y1, x2, y2, x2, my);
    EdgeMidpoint(x1, y2, x2, y2, mx, y2);
    EdgeMidpoint(x1, y1, x1, y2, x1, my);
    g.PutPixel(mx, my,
               (g.GetPixel(x1, y1) + g.GetPixel(x2, y1) + g.GetPixel(x2, y2) + g.GetPixel(x1, y2)) / 4);
    Subdivide(x1, y1, mx, my);
    Subdivide(mx, y1, x2, my);
    Subdivide(mx, my, x2, y2);
    Subdivide(x1, my, mx, y2);
  }

  // Draws a picture column by column; false when the user woke the screen saver meanwhile.
  template <typename Value>
  bool DrawColumns(Value value) {
    auto& g = l_.pc.graph;
    for (int x = 0; x <= 639; ++x) {
      for (int y = 0; y <= 479; ++y) g.PutPixel(x, y, value(x, y));
      // One poll per column keeps the cost down, and waking takes at most 480 pixels.
      if (Woken()) return false;
    }
    return true;
  }

  void PalettePicture() {
    Seed();
    roughness_ = (static_cast<int>(random_.Below(9)) + 21) / 10.0;
    auto phase = static_cast<std::uint8_t>(random_.Below(2));
    // The first phase, 0 or 1, also settles which way the wheel turns; rings and product replace
    // the phase afterwards but keep the direction.
    const bool up = phase == 0;
    SetColourWheel(0);

    int t = static_cast<int>(random_.Below(3)) + 1;
    if (choice_.picture != 0) t = choice_.picture;
    if (t == 1) {
      Subdivide(0, 0, 639, 479);
    } else if (t == 2) {
      int k = static_cast<int>(random_.Below(11)) + 1;
      if (choice_.ringShift != 0) k = choice_.ringShift;
      phase = static_cast<std::uint8_t>(k);
      if (!DrawColumns([k](int x, int y) { return saver::RingValue(x, y, k); })) return;
    } else {
      auto q = static_cast<std::uint16_t>((random_.Below(64) + 1) * 4);
      if (choice_.productStep != 0) q = static_cast<std::uint16_t>(choice_.productStep);
      // q runs from 4 to 256 in steps of 4, and 256 gives phase 0.
      phase = static_cast<std::uint8_t>(q % 256);
      if (!DrawColumns([q](int x, int y) { return saver::ProductValue(x, y, q); })) return;
    }

    do {
      SetColourWheel(phase);
      // The byte wraps at both ends, so a full turn takes 256 steps of 30 ms, about 7.7 seconds.
      phase = static_cast<std::uint8_t>(up ? phase + 1 : phase - 1);
      WaitMilliseconds(l_, 30);
    } while (!Woken());
  }

  Launcher& l_;
  SaverChoice choice_;
  SaverRandom random_;
  MouseState reference_;
  double roughness_ = 2.5;
  bool woken_ = false;
};

}  // namespace

namespace {

// LUMIROAD_SAVER_EFFECT (stars, plasma, rings or product) fixes the effect, so that the performance
// ledger can measure each one in the window; otherwise the random generator chooses.
SaverChoice ChoiceFromEnvironment() {
  SaverChoice choice;
  const char* effect = std::getenv("LUMIROAD_SAVER_EFFECT");
  if (!effect) return choice;
  std::string_view name(effect);
  if (name == "stars") choice.effect = 1;
  const char* pictures[] = {"plasma", "rings", "product"};
  for (int i = 0; i < 3; ++i)
    if (name == pictures[i]) {
      choice.effect = 2;
      // The order of the names must match the numbering of SaverChoice::picture. An unknown name
      // leaves the choice random.
      choice.picture = i + 1;
    }
  return choice;
}

}  // namespace

void ScreenSaver(Launcher& l) { ScreenSaver(l, ChoiceFromEnvironment()); }

void ScreenSaver(Launcher& l, const SaverChoice& choice) {
  // Its own message dialog polls MouseCall, whose idle count may come round again while it waits.
  if (l.saverRunning) {
    l.idleCount = 0;
    return;
  }
  // Clears the flag on every way out of the function, an exception included.
  struct Running {
    bool& flag;
    explicit Running(bool& f) : flag(f) { flag = true; }
    ~Running() { flag = false; }
  } running(l.saverRunning);
  Saver(l, choice).Run();
}

}  // namespace lumiroad
