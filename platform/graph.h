// Drawing in the BGI style on the VGA framebuffer: the operations the launcher relies on, with their
// fixed metrics (8-pixel character advance, the 8×16 code page 437 font, text's top-left at the
// position). Colours are palette indices of which only the low 8 bits count. Justification, line style,
// write mode and viewport never change: left/top, solid thin lines, copy, the whole screen (drawing is
// clipped to it).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/font.h"

namespace pc {

class Vga;
class Dos;

class Graph {
 public:
  static constexpr int grOk = 0;
  static constexpr int grNotDetected = -2;
  static constexpr int grFileNotFound = -3;
  static constexpr int grInvalidDriver = -4;
  static constexpr int grFontNotFound = -8;
  static constexpr int grInvalidMode = -10;
  static constexpr int kFirstUserDriver = 10;  // the number InstallUserDriver gives the first driver
  static constexpr int kMode640x480x256 = 2;

  // The font file is read at the first InitGraph; a missing or malformed font makes InitGraph fail.
  Graph(Vga& vga, Dos& dos, std::string fontPath);
  ~Graph();

  // Registers a user driver by name ("VGAVESA"); returns its driver number.
  int InstallUserDriver(std::string_view name);
  // Looks for <path>\<NAME>.BGI through DOS (relative to the current directory), loads the font and, with
  // mode 2, enters 640×480×256. GraphResult tells the outcome.
  void InitGraph(int driver, int mode, std::string_view path);
  // The result of the last InitGraph (0 = graphics on); reading it resets it to 0, as the BGI does.
  int GraphResult();
  // Back to text mode 3.
  void CloseGraph();

  void SetTextStyle(int font, int direction, int size);
  void SetColor(int colour);
  int GetColor() const { return colour_; }
  void SetFillStyle(int pattern, int colour);

  void Line(int x1, int y1, int x2, int y2);                        // both ends included
  void Rectangle(int x1, int y1, int x2, int y2);                   // outline in the drawing colour
  void Bar(int x1, int y1, int x2, int y2);                         // fill in the fill colour, no outline
  void Bar3D(int x1, int y1, int x2, int y2, int depth, bool top);  // fill plus outline

  void MoveTo(int x, int y);
  int GetX() const { return cpX_; }
  int GetY() const { return cpY_; }
  void OutText(std::string_view cp437);  // at the current position, which advances 8 per character
  void OutTextXY(int x, int y, std::string_view cp437);

  int GetMaxX() const { return 639; }
  int GetMaxY() const { return 479; }
  std::uint8_t GetPixel(int x, int y) const;  // 0 outside the screen
  void PutPixel(int x, int y, int colour);

  // Bytes of an image of the rectangle: a 4-byte header (width − 1, height − 1, little-endian words) and
  // the pixels row by row. 0 when that would not fit in 16 bits (640 × 100 fits).
  std::uint16_t ImageSize(int x1, int y1, int x2, int y2) const;
  // Copies the rectangle into `buffer` (ImageSize bytes); pixels outside the screen read as 0.
  void GetImage(int x1, int y1, int x2, int y2, std::uint8_t* buffer) const;
  // Puts an image back with its top-left at (x, y), clipped to the screen. Mode 0 is copy.
  void PutImage(int x, int y, const std::uint8_t* buffer, int mode);

  // The loaded font (after a successful InitGraph), for the text screen as well.
  const Font* LoadedFont() const { return font_ ? &*font_ : nullptr; }
  bool LoadFont();  // loads the font if not yet loaded; false when it cannot be

  // Whether the driver file (a DOS path such as "GRAPH\VGAVESA.BGI") exists. Defaults to asking DOS;
  // tests may replace it.
  std::function<bool(std::string_view dosPath)> driverExists;

 private:
  void Plot(int x, int y, int colour);
  void DrawChar(int x, int y, std::uint8_t c);

  Vga& vga_;
  Dos& dos_;
  std::string fontPath_;
  std::optional<Font> font_;
  std::vector<std::string> userDrivers_;  // driver number kFirstUserDriver + i
  int result_ = 0;
  int colour_ = 15;
  int fillPattern_ = 1;
  int fillColour_ = 15;
  int textFont_ = 0, textDirection_ = 0, textSize_ = 1;
  int cpX_ = 0, cpY_ = 0;
};

}  // namespace pc
