// Random mouse and key events on a copy of the built-in drives, headless, with every RUN.BAT hand-off
// answered by the machine. A session boots the machine and feeds it events until they run out or the
// launcher ends (Alt+X, the title bar's "x"); the next session boots again on the same drives. After
// every session every map file is well formed, every file no command may touch is byte for byte as
// before, nothing half written or hidden is left behind, and no file descriptor stays open.
//
// LUMIROAD_MONKEY_EVENTS sets the number of events (default 20000), LUMIROAD_MONKEY_SEED the seed.
// A failing session's script is kept in the system's temporary directory and named in the failure.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "catalogue/map_file.h"
#include "platform/headless/script.h"
#include "tests/support/harness.h"

namespace {

namespace fs = std::filesystem;

using Files = std::map<std::string, std::string>;

Files Snapshot(const support::TempDir& dir) {
  Files files;
  for (auto& e : fs::recursive_directory_iterator(dir.path())) {
    if (!e.is_regular_file()) continue;
    std::string relative = fs::relative(e.path(), dir.path()).generic_string();
    files[relative] = dir.Read(relative);
  }
  return files;
}

void CopyTree(const fs::path& from, const fs::path& to) {
  fs::copy(from, to, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
}

// The files the launcher's own commands write: the maps (edits, the wizard), its configuration, the
// run log and its pending record, the hand-off file and the scratch directory.
bool MayChange(const std::string& relative) {
  std::string upper = relative;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return upper.rfind("MAPS/", 0) == 0 || upper.rfind("TEMPORY/", 0) == 0 || upper == "LUMIROAD.INI" ||
         upper == "INSPECT.TMP" || upper == "INSPECT.LOG" || upper == "RUN.BAT";
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find("\r\n", at);
    if (end == std::string::npos) {
      lines.push_back(text.substr(at));
      break;
    }
    lines.push_back(text.substr(at, end - at));
    at = end + 2;
  }
  return lines;
}

// A map the launcher wrote: CR LF lines, the title and the separator, then blocks that each end with
// the separator line and hold the two section headers in order.
std::string MapProblem(const std::string& bytes) {
  if (bytes.empty()) return "empty";
  if (bytes.size() < 2 || bytes.compare(bytes.size() - 2, 2, "\r\n") != 0) return "does not end with CR LF";
  std::vector<std::string> lines = Lines(bytes);
  if (lines.size() < 2 || lines[1] != lumiroad::kSeparator) return "no separator after the title";
  if (lines.back() != lumiroad::kSeparator) return "the last block has no separator";
  std::size_t line = 2;
  while (line < lines.size()) {
    std::size_t start = line;
    bool description = false, batch = false;
    for (; lines[line] != lumiroad::kSeparator; ++line) {
      if (line - start == 6 && lines[line] == lumiroad::kDescriptionHeader) description = true;
      if (description && lines[line] == lumiroad::kBatchHeader) batch = true;
    }
    if (!description || !batch) return "entry at line " + std::to_string(start + 1) + " lacks its headers";
    ++line;
  }
  return {};
}

int OpenDescriptors() {
  int n = 0;
  for ([[maybe_unused]] auto& e : fs::directory_iterator("/proc/self/fd")) ++n;
  return n;
}

class Monkey {
 public:
  explicit Monkey(std::uint32_t seed) : random_(seed) {}

  // One event as a script line.
  std::string Event() {
    int pick = Below(100);
    if (pick < 40) return "click " + Point() + Button();
    if (pick < 50) return "move " + Point();
    if (pick < 56) return (Below(2) ? "down" : "up") + Button();
    if (pick < 88) return "key " + Key();
    if (pick < 91) return "type " + Text();
    if (pick < 92) return "type EXIT\nkey Enter";  // back from the DOS prompt
    if (pick < 99) return "wait " + std::to_string(10 + Below(1500));
    return "wait " + std::to_string(30000 + Below(3000));  // long enough for the screen saver
  }

 private:
  int Below(int n) { return std::uniform_int_distribution<int>(0, n - 1)(random_); }

  // Mostly where the buttons are: the menu bar and title bar, the list, the panes and the button row.
  std::string Point() {
    int x, y;
    switch (Below(5)) {
      case 0:
        x = Below(640), y = Below(30);
        break;
      case 1:
        x = Below(320), y = 60 + Below(360);
        break;
      case 2:
        x = 320 + Below(320), y = 60 + Below(360);
        break;
      case 3:
        x = Below(640), y = 400 + Below(80);
        break;
      default:
        x = Below(640), y = Below(480);
        break;
    }
    return std::to_string(x) + " " + std::to_string(y);
  }
  std::string Button() { return Below(8) == 0 ? " right" : ""; }

  std::string Key() {
    static const char* const keys[] = {"Enter", "Esc",    "Tab",    "Backspace", "Space", "Up",   "Down",
                                       "Left",  "Right",  "Home",   "End",       "PgUp",  "PgDn", "Ins",
                                       "Del",   "F1",     "F2",     "F3",        "F4",    "F5",   "F6",
                                       "F7",    "F8",     "F9",     "F10",       "F11",   "F12",  "Alt+F5",
                                       "Alt+X", "Alt+F4", "Ctrl+C", "Shift+Tab", "a",     "j",    "n",
                                       "1",     "x",      "Enter",  "Enter",     "Esc",   "Enter"};
    // Alt+X ends the session; keep it rare so that sessions get somewhere.
    std::string k = keys[Below(static_cast<int>(std::size(keys)))];
    if (k == "Alt+X" && Below(10) != 0) return "Enter";
    return k;
  }
  std::string Text() {
    static const char* const words[] = {
        "DEMO", "C:\\",     "D:\\ZAHLEN\\ZAHLEN.BAT", "Neu", "*****", "EXIT", "Grüne Hölle", "CD ..",
        "TEST", "C:\\KOPIE"};
    return words[Below(static_cast<int>(std::size(words)))];
  }

  std::mt19937 random_;
};

std::size_t EnvNumber(const char* name, std::size_t fallback) {
  const char* v = std::getenv(name);
  return v && *v ? std::strtoull(v, nullptr, 10) : fallback;
}

TEST(Monkey, RandomEventsLeaveTheDrivesSound) {
  const std::size_t total = EnvNumber("LUMIROAD_MONKEY_EVENTS", 20000);
  const auto seed = static_cast<std::uint32_t>(EnvNumber("LUMIROAD_MONKEY_SEED", 1996));
  const fs::path demo = fs::path(LUMIROAD_SOURCE_DIR) / "demo";
  ASSERT_TRUE(fs::exists(demo / "C" / "MAPS")) << "no built-in drives";

  support::TempDir c, d, l;
  CopyTree(demo / "C", c.path());
  CopyTree(demo / "D", d.path());
  // The companion file manager is a host program on the read-only native drive of the built-in ones,
  // found along the PATH; here it only says where it would look.
  l.Write("LC/LC.EXE", "#!/bin/sh\necho LC\n");
  fs::permissions(l.path() / "LC" / "LC.EXE", fs::perms::owner_all);

  const Files originalC = Snapshot(c);
  const Files originalD = Snapshot(d);
  const Files originalL = Snapshot(l);
  support::RunOptions options;
  options.extraDrives.push_back({'D', d.path(), true});
  options.extraDrives.push_back({.letter = 'L', .hostRoot = l.path(), .readOnly = true, .native = true});
  options.dosPath = "L:\\LC";

  Monkey monkey(seed);
  const int descriptors = OpenDescriptors();
  std::size_t done = 0;
  int session = 0;
  while (done < total) {
    // A session of up to 2000 script lines; it may end sooner by the launcher's own end or by EXIT at
    // the prompt. Only the events taken count.
    std::string script;
    for (int i = 0; i < 2000; ++i) script += monkey.Event() + "\n";
    std::vector<pc::headless::ScriptEvent> parsed;
    pc::headless::ScriptError error;
    ASSERT_TRUE(pc::headless::ParseScript(script, parsed, error)) << error.message;
    ++session;
    options.script = script;
    support::RunResult r = support::RunMachine(c, options);
    done += parsed.size() - r.eventsLeft;
    if (const char* dump = std::getenv("LUMIROAD_MONKEY_DUMP")) {
      std::ofstream(fs::path(dump) / ("session" + std::to_string(session) + ".txt")) << script;
      std::ofstream(fs::path(dump) / ("session" + std::to_string(session) + ".out"))
          << r.console << r.textScreen;
    }

    std::string where = "session " + std::to_string(session) + " (seed " + std::to_string(seed) + ")";
    bool failed = false;
    auto fail = [&](const std::string& what) {
      ADD_FAILURE() << where << ": " << what;
      failed = true;
    };
    if (r.status != 0) fail("machine status " + std::to_string(r.status));
    Files nowC = Snapshot(c);
    for (auto& [path, bytes] : nowC) {
      if (fs::path(path).filename().string().rfind(".lumiroad-", 0) == 0) fail("hidden scratch file " + path);
      if (path.rfind("MAPS/", 0) == 0) {
        std::string problem = MapProblem(bytes);
        if (!problem.empty()) fail(path + ": " + problem);
      }
    }
    for (auto& [path, bytes] : originalC) {
      if (MayChange(path)) continue;
      auto now = nowC.find(path);
      if (now == nowC.end())
        fail(path + " is gone");
      else if (now->second != bytes)
        fail(path + " changed");
    }
    if (Snapshot(d) != originalD) fail("the CD-ROM drive changed");
    if (Snapshot(l) != originalL) fail("the native drive changed");
    if (OpenDescriptors() != descriptors) fail("open file descriptors: " + std::to_string(OpenDescriptors()));
    if (failed) {
      fs::path keep = fs::temp_directory_path() / ("lumiroad-monkey-" + std::to_string(getpid()) + "-" +
                                                   std::to_string(session) + ".txt");
      std::ofstream(keep) << script;
      ADD_FAILURE() << "script kept in " << keep;
      return;
    }
  }
}

}  // namespace
