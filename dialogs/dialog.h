// ShowDialog: the one modal window through which the program talks to the user: messages, questions
// and one-line text input. It sizes itself to its texts, dims the screen behind it and returns true for
// a confirmation; an input kind leaves the confirmed text in Launcher::DialogInput.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace lumiroad {

struct Launcher;

inline constexpr std::uint8_t DlgOk = 1;
inline constexpr std::uint8_t DlgOkCancel = 2;
inline constexpr std::uint8_t DlgYesNo = 3;
inline constexpr std::uint8_t DlgInput = 10;
inline constexpr std::uint8_t DlgSearch = 100;

// Title, Text1 and Text2 are CP437; a CR (13) inside a text breaks the line. A title ending in byte 255
// makes an information box that is drawn and left on the screen at once.
bool ShowDialog(Launcher& l, std::string title, std::string text1, std::string text2, std::uint8_t kind);

// The CR line break, for building dialog texts.
inline constexpr char kCR = '\r';

// The dialog's rectangle as its texts and kind size and place it (also used again for "Zentrieren"):
// width from the title and the longest line, height from the lines, centred on the screen, at least
// 210..430 wide, and for the input kinds 13 pixels taller at each end and at least 162..478 wide.
struct DialogRect {
  std::int16_t x1, y1, x2, y2;
  bool operator==(const DialogRect&) const = default;
};
DialogRect ComputeDialogRect(std::string_view title, std::string_view text1, std::string_view text2,
                             std::uint8_t kind);
// Whether a kind has a text field (11, 12, 13, 112 and 113).
bool DialogHasField(std::uint8_t kind);
// The capacity of the field: 80 slots.
inline constexpr int kDialogFieldSlots = 80;

}  // namespace lumiroad
