#include "platform/console.h"

#include <cstring>
#include <string>

#include "platform/cp437.h"
#include "platform/pc.h"

namespace pc {

void Console::Write(std::string_view text) {
  if (text.empty()) return;
  if (!pc_.vga.GraphicsMode())
    for (unsigned char c : text) Put(c);
  pc_.backend.ConsoleWrite(Cp437ToUtf8(text));
}

void Console::WriteLine(std::string_view text) {
  std::string line(text);
  line += "\r\n";
  Write(line);
}

void Console::Put(std::uint8_t c) {
  std::uint8_t* mem = pc_.TextScreenMemory();
  int row = pc_.bios.CursorRow();
  int col = pc_.bios.CursorColumn();
  switch (c) {
    case 7:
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
  pc_.bios.SetCursor(row, col);
  pc_.vga.MarkChanged();
}

void Console::ScrollUp() {
  std::uint8_t* mem = pc_.TextScreenMemory();
  std::memmove(mem, mem + kTextColumns * 2, (kTextRows - 1) * kTextColumns * 2);
  for (int i = 0; i < kTextColumns; ++i) {
    mem[((kTextRows - 1) * kTextColumns + i) * 2] = ' ';
    mem[((kTextRows - 1) * kTextColumns + i) * 2 + 1] = 0x07;
  }
}

void Console::GotoXY(int column, int row) {
  if (column < 1 || column > kTextColumns || row < 1 || row > kTextRows) return;
  pc_.bios.SetCursor(row - 1, column - 1);
  pc_.vga.MarkChanged();
}

int Console::WhereX() const { return pc_.bios.CursorColumn() + 1; }
int Console::WhereY() const { return pc_.bios.CursorRow() + 1; }

void Console::ClearScreen() {
  std::uint8_t* mem = pc_.TextScreenMemory();
  for (int i = 0; i < kTextColumns * kTextRows; ++i) {
    mem[i * 2] = ' ';
    mem[i * 2 + 1] = attribute_;
  }
  pc_.bios.SetCursor(0, 0);
  pc_.vga.MarkChanged();
}

}  // namespace pc
