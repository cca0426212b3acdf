/*
 * Output goes two ways: Write puts each byte on the text screen while the adapter is in text mode,
 * and hands the whole text to the backend in either mode. The cursor is kept in the BIOS data
 * area, so Put reads it afresh for each byte and stores it back afterwards.
 */
#include "platform/console.h"

#include <cstring>
#include <string>

#include "platform/backend.h"
#include "platform/bios.h"
#include "platform/cp437.h"
#include "platform/vga.h"

namespace pc {

void Console::Write(std::string_view text) {
  if (text.empty()) return;
  if (!vga_.GraphicsMode())
    for (unsigned char c : text) Put(c);
  backend_.ConsoleWrite(Cp437ToTerminal(text));
}

void Console::WriteLine(std::string_view text) {
  std::string line(text);
  line += "\r\n";
  Write(line);
}

void Console::Put(std::uint8_t c) {
  std::uint8_t* mem = TextScreenMemory();
  int row = bios_.CursorRow();
  int col = bios_.CursorColumn();
  switch (c) {
    case 7:
      // The backend still gets the bell, as Write passes it the text unfiltered.
      return;
    case 8:
      if (col > 0) --col;
      break;
    case 10:
      ++row;
      break;
    case 13:
      col = 0;
      break;
    default:
      mem[(row * kTextColumns + col) * 2] = c;
      mem[(row * kTextColumns + col) * 2 + 1] = attribute_;
      // The wrap comes at once: 80 characters from column 0 followed by CR LF leave an empty row
      // below them.
      if (++col >= kTextColumns) {
        col = 0;
        ++row;
      }
      break;
  }
  if (row >= kTextRows) {
    ScrollUp();
    row = kTextRows - 1;
  }
  bios_.SetCursor(row, col);
  vga_.MarkChanged();
}

void Console::ScrollUp() {
  std::uint8_t* mem = TextScreenMemory();
  std::memmove(mem, mem + kTextColumns * 2, (kTextRows - 1) * kTextColumns * 2);
  for (int i = 0; i < kTextColumns; ++i) {
    mem[((kTextRows - 1) * kTextColumns + i) * 2] = ' ';
    // The new row gets attribute 07h whatever the current colour, unlike ClearScreen, which fills
    // with attribute_.
    mem[((kTextRows - 1) * kTextColumns + i) * 2 + 1] = 0x07;
  }
}

void Console::GotoXY(int column, int row) {
  if (column < 1 || column > kTextColumns || row < 1 || row > kTextRows) return;
  bios_.SetCursor(row - 1, column - 1);
  vga_.MarkChanged();
}

int Console::WhereY() const { return bios_.CursorRow() + 1; }

void Console::ClearScreen() {
  std::uint8_t* mem = TextScreenMemory();
  for (int i = 0; i < kTextColumns * kTextRows; ++i) {
    mem[i * 2] = ' ';
    mem[i * 2 + 1] = attribute_;
  }
  bios_.SetCursor(0, 0);
  vga_.MarkChanged();
}

std::uint8_t* Console::TextScreenMemory() {
  // Chosen on each call, so a change to the equipment byte takes effect with the next access.
  return vga_.TextMemory(Vga::TextSegment(bios_.MonochromeAdapter()));
}

}  // namespace pc
