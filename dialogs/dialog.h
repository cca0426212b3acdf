// The universal dialog: the one modal window through which the program talks to the user: messages,
// questions and one-line text input. It sizes itself to its texts, dims the screen behind it and answers
// whether the user confirmed, with the text of its field.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "graphics/screen_rect.h"

namespace lumiroad {

struct Launcher;

enum class DialogButtons : std::uint8_t { Ok = 1, OkCancel = 2, YesNo = 3 };
inline constexpr DialogButtons DlgOk = DialogButtons::Ok;
inline constexpr DialogButtons DlgOkCancel = DialogButtons::OkCancel;
inline constexpr DialogButtons DlgYesNo = DialogButtons::YesNo;

// What a dialog holds besides its texts. The program's own number for a kind is its buttons' number,
// 10 more with a field and 100 more with "Suche" (Code and FromCode).
struct DialogKind {
  DialogButtons buttons = DialogButtons::Ok;
  bool field = false;   // a one-line text field
  bool search = false;  // "Suche" in the middle, which fills the field from the file finder

  constexpr std::uint8_t Code() const {
    return static_cast<std::uint8_t>(static_cast<int>(buttons) + (field ? 10 : 0) + (search ? 100 : 0));
  }
  static constexpr DialogKind FromCode(std::uint8_t code) {
    return {static_cast<DialogButtons>(code % 10), code % 100 >= 10, code >= 100};
  }
  bool operator==(const DialogKind&) const = default;
};

// Where a dialog keeps the screen under it: TEMPORY\FENSTER.TMP, or SFENSTER.TMP for a dialog opened
// over a window that keeps its own background in FENSTER.TMP (the file finder's drive dialog).
enum class DialogSlot { Own, Nested };

struct DialogRequest {
  std::string_view title, text1, text2;  // CP437; a CR (13) inside a text breaks the line
  DialogKind kind;
  std::string_view preset;  // the field's text at the start
  DialogSlot slot = DialogSlot::Own;
};

struct DialogAnswer {
  bool confirmed = false;
  std::string text;  // what the field held when the user confirmed; empty otherwise
};

// Runs one dialog to its end. Without room for the window: the bell, and not confirmed.
DialogAnswer RunDialog(Launcher& l, const DialogRequest& request);

// A message or a question: true when confirmed (OK, Ja).
bool ShowDialog(Launcher& l, std::string_view title, std::string_view text1, std::string_view text2,
                DialogButtons buttons);

// A dialog with a text field that starts with `preset`: the confirmed text, or nothing.
std::optional<std::string> AskText(Launcher& l, std::string_view title, std::string_view text1,
                                   std::string_view text2, DialogButtons buttons = DlgOkCancel,
                                   std::string_view preset = {}, DialogSlot slot = DialogSlot::Own);

// The information box: drawn and left on the screen at once, without waiting and without keeping the
// screen under it.
void ShowInfoBox(Launcher& l, std::string_view title, std::string_view text1, std::string_view text2);

// The CR line break, for building dialog texts.
inline constexpr char kCR = '\r';

// The dialog's rectangle as its texts and kind size and place it (also used again for "Zentrieren"):
// width from the title and the longest line, height from the lines, centred on the screen, at least
// 210..430 wide, and for the input kinds 13 pixels taller at each end and at least 162..478 wide.
Rect ComputeDialogRect(std::string_view title, std::string_view text1, std::string_view text2,
                       DialogKind kind);
// The capacity of the field: 80 slots.
inline constexpr int kDialogFieldSlots = 80;

}  // namespace lumiroad
