/*
 * Builds a box from a frame, a face and a caption, each coloured by a fixed base entry plus the
 * box's shade. DrawBox puts the three together, raised or pressed, while DrawButtonFrame redraws
 * the frame alone, which is enough to light a button. The click and hover routines run their own
 * poll loops until the button, the pointer or the keyboard ends them, and hide the pointer around
 * each redraw. They judge by the position in l.mouse, so a poll must come before the first test.
 */
#include "graphics/box.h"

#include <string>

#include "graphics/mouse_call.h"
#include "state/launcher.h"

namespace lumiroad {

namespace {

// Base entries of the colour roles; the shade is added to each.
struct FrameColours {
  int outerTopLeft, innerTopLeft, outerBottomRight, innerBottomRight;
};

constexpr int kRaisedFace = 50, kRaisedCaption = 35;
constexpr int kPressedFace = 44, kPressedCaption = 29;
constexpr int kTitleCaption = 130;  // an ordinary caption, pressed, in a box of shade 323

// The raised outer light edge takes entry 80 itself under the shades 14 and 21 (the buttons of a second
// and a third nested dialog); the base is chosen so that base + shade gives it.
FrameColours RaisedFrame(std::int32_t shade) {
  return {shade == 14 || shade == 21 ? 80 - shade : 68, 58, 30, 40};
}
constexpr FrameColours kPressedFrame{32, 37, 54, 49};

// Only the low 8 bits of an index count; (base + shade) taken modulo 256.
int Colour(std::int32_t base, std::int32_t shade) { return static_cast<int>((base + shade) & 0xFF); }

struct Box {
  int x1, y1, x2, y2;
};

// Each line stops where the next begins, so no pixel of a ring is drawn twice; the bottom-left and
// top-right corners belong to the bottom and right edges.
void DrawFrame(Launcher& l, const Box& b, const FrameColours& c, std::int32_t shade) {
  auto& g = l.pc.graph;
  g.SetColor(Colour(c.outerTopLeft, shade));
  g.Line(b.x1, b.y1, b.x2 - 1, b.y1);
  g.Line(b.x1, b.y1 + 1, b.x1, b.y2 - 1);
  g.SetColor(Colour(c.innerTopLeft, shade));
  g.Line(b.x1 + 1, b.y1 + 1, b.x2 - 2, b.y1 + 1);
  g.Line(b.x1 + 1, b.y1 + 2, b.x1 + 1, b.y2 - 2);
  g.SetColor(Colour(c.outerBottomRight, shade));
  g.Line(b.x1, b.y2, b.x2, b.y2);
  g.Line(b.x2, b.y2 - 1, b.x2, b.y1);
  g.SetColor(Colour(c.innerBottomRight, shade));
  g.Line(b.x1 + 1, b.y2 - 1, b.x2 - 1, b.y2 - 1);
  g.Line(b.x2 - 1, b.y2 - 2, b.x2 - 1, b.y1 + 1);
}

void DrawFace(Launcher& l, const Box& b, int colour) {
  l.pc.graph.SetFillStyle(1, colour);
  l.pc.graph.Bar(b.x1 + 2, b.y1 + 2, b.x2 - 2, b.y2 - 2);
}

// The caption or glyph, offset by o (0 raised, 1 pressed), in the colour already set.
void DrawCaption(Launcher& l, const Box& b, std::string_view caption, int o) {
  auto& g = l.pc.graph;
  const int x1 = b.x1 + o, y1 = b.y1 + o, x2 = b.x2 + o, y2 = b.y2 + o;
  // The middle column, where the arrows have their tip: a box from 0 to 19 gives 19 - 9 = 10, and
  // 11 when pressed.
  const int a = b.x2 - (b.x2 - b.x1) / 2 + o;
  if (caption == "x") {
    g.Line(x1 + 4, y1 + 4, x2 - 3, y2 - 3);
    g.Line(x1 + 5, y1 + 4, x2 - 3, y2 - 4);
    g.Line(x1 + 4, y2 - 4, x2 - 3, y1 + 3);
    g.Line(x1 + 5, y2 - 4, x2 - 3, y1 + 4);
  } else if (caption == "o") {
    g.Rectangle(x1 + 4, y1 + 4, x2 - 4, y2 - 4);
    g.Line(x1 + 5, y1 + 5, x2 - 5, y1 + 5);
  } else if (caption == "O") {
    g.Rectangle(x1 + 4, y1 + 4, x2 - 4, y2 - 4);
  } else if (caption == "-") {
    const int m = b.y1 + (b.y2 - b.y1) / 2 + o;
    g.Rectangle(x1 + 4, m - 2, x2 - 4, m + 2);
  } else if (caption == kArrowUp) {
    g.Line(a, y1 + 4, x1 + 4, y2 - 4);
    g.Line(a, y1 + 4, x2 - 4, y2 - 4);
    g.Line(x1 + 4, y2 - 4, x2 - 4, y2 - 4);
  } else if (caption == kArrowDown) {
    g.Line(x1 + 4, y1 + 4, x2 - 4, y1 + 4);
    g.Line(x1 + 4, y1 + 4, a, y2 - 4);
    g.Line(x2 - 4, y1 + 4, a, y2 - 4);
  } else if (caption == "OK" || caption == "Ja") {
    DrawClippedText(l, x1 + 41, y1 + 3, caption);
  } else if (caption == "Nein") {
    g.OutTextXY(x1 + 35, y1 + 3, caption);
  } else if (caption == "Suche") {
    g.OutTextXY(x1 + 30, y1 + 3, caption);
  } else if (caption == "Abbrechen") {
    DrawClippedText(l, x1 + 15, y1 + 3, caption);
  } else {
    DrawClippedText(l, x1 + 5, y1 + 3, caption);
  }
}

// Has to name the same captions as the branches of DrawCaption: DrawBox uses it to tell ordinary
// text, which gets its own colour at shade 323, from the rest.
bool IsGlyphOrFixedCaption(std::string_view caption) {
  return caption == "x" || caption == "o" || caption == "O" || caption == "-" || caption == kArrowUp ||
         caption == kArrowDown || caption == "OK" || caption == "Ja" || caption == "Nein" ||
         caption == "Suche" || caption == "Abbrechen";
}

bool Inside(const MouseState& m, int x1, int y1, int x2, int y2) {
  return m.x >= x1 && m.x <= x2 && m.y >= y1 && m.y <= y2;
}

}  // namespace

void DrawBox(Launcher& l, const Rect& box, int shade, std::string_view caption, bool pressed) {
  if (caption.size() > 255) caption = caption.substr(0, 255);
  const std::string text(caption);
  const Box b{box.x1, box.y1, box.x2, box.y2};
  auto& g = l.pc.graph;
  if (!pressed) {
    DrawFrame(l, b, RaisedFrame(shade), shade);
    DrawFace(l, b, Colour(kRaisedFace, shade));
    g.SetColor(Colour(kRaisedCaption, shade));
    DrawCaption(l, b, text, 0);
  } else {
    DrawFace(l, b, Colour(kPressedFace, shade));
    // By the usual rule shade 323 would give 29 + 323 = 352, which wraps to entry 96; an ordinary
    // caption takes entry 130 instead.
    if (shade == 323 && !IsGlyphOrFixedCaption(text))
      g.SetColor(kTitleCaption);
    else
      g.SetColor(Colour(kPressedCaption, shade));
    DrawCaption(l, b, text, 1);
    // Drawn last, so the frame covers whatever part of the shifted caption reaches the border.
    DrawFrame(l, b, kPressedFrame, shade);
  }
}

void DrawButtonFrame(Launcher& l, const Rect& box, int shade, bool lit) {
  const Box b{box.x1, box.y1, box.x2, box.y2};
  // The lit outer edges swap light and dark, and the inner ones use base 50, the same as the
  // raised face, so the inner bevel disappears into it.
  if (lit)
    DrawFrame(l, b, {40, 50, 58, 50}, shade);
  else
    DrawFrame(l, b, RaisedFrame(shade), shade);
}

void DrawClippedText(Launcher& l, int x, int y, std::string_view text) {
  auto& g = l.pc.graph;
  g.MoveTo(x, y);
  // A character needs 8 pixels, so the last possible start is x = 631. One that does not fit
  // leaves the position where it is, and therefore all later ones are skipped too.
  for (char c : text)
    if (g.GetX() + 8 <= 639) g.OutText(std::string_view(&c, 1));
}

void LightWhileHovered(Launcher& l, const Rect& box, int shade) {
  MouseCall(l, MouseService::Hide);
  DrawButtonFrame(l, box, shade, true);
  MouseCall(l, MouseService::Show);
  // A key is only looked at, not read, so it stays pending for the caller. Polling through
  // MouseCall keeps the clock running meanwhile.
  do {
    MouseCall(l, MouseService::Poll);
  } while (l.mouse.buttons == 0 && Inside(l.mouse, box.x1, box.y1, box.x2, box.y2) &&
           !l.pc.keyboard.KeyPressed());
  MouseCall(l, MouseService::Hide);
  DrawButtonFrame(l, box, shade, false);
  MouseCall(l, MouseService::Show);
}

bool ButtonClicked(Launcher& l, const Rect& box, int shade, std::string_view caption) {
  if (caption.size() > 255) caption = caption.substr(0, 255);
  const std::string text(caption);
  bool result = false;
  auto inside = [&] { return Inside(l.mouse, box.x1, box.y1, box.x2, box.y2); };
  // Tests the position of the last poll, so a box the pointer is not on costs no driver call.
  if (!inside() || Ending(l)) return false;

  MouseCall(l, MouseService::Poll);
  if (l.mouse.buttons != 0) {
    MouseCall(l, MouseService::Hide);
    DrawBox(l, box, shade, text, true);
    MouseCall(l, MouseService::Show);
    do {
      MouseCall(l, MouseService::Poll);
    } while (l.mouse.buttons != 0 && inside() && !l.pc.keyboard.KeyPressed());
    MouseCall(l, MouseService::Hide);
    DrawBox(l, box, shade, text, false);
    MouseCall(l, MouseService::Show);
    // Dragging off the box with the button held ends the loop outside and gives false; a key
    // pressed while the pointer is still on it gives true.
    result = inside();
  } else {
    LightWhileHovered(l, box, shade);
  }
  // Leaves fresh coordinates and buttons for the caller's next test.
  MouseCall(l, MouseService::Poll);
  return result;
}

}  // namespace lumiroad
