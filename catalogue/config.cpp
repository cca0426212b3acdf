#include "catalogue/config.h"

#include <array>
#include <charconv>
#include <string>

#include "catalogue/changer.h"
#include "catalogue/map_file.h"
#include "dialogs/dialog.h"
#include "platform/dos.h"
#include "state/catalogue.h"
#include "state/launcher.h"

namespace lumiroad {

namespace {

// A line of the header box: 0xDB, a blank, the text padded with blanks to 39 characters, 0xDB.
std::string BoxLine(std::string_view text) {
  std::string line = "\xDB ";
  line += text;
  line.resize(2 + 39, ' ');
  line += '\xDB';
  return line;
}

// A box edge or divider: 0xDB, forty times `fill`, 0xDB.
std::string BoxEdge(char fill) { return "\xDB" + std::string(40, fill) + "\xDB"; }

// The decimal number a whole line holds: an optional sign and digits, nothing else.
bool ParseWholeNumber(std::string_view text, long& value) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return false;
  const char* end = text.data() + text.size();
  auto [ptr, ec] = std::from_chars(text.data(), end, value);
  return ec == std::errc() && ptr == end;
}

// The number of a line, or 1 when the line is not a whole number in lo..hi.
long NumberOr1(std::string_view text, long lo, long hi) {
  long value = 0;
  if (!ParseWholeNumber(text, value) || value < lo || value > hi) return 1;
  return value;
}

}  // namespace

void ResetConfiguration(Launcher& l) {
  l.catalogue = Catalogue{};
  l.colours.BaseColour = "rGb";
  l.colours.ButtonColour = "RGB";
}

void LoadConfiguration(Launcher& l) {
  ResetConfiguration(l);
  {
    pc::TextFile ini(l.pc.dos, kConfigurationFile);
    if (!ini.Reset()) return;
    for (int i = 1; i <= 10; ++i) ini.ReadLine();
    l.colours.BaseColour = ini.ReadLine(3);
    l.colours.ButtonColour = ini.ReadLine(3);
    ini.ReadLine();
    Catalogue& c = l.catalogue;
    for (auto& name : c.RowNames) name.clear();
    ini.ReadLine();
    c.MapName = ini.ReadLine(kMapNameWidth);
    c.SelectedRow = static_cast<std::uint8_t>(NumberOr1(ini.ReadLine(), 1, kListRows));
    c.DetailTab = static_cast<std::uint8_t>(NumberOr1(ini.ReadLine(), 0, 255));
    // Taken as read, within a range whose arithmetic in the list (pages, thumb) cannot overflow.
    c.TopEntry = static_cast<std::int32_t>(NumberOr1(ini.ReadLine(), -(1L << 30), 1L << 30));
    ini.Close();
  }
  InsertDiscOfMap(l);
  LoadCatalogue(l);
}

std::string ConfigurationText(std::string_view baseColour, std::string_view buttonColour,
                              const Catalogue& c) {
  const std::array<std::string, 19> lines = {
      BoxEdge('\xDF'),
      "\xDB Lumiroad Version 10 Configuration File \xDB",
      BoxEdge('\xC4'),
      BoxLine("Copyright (c) 1996 Timo Harkenberg"),
      BoxLine("Alle Rechte vorbehalten."),
      BoxEdge('\xC4'),
      BoxLine("Programmiert von Timo Harkenberg"),
      BoxEdge('\xDC'),
      "",
      "@Colors",
      std::string(baseColour),
      std::string(buttonColour),
      "",
      "@Map",
      c.MapName,
      std::to_string(c.SelectedRow),
      std::to_string(c.DetailTab),
      std::to_string(c.TopEntry),
      "",
  };
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  return text + "@End";
}

bool SaveConfiguration(Launcher& l) {
  const std::string text = ConfigurationText(l.colours.BaseColour, l.colours.ButtonColour, l.catalogue);
  // Rewrite replaces the file only when Close commits everything written, so a failed save leaves the
  // previous configuration whole.
  pc::TextFile ini(l.pc.dos, kConfigurationFile);
  bool saved = ini.Rewrite();
  if (saved) {
    ini.Write(text);
    saved = ini.Close();
  }
  if (!saved) ShowDialog(l, "Fehlermeldung", "Die Konfiguration konnte nicht", "gespeichert werden!", DlgOk);
  return saved;
}

}  // namespace lumiroad
