// The run-time's standard text output: CP437 text written as a teletype onto the text screen (while the
// adapter is in text mode) at the BIOS cursor, with the current text colour, scrolling at the bottom,
// and handed to the backend as UTF-8 text (Cp437ToTerminal: a control byte other than CR, LF, TAB, BS and
// BEL goes as its glyph, so that nothing written reaches a terminal as a command). The bell character (7)
// rings and moves nothing.
#pragma once

#include <cstdint>
#include <string_view>

namespace pc {

class Backend;
class Bios;
class Vga;

class Console {
 public:
  Console(Vga& vga, Bios& bios, Backend& backend) : vga_(vga), bios_(bios), backend_(backend) {}
  void Write(std::string_view cp437);
  void WriteLine(std::string_view cp437);
  void SetTextColour(std::uint8_t colour) {
    attribute_ = static_cast<std::uint8_t>((attribute_ & 0xF0) | (colour & 0x0F));
  }
  // Cursor position, 1-based as the run-time counts it.
  void GotoXY(int column, int row);
  int WhereY() const;
  // Clears the text screen and homes the cursor.
  void ClearScreen();

 private:
  void Put(std::uint8_t c);
  void ScrollUp();
  std::uint8_t* TextScreenMemory();
  Vga& vga_;
  Bios& bios_;
  Backend& backend_;
  std::uint8_t attribute_ = 0x07;
};

}  // namespace pc
