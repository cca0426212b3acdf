// Map files built line by line, and a launcher on a temp C: drive to read and rewrite them.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "catalogue/map_file.h"
#include "tests/support/harness.h"

namespace cattest {

struct Entry {
  std::string name = "Spiel";
  std::string medium = "CD 1";
  std::string art = "Action";
  std::string system = "DOS";
  std::string bewertung = "***";
  std::string pruefdatei = "D:\\SPIEL\\SPIEL.EXE";
  std::vector<std::string> description;
  std::vector<std::string> batch;
};

// The lines of one entry block, separator included.
inline std::vector<std::string> EntryLines(const Entry& e) {
  std::vector<std::string> lines = {e.name,
                                    e.medium,
                                    e.art,
                                    e.system,
                                    e.bewertung,
                                    e.pruefdatei,
                                    std::string(lumiroad::kDescriptionHeader)};
  lines.insert(lines.end(), e.description.begin(), e.description.end());
  lines.emplace_back(lumiroad::kBatchHeader);
  lines.insert(lines.end(), e.batch.begin(), e.batch.end());
  lines.push_back(lumiroad::kSeparator);
  return lines;
}

// A whole map: title, separator and the entries, every line ended by CR LF.
inline std::string MapOf(const std::vector<Entry>& entries, const std::string& title = "Testkarte") {
  std::vector<std::string> lines = {title, lumiroad::kSeparator};
  for (const Entry& e : entries) {
    auto more = EntryLines(e);
    lines.insert(lines.end(), more.begin(), more.end());
  }
  return support::MapText(lines);
}

// Entries named "E1", "E2", ...
inline std::vector<Entry> Numbered(int count) {
  std::vector<Entry> entries(count);
  for (int i = 0; i < count; ++i) entries[i].name = "E" + std::to_string(i + 1);
  return entries;
}

struct MapFixture {
  support::LauncherFixture fx;
  lumiroad::Launcher& l() { return fx.l(); }
  lumiroad::Catalogue& cat() { return fx.l().catalogue; }

  void WriteMap(const std::string& bytes, const std::string& name = "TEST") {
    fx.drive.Write("MAPS/" + name + ".MAP", bytes);
  }
  std::string ReadMap(const std::string& name = "TEST") { return fx.drive.Read("MAPS/" + name + ".MAP"); }

  // Opens the map named `name` at the given position.
  void Load(int top = 1, int row = 1, const std::string& name = "TEST") {
    cat().MapName = name;
    cat().TopEntry = top;
    cat().SelectedRow = static_cast<std::uint8_t>(row);
    lumiroad::LoadCatalogue(l());
  }

  // Runs fn with Enter typed at the first poll and tells whether it showed a message: a dialog takes
  // the Enter and closes (one that cannot open rings the bell). fn must return.
  bool ShowsMessage(const std::function<void()>& fn) {
    fx.console.str("");
    fx.pc->bios.ClearKeys();
    fx.SetScript("key Enter\nwait 3600000\n");
    bool returned = fx.Run(fn);
    EXPECT_TRUE(returned) << "the operation did not come back after its message";
    bool enterTaken = fx.backend->EventsLeft() < 2 && !fx.pc->bios.KeyAvailable();
    fx.pc->bios.ClearKeys();
    return enterTaken || fx.console.str().find('\a') != std::string::npos;
  }
};

}  // namespace cattest
