// The window backend's screen: presenting frames (only the changed parts in graphics mode), screenshots,
// full screen.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <tuple>

#include "platform/indexed_png.h"
#include "platform/sdl/sdl_backend.h"

namespace pc::sdl {

namespace {

std::int64_t EpochMicros() {
  return std::chrono::duration_cast<std::chrono::microseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// Tells, when LUMIROAD_REPORT_FIRST_FRAME is set, when a first frame was presented: to that file, or to
// the standard error when the value is "1" or "-".
void ReportFrame(const char* what) {
  const char* target = std::getenv("LUMIROAD_REPORT_FIRST_FRAME");
  if (!target) return;
  std::string line = std::string(what) + " " + std::to_string(EpochMicros()) + "\n";
  if (!*target || std::strcmp(target, "1") == 0 || std::strcmp(target, "-") == 0) {
    std::fputs(line.c_str(), stderr);
    return;
  }
  if (std::FILE* f = std::fopen(target, "a")) {
    std::fputs(line.c_str(), f);
    std::fclose(f);
  }
}

}  // namespace

// Presentation ---------------------------------------------------------------------------------------

namespace {

// A window's update costs about as much per rectangle as for 600 of its pixels (measured under Xvfb):
// neighbours are sent as one rectangle where that is cheaper.
constexpr int kJoinSlack = 600;

}  // namespace

bool SdlBackend::DisplayChanged() const {
  if (!display_) return false;
  const Display& d = *display_;
  bool pointer = d.PointerVisible();
  if (pointer != shownPointer_) return true;
  if (pointer) {
    if (d.PointerX() != shownPointerX_ || d.PointerY() != shownPointerY_) return true;
    if (d.Pointer() != shownShape_) return true;
  }
  if (d.GraphicsMode() != shownGraphics_) return true;
  // The framebuffer's drawings are counted, so a drawing is known without a look at the pixels.
  if (d.GraphicsMode()) return d.Drawn().count != shownDrawCount_ || shownDac_ != d.Dac();
  return shownText_.size() != static_cast<std::size_t>(kTextColumns * kTextRows * 2) ||
         std::memcmp(shownText_.data(), d.TextScreen(), shownText_.size()) != 0 ||
         shownCursor_ != d.CursorRow() * kTextColumns + d.CursorColumn();
}

void SdlBackend::PresentIfDue() {
  if (pending_ && Clock::now() >= nextPresent_) Present();
}

void SdlBackend::Present() {
  pending_ = false;
  nextPresent_ = Clock::now() + frameInterval_;
  if (!window_ || !display_) return;
  SDL_Surface* surface = SDL_GetWindowSurface(window_);
  if (!surface) return;
  const Display& d = *display_;
  Letterbox box = FitScreen(surface->w, surface->h);
  if (surface->format->BytesPerPixel != 4) {
    // A window of another depth: scale into a 32-bit picture and let SDL convert it.
    ComposeScreen(d, true, image_);
    SDL_Surface* picture =
        SDL_CreateRGBSurfaceWithFormat(0, surface->w, surface->h, 32, SDL_PIXELFORMAT_RGB888);
    if (!picture) return;
    ScaleInto(image_, box, static_cast<std::uint32_t*>(picture->pixels), picture->w, picture->h,
              picture->pitch / 4);
    SDL_BlitSurface(picture, nullptr, surface, nullptr);
    SDL_FreeSurface(picture);
    SDL_UpdateWindowSurface(window_);
    wholeFrame_ = true;
    RememberShown();
    return;
  }

  // In graphics mode with the palette unchanged only what was drawn since the last frame is composed and
  // sent to the window (a star field draws a few hundred pixels a frame); anything else is drawn whole.
  std::vector<PictureRect>& rects = rects_;
  rects.clear();
  const bool partial = !wholeFrame_ && surface == presentedSurface_ && surface->w == presentedWidth_ &&
                       surface->h == presentedHeight_ && d.GraphicsMode() && shownGraphics_ &&
                       d.Dac() == shownDac_ && image_.height == kScreenHeight &&
                       DrawnSince(d.Drawn(), shownDrawCount_, rects);
  if (partial) {
    const bool pointerChanged = d.PointerVisible() != shownPointer_ || d.PointerX() != shownPointerX_ ||
                                d.PointerY() != shownPointerY_ || d.Pointer() != shownShape_;
    // The pointer is drawn over a fresh copy of its square whenever anything is drawn.
    if (pointerChanged || !rects.empty()) {
      for (auto [visible, x, y, shape] :
           {std::tuple{shownPointer_, shownPointerX_, shownPointerY_, shownShape_},
            std::tuple{d.PointerVisible(), d.PointerX(), d.PointerY(), d.Pointer()}}) {
        PictureRect r = PointerRect(x, y, shape);
        if (visible && r.x1 > r.x0) rects.push_back(r);
      }
    }
    // Without the pointer the picture is the framebuffer itself: it is scaled from there.
    if (d.PointerVisible()) ComposeRects(d, true, rects, image_);
  } else {
    ComposeScreen(d, true, image_);
    for (auto& c : image_.rgb) c = SDL_MapRGB(surface->format, (c >> 16) & 0xFF, (c >> 8) & 0xFF, c & 0xFF);
  }
  presentedSurface_ = surface;
  presentedWidth_ = surface->w;
  presentedHeight_ = surface->h;
  wholeFrame_ = false;

  if (!partial || !rects.empty()) {
    if (SDL_MUSTLOCK(surface)) SDL_LockSurface(surface);
    auto* pixels = static_cast<std::uint32_t*>(surface->pixels);
    std::vector<SDL_Rect>& windowRects = windowRects_;
    windowRects.clear();
    if (!partial) {
      ScaleInto(image_, box, pixels, surface->w, surface->h, surface->pitch / 4);
    } else {
      const std::uint8_t* indices = d.PointerVisible() ? image_.indices.data() : d.Pixels();
      ScaleRectsInto(image_, box, rects, pixels, surface->pitch / 4, indices);
      // Neighbours go to the window as one rectangle where that is cheaper; the pixels between them are
      // on the surface already.
      const int scale = std::max(box.scale, 1);
      JoinNeighbours(rects, std::max(16, kJoinSlack / (scale * scale)), joinedRects_);
      for (const PictureRect& rect : joinedRects_) {
        PictureRect w = WindowRect(image_, box, rect);
        windowRects.push_back({w.x0, w.y0, w.x1 - w.x0, w.y1 - w.y0});
      }
    }
    if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
    if (!partial)
      SDL_UpdateWindowSurface(window_);
    else
      SDL_UpdateWindowSurfaceRects(window_, windowRects.data(), static_cast<int>(windowRects.size()));
  }
  RememberShown();
}

void SdlBackend::RememberShown() {
  const Display& d = *display_;
  shownGraphics_ = d.GraphicsMode();
  if (shownGraphics_) {
    shownDrawCount_ = d.Drawn().count;
    shownDac_ = d.Dac();
  } else {
    shownText_.assign(d.TextScreen(), d.TextScreen() + kTextColumns * kTextRows * 2);
    shownCursor_ = d.CursorRow() * kTextColumns + d.CursorColumn();
  }
  shownPointer_ = d.PointerVisible();
  shownPointerX_ = d.PointerX();
  shownPointerY_ = d.PointerY();
  shownShape_ = d.Pointer();

  if (!firstFrameReported_) {
    firstFrameReported_ = true;
    ReportFrame("first-frame");
  }
  if (shownGraphics_ && !firstGraphicsReported_) {
    firstGraphicsReported_ = true;
    ReportFrame("first-graphics-frame");
  }
  if (shownGraphics_ && !mainScreenReported_ && d.Drawn().mainScreen &&
      shownDrawCount_ >= d.Drawn().mainScreen) {
    mainScreenReported_ = true;
    ReportFrame("main-screen-frame");
  }
}

void SdlBackend::Screenshot() {
  if (!display_) return;
  std::filesystem::path directory =
      config_.screenshotDirectory ? config_.screenshotDirectory() : std::filesystem::current_path();
  std::error_code ec;
  std::filesystem::path file;
  for (int n = 1; n <= 9999; ++n) {
    char name[16];
    std::snprintf(name, sizeof name, "SHOT%04d.PNG", n);
    if (!std::filesystem::exists(directory / name, ec)) {
      file = directory / name;
      break;
    }
  }
  std::string error;
  bool ok = false;
  if (file.empty()) {
    error = "no free screenshot name in " + directory.string();
  } else if (display_->GraphicsMode()) {
    ok = WriteIndexedPng(file, kScreenWidth, kScreenHeight, display_->Pixels(), display_->Dac(), &error);
  } else {
    ScreenImage text;
    ComposeScreen(*display_, false, text);
    ok = WriteIndexedPng(file, text.width, text.height, text.indices.data(), TextPalette(), &error);
  }
  if (ok)
    std::fprintf(stderr, "lumiroad: screenshot %s\n", file.string().c_str());
  else
    std::fprintf(stderr, "lumiroad: screenshot failed: %s\n",
                 error.empty() ? file.string().c_str() : error.c_str());
}

bool SdlBackend::FullScreen() const {
  return window_ && (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP);
}

void SdlBackend::ToggleFullscreen() {
  bool full = SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP;
  SDL_SetWindowFullscreen(window_, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
  pending_ = true;
  wholeFrame_ = true;
}

}  // namespace pc::sdl
