// Failures and crashes at every step of every writer. Each row of the table is one operation that writes
// files; it runs once without faults to learn its sequence of writer steps (write, flush, rename, close
// on some DOS path), then once per step with that step failing, once with every step from it on failing
// (a full disk), and once per step in a child process that dies at that step. Afterwards every file that
// matters holds either its old or its new content, whole; files the operation does not own are byte for
// byte unchanged; a failed step leaves no hidden scratch file behind; and where the operation tells the
// user about a failure, its message opened a window.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "catalogue/config.h"
#include "catalogue/editors.h"
#include "catalogue/map_file.h"
#include "dialogs/dialog.h"
#include "launch/copy.h"
#include "launch/dos_shell.h"
#include "launch/launch.h"
#include "launch/user_file.h"
#include "menus/pull_down.h"
#include "menus/wizard.h"
#include "platform/dos.h"
#include "runlog/run_log.h"
#include "saver/screen_saver.h"
#include "tests/support/harness.h"

namespace {

namespace fs = std::filesystem;
using support::LauncherFixture;

using Files = std::map<std::string, std::string>;  // relative host path -> bytes

// Every plain file below the drive, hidden ones included.
Files Snapshot(const support::TempDir& dir) {
  Files files;
  for (auto& e : fs::recursive_directory_iterator(dir.path()))
    if (e.is_regular_file()) {
      std::string relative = fs::relative(e.path(), dir.path()).generic_string();
      files[relative] = dir.Read(relative);
    }
  return files;
}

bool IsHiddenScratch(const std::string& relative) {
  return fs::path(relative).filename().string().rfind(".lumiroad-", 0) == 0;
}

bool StartsWith(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

// Whether a DOS path names the file `name` (upper case), as "RUN.BAT" or "C:\\RUN.BAT".
bool EndsWith(std::string_view dosPath, std::string_view name) {
  std::string p = pc::dospath::Upper(dosPath);
  return p.size() >= name.size() && p.compare(p.size() - name.size(), name.size(), name) == 0 &&
         (p.size() == name.size() || p[p.size() - name.size() - 1] == '\\' ||
          p[p.size() - name.size() - 1] == ':');
}

struct Step {
  std::string operation, path;
};

// A dialog or window keeps the screen under it in TEMPORY\FENSTER.TMP: its commits count the windows
// opened, so a message shows as one window more than the run without a fault opened.
bool IsWindowFile(std::string_view dosPath) {
  return pc::dospath::Upper(dosPath).find("FENSTER.TMP") != std::string::npos;
}

struct Writer {
  const char* name;
  // Files on the drive before the operation, and launcher state.
  std::function<void(LauncherFixture&)> prepare;
  // The operation itself (inside LauncherFixture::Run).
  std::function<void(LauncherFixture&)> act;
  // Files the operation may change (relative host paths, upper case as DOS creates them); each holds
  // its old or its new content whatever happens. Everything else must stay as it was, apart from
  // the scratch files in TEMPORY/.
  std::vector<std::string> durable;
  // Hand-off files that may also be taken away when the operation gives up (old, new or absent).
  std::vector<std::string> mayVanish;
  // The DOS paths whose steps are injected (the writer's own files).
  std::function<bool(std::string_view dosPath)> owns;
  // Whether a failing step on this DOS path makes the operation show a message.
  std::function<bool(std::string_view dosPath)> messageOnFailure;
  // Further checks after a failed step: the step, and whether the operation returned (rather than
  // ending the program).
  std::function<void(LauncherFixture&, const Step&, bool returned)> afterFailure;
  std::string script = "";
};

std::string EnterKeys() {
  std::string s;
  for (int i = 0; i < 12; ++i) s += "wait 100\nkey Enter\n";
  return s;
}

struct Outcome {
  std::vector<Step> steps;  // the owned steps, in order
  int windows = 0;          // windows and dialogs opened
  bool returned = false;
  Files before, after;
};

// Runs the row without faults, or with the owned step `failAt` failing.
// With `fullDisk`, the step and every one after it fail, as on a disk that has filled up.
Outcome RunRow(const Writer& w, std::optional<std::size_t> failAt, LauncherFixture** keep = nullptr,
               bool fullDisk = false) {
  auto f = std::make_unique<LauncherFixture>(w.script.empty() ? EnterKeys() : w.script);
  w.prepare(*f);
  Outcome o;
  o.before = Snapshot(f->drive);
  std::size_t n = 0;
  f->pc->dos.faultHook = [&](std::string_view operation, std::string_view path) {
    if (IsWindowFile(path) && operation == "rename") ++o.windows;
    if (!w.owns(path)) return true;
    o.steps.push_back({std::string(operation), std::string(path)});
    std::size_t at = n++;
    return !(failAt && (fullDisk ? at >= *failAt : at == *failAt));
  };
  o.returned = f->Run([&] { w.act(*f); });
  f->pc->dos.faultHook = nullptr;
  o.after = Snapshot(f->drive);
  if (keep) *keep = f.release();
  return o;
}

std::string Describe(const Step& s, std::size_t i) {
  return "step " + std::to_string(i) + ": " + s.operation + " " + s.path;
}

void ExpectOnlyOwnedChanges(const Writer& w, const Files& before, const Files& now, const Files& after,
                            bool allowHidden) {
  auto listed = [](const std::vector<std::string>& list, const std::string& p) {
    return std::find(list.begin(), list.end(), p) != list.end();
  };
  auto durable = [&](const std::string& p) { return listed(w.durable, p) || listed(w.mayVanish, p); };
  for (auto& [path, bytes] : now) {
    if (IsHiddenScratch(path)) {
      EXPECT_TRUE(allowHidden) << "hidden scratch file left behind: " << path;
      continue;
    }
    if (StartsWith(path, "TEMPORY/")) continue;
    auto old = before.find(path);
    auto fresh = after.find(path);
    bool isOld = old != before.end() && old->second == bytes;
    bool isNew = fresh != after.end() && fresh->second == bytes;
    if (durable(path)) {
      EXPECT_TRUE(isOld || isNew) << path << " is neither its old nor its new content (" << bytes.size()
                                  << " bytes)";
    } else {
      EXPECT_TRUE(isOld) << path << " changed although the operation does not own it";
    }
  }
  for (auto& [path, bytes] : before)
    if (!StartsWith(path, "TEMPORY/") && !now.count(path) && after.count(path) && !listed(w.mayVanish, path))
      ADD_FAILURE() << path << " was lost";
}

void RunFailures(const Writer& w, bool fullDisk) {
  SCOPED_TRACE(w.name);
  Outcome base = RunRow(w, std::nullopt);
  ASSERT_FALSE(base.steps.empty()) << "the operation wrote nothing";
  for (auto& d : w.durable) EXPECT_TRUE(base.after.count(d)) << d << " missing after the clean run";
  for (std::size_t i = 0; i < base.steps.size(); ++i) {
    SCOPED_TRACE(Describe(base.steps[i], i));
    LauncherFixture* raw = nullptr;
    Outcome o = RunRow(w, i, &raw, fullDisk);
    std::unique_ptr<LauncherFixture> f(raw);
    ExpectOnlyOwnedChanges(w, o.before, o.after, base.after, false);
    const Step& failed = base.steps[i];
    if (w.messageOnFailure && w.messageOnFailure(failed.path)) {
      EXPECT_GT(o.windows, base.windows) << "no message about the failure";
    }
    if (w.afterFailure) w.afterFailure(*f, failed, o.returned);
  }
}

void RunCrashes(const Writer& w) {
  SCOPED_TRACE(w.name);
  Outcome base = RunRow(w, std::nullopt);
  ASSERT_FALSE(base.steps.empty());
  for (std::size_t i = 0; i < base.steps.size(); ++i) {
    // Death inside a run of writes to one file is the same death at every write of it: the first and
    // the last of each run stand for the rest, and every other step is taken.
    const auto& steps = base.steps;
    bool innerWrite = steps[i].operation == "write" && i > 0 && i + 1 < steps.size() &&
                      steps[i - 1].operation == "write" && steps[i + 1].operation == "write" &&
                      steps[i - 1].path == steps[i].path && steps[i + 1].path == steps[i].path;
    if (innerWrite) continue;
    SCOPED_TRACE(Describe(base.steps[i], i));
    LauncherFixture f(w.script.empty() ? EnterKeys() : w.script);
    w.prepare(f);
    Files before = Snapshot(f.drive);
    fflush(nullptr);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      std::size_t n = 0;
      f.pc->dos.faultHook = [&](std::string_view, std::string_view path) {
        if (w.owns(path) && n++ == i) _exit(9);
        return true;
      };
      f.Run([&] { w.act(f); });
      _exit(0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 9) << "the child did not reach the step";
    ExpectOnlyOwnedChanges(w, before, Snapshot(f.drive), base.after, true);
  }
}

std::string ThreeEntryMap() {
  std::vector<std::string> lines = {"Drei Programme", lumiroad::kSeparator};
  for (const char* name : {"Erstes", "Zweites", "Drittes"}) {
    std::vector<std::string> entry = {name,
                                      "CD 1",
                                      "Spiel",
                                      "DOS",
                                      "***",
                                      std::string("D:\\") + name + "\\GO.EXE",
                                      std::string(lumiroad::kDescriptionHeader),
                                      "Zeile eins",
                                      "",
                                      "Zeile drei",
                                      std::string(lumiroad::kBatchHeader),
                                      "D:",
                                      std::string("CD \\") + name,
                                      "GO",
                                      lumiroad::kSeparator};
    lines.insert(lines.end(), entry.begin(), entry.end());
  }
  return support::MapText(lines);
}

std::vector<Writer> Writers() {
  std::vector<Writer> rows;

  // The screen saver keeps the screen in five band files while it runs; whatever happens to them, the
  // screen comes back and nothing outside TEMPORY\ changes.
  rows.push_back(Writer{
      "screen saver bands",
      [](LauncherFixture& f) {
        f.drive.Write("MAPS/KEEP.MAP", "title\r\n");
        for (int y = 0; y < 480; y += 7) f.pc->graph.Line(0, y, 639, 479 - y);
      },
      [](LauncherFixture& f) {
        lumiroad::ScreenSaver(f.l(), {2, 3, 0, 16});
      },
      {},
      {},
      [](std::string_view p) { return p.find("SAVE00") != std::string_view::npos; },
      nullptr,
      nullptr,
      "wait 500\nmove 10 10\nwait 1000\n",
  });

  // Every change of a map file: a rewrite through the working copy in TEMPORY\. Whatever fails, the map
  // keeps its old content whole and the user hears of it.
  struct MapChange {
    const char* name;
    std::function<void(lumiroad::Launcher&)> change;
  };
  const MapChange changes[] = {
      {"map: insert", [](lumiroad::Launcher& l) { lumiroad::InsertTemplateEntry(l); }},
      {"map: delete", [](lumiroad::Launcher& l) { lumiroad::RemoveSelectedEntry(l); }},
      {"map: name", [](lumiroad::Launcher& l) { lumiroad::RewriteField(l, 0, "Neuer Name"); }},
      {"map: medium", [](lumiroad::Launcher& l) { lumiroad::RewriteField(l, 1, "CD 2"); }},
      {"map: kind", [](lumiroad::Launcher& l) { lumiroad::RewriteField(l, 2, "Demo"); }},
      {"map: system", [](lumiroad::Launcher& l) { lumiroad::RewriteField(l, 3, "Win 95"); }},
      {"map: rating", [](lumiroad::Launcher& l) { lumiroad::RewriteField(l, 4, "*"); }},
      {"map: check file", [](lumiroad::Launcher& l) { lumiroad::RewriteField(l, 5, "D:\\X\\X.EXE"); }},
      {"map: description line",
       [](lumiroad::Launcher& l) {
         l.catalogue.Beschreibung[2] = "eine neue Zeile";
         lumiroad::RewriteDescription(l, 2);
       }},
      {"map: batch line",
       [](lumiroad::Launcher& l) {
         l.catalogue.Batch[1] = "CD \\NEU";
         lumiroad::RewriteBatch(l);
       }},
  };
  for (const MapChange& change : changes) {
    rows.push_back(Writer{
        change.name,
        [](LauncherFixture& f) {
          f.drive.Write("MAPS/DEMO.MAP", ThreeEntryMap());
          f.drive.Write("MAPS/OTHER.MAP", ThreeEntryMap());
          lumiroad::Catalogue& c = f.l().catalogue;
          c.MapName = "DEMO";
          c.SelectedRow = 2;
          lumiroad::LoadCatalogue(f.l());
        },
        [fn = change.change](LauncherFixture& f) { fn(f.l()); },
        {"MAPS/DEMO.MAP"},
        {},
        [](std::string_view p) { return EndsWith(p, "DEMO.MAP") || EndsWith(p, "DEMO.TMP"); },
        [](std::string_view p) { return EndsWith(p, "DEMO.MAP") || EndsWith(p, "DEMO.TMP"); },
        [](LauncherFixture& f, const Step&, bool returned) {
          EXPECT_TRUE(returned);
          EXPECT_EQ(f.drive.Read("MAPS/DEMO.MAP"), ThreeEntryMap()) << "a failed rewrite changed the map";
        },
    });
  }

  rows.push_back(Writer{
      "configuration",
      [](LauncherFixture& f) {
        f.drive.Write("LUMIROAD.INI", "an old configuration\r\n");
        f.l().catalogue.MapName = "DEMO";
        f.l().catalogue.TopEntry = 7;
      },
      [](LauncherFixture& f) { lumiroad::SaveConfiguration(f.l()); },
      {"LUMIROAD.INI"},
      {},
      [](std::string_view p) { return EndsWith(p, "LUMIROAD.INI"); },
      [](std::string_view p) { return EndsWith(p, "LUMIROAD.INI"); },
      [](LauncherFixture& f, const Step&, bool) {
        EXPECT_EQ(f.drive.Read("LUMIROAD.INI"), "an old configuration\r\n");
      },
  });

  // The program copy: each file is committed whole or not at all, and a file that could not be written
  // whole is named among the failures (which the copy reports to the user).
  auto failures = std::make_shared<lumiroad::CopyFailures>();
  rows.push_back(Writer{
      "program copy",
      [failures](LauncherFixture& f) {
        failures->names.clear();
        f.drive.Write("QUELLE/SPIEL.EXE", std::string(3000, 'S'));
        f.drive.Write("QUELLE/DATEN/LEVEL.DAT", std::string(70000, 'L'));
        f.drive.Write("ZIEL/SPIEL.EXE", "an old copy");
      },
      [failures](LauncherFixture& f) {
        lumiroad::CopyDirectoryTree(f.l(), "C:\\QUELLE", "C:\\ZIEL", "C:\\QUELLE", *failures);
      },
      {"ZIEL/SPIEL.EXE", "ZIEL/DATEN/LEVEL.DAT"},
      {},
      [](std::string_view p) { return p.find("ZIEL") != std::string_view::npos; },
      nullptr,
      [failures](LauncherFixture&, const Step& step, bool) {
        std::string name = pc::dospath::Upper(step.path);
        name = name.substr(name.rfind('\\') + 1);
        bool named = false;
        for (const std::string& n : failures->names) named = named || n.find(name) != std::string::npos;
        EXPECT_TRUE(named) << name << " failed and is not reported";
      },
  });

  // The new-map wizard appending an entry to an existing map, answered through its seven dialogs.
  rows.push_back(Writer{
      "wizard append",
      [](LauncherFixture& f) {
        f.drive.Write("MAPS/DEMO.MAP", ThreeEntryMap());
        f.l().catalogue.MapName = "DEMO";
        lumiroad::LoadCatalogue(f.l());
      },
      [](LauncherFixture& f) { lumiroad::NewMapWizard(f.l()); },
      {"MAPS/DEMO.MAP"},
      {},
      [](std::string_view p) { return EndsWith(p, "DEMO.MAP"); },
      [](std::string_view p) { return EndsWith(p, "DEMO.MAP"); },
      [](LauncherFixture& f, const Step&, bool) {
        EXPECT_EQ(f.drive.Read("MAPS/DEMO.MAP"), ThreeEntryMap()) << "a failed append changed the map";
      },
      [] {
        std::string s = "wait 200\ntype DEMO\nkey Enter\nwait 200\nkey Enter\n";
        for (const char* field : {"Neu", "CD 3", "Spiel", "DOS", "**", "D:\\NEU\\NEU.EXE"})
          s += std::string("wait 200\ntype ") + field + "\nkey Enter\n";
        for (int i = 0; i < 4; ++i) s += "wait 200\nkey Enter\n";
        return s;
      }(),
  });

  // The screen under a pull-down menu kept in its stash file, and under a dialog in FENSTER.TMP.
  rows.push_back(Writer{
      "menu stash",
      [](LauncherFixture& f) { f.drive.Write("MAPS/KEEP.MAP", "title\r\n"); },
      [](LauncherFixture& f) {
        lumiroad::StashArea(f.l(), {20, 40, 220, 240}, "MMENU");
        f.pc->graph.SetFillStyle(1, 3);
        f.pc->graph.Bar(20, 40, 220, 240);
        lumiroad::UnstashArea(f.l(), {20, 40, 220, 240}, "MMENU");
      },
      {},
      {},
      [](std::string_view p) { return p.find("MMENU") != std::string_view::npos; },
      nullptr,
      nullptr,
  });
  rows.push_back(Writer{
      "dialog background",
      [](LauncherFixture& f) { f.drive.Write("MAPS/KEEP.MAP", "title\r\n"); },
      [](LauncherFixture& f) {
        lumiroad::ShowDialog(f.l(), "Hinweis", "Eine Meldung.", "", lumiroad::DlgOk);
      },
      {},
      {},
      [](std::string_view p) { return IsWindowFile(p); },
      nullptr,
      nullptr,
  });

  // Launching an entry: the pending run record, RUN.BAT and the configuration. A failing record or
  // RUN.BAT stops the launch with a message, takes the record away and hands nothing over.
  rows.push_back(Writer{
      "launch",
      [](LauncherFixture& f) {
        f.drive.Write("GAME/GAME.EXE", "MZ");
        f.drive.Write("RUN.BAT", "@ECHO an old hand-off\r\n");
        f.drive.Write("LUMIROAD.INI", "an old configuration\r\n");
        f.drive.Write("MAPS/DEMO.MAP", "Demo\r\n");
        lumiroad::Catalogue& c = f.l().catalogue;
        c.MapName = "DEMO";
        c.RowNames[1] = "Demo";
        c.System = "DOS";
        c.Pruefdatei = "C:\\GAME\\GAME.EXE";
        c.Batch[1] = "CD \\GAME";
        c.Batch[2] = "GAME";
      },
      [](LauncherFixture& f) { lumiroad::LaunchEntry(f.l()); },
      {"LUMIROAD.INI"},
      {"RUN.BAT", "INSPECT.TMP"},
      [](std::string_view p) {
        return EndsWith(p, "RUN.BAT") || EndsWith(p, "INSPECT.TMP") || EndsWith(p, "LUMIROAD.INI");
      },
      [](std::string_view p) { return EndsWith(p, "RUN.BAT") || EndsWith(p, "INSPECT.TMP"); },
      [](LauncherFixture& f, const Step& step, bool returned) {
        if (EndsWith(step.path, "LUMIROAD.INI")) {
          EXPECT_FALSE(returned) << "a configuration that cannot be saved stops no launch";
          return;
        }
        EXPECT_TRUE(returned) << "handed over although a hand-off file failed";
        EXPECT_FALSE(f.pc->bios.KeyAvailable()) << "something was typed for DOS";
        EXPECT_FALSE(f.drive.Exists("INSPECT.TMP")) << "a pending run record for a run that never started";
      },
  });

  // The DOS shell and a user's own file leave through RUN.BAT too: a RUN.BAT that cannot be written
  // whole stops them with a message and hands nothing over.
  struct HandOff {
    const char* name;
    std::function<void(LauncherFixture&)> act;
  };
  const HandOff handOffs[] = {
      {"DOS shell", [](LauncherFixture& f) { lumiroad::StartDosShell(f.l()); }},
      {"user file", [](LauncherFixture& f) { lumiroad::StartNamedFile(f.l(), "C:\\GAME\\GAME.EXE"); }},
  };
  for (const HandOff& h : handOffs) {
    rows.push_back(Writer{
        h.name,
        [](LauncherFixture& f) {
          f.drive.Write("GAME/GAME.EXE", "MZ");
          f.drive.Write("RUN.BAT", "@ECHO an old hand-off\r\n");
          f.drive.Write("LUMIROAD.INI", "an old configuration\r\n");
        },
        h.act,
        {"LUMIROAD.INI"},
        {"RUN.BAT"},
        [](std::string_view p) { return EndsWith(p, "RUN.BAT") || EndsWith(p, "LUMIROAD.INI"); },
        [](std::string_view p) { return EndsWith(p, "RUN.BAT"); },
        [](LauncherFixture& f, const Step& step, bool returned) {
          if (!EndsWith(step.path, "RUN.BAT")) return;
          EXPECT_TRUE(returned) << "handed over although RUN.BAT failed";
          EXPECT_FALSE(f.pc->bios.KeyAvailable()) << "something was typed for DOS";
        },
    });
  }

  // Completing a pending run at start: the log only ever grows by one whole line.
  rows.push_back(Writer{
      "run log",
      [](LauncherFixture& f) {
        f.drive.Write("INSPECT.TMP", "Demo\r\n09:05:03\r\n");
        f.drive.Write("INSPECT.LOG", support::MapText({"\xAF"
                                                       "A\xAE von 01:00:00 bis 01:10:00",
                                                       "\xAF"
                                                       "B\xAE von 02:00:00 bis 02:10:00"}));
      },
      [](LauncherFixture& f) { lumiroad::LogRun(f.l()); },
      {"INSPECT.LOG"},
      {"INSPECT.TMP"},
      [](std::string_view p) { return EndsWith(p, "INSPECT.LOG") || EndsWith(p, "INSPECT.TMP"); },
      nullptr,
      nullptr,
  });

  return rows;
}

TEST(FaultInjection, EveryFailingStepLeavesFilesWhole) {
  for (const Writer& w : Writers()) RunFailures(w, false);
}

TEST(FaultInjection, DiskFullFromEveryStepOnLeavesFilesWhole) {
  for (const Writer& w : Writers()) RunFailures(w, true);
}

TEST(FaultInjection, DeathAtEveryStepLeavesFilesWhole) {
  for (const Writer& w : Writers()) RunCrashes(w);
}

}  // namespace

namespace {

// An area too large for one image (more than 64 KiB) keeps nothing in its stash, and putting it back
// leaves the screen as it is instead of drawing from nowhere.
TEST(FaultInjection, StashOfAnAreaTooLargeForOneImage) {
  LauncherFixture f;
  f.pc->graph.SetFillStyle(1, 5);
  f.pc->graph.Bar(0, 0, 639, 479);
  lumiroad::StashArea(f.l(), {0, 0, 639, 479}, "HUGE");
  lumiroad::UnstashArea(f.l(), {0, 0, 639, 479}, "HUGE");
  EXPECT_EQ(f.Pixel(320, 240), 5);
}

}  // namespace

namespace {

// A real full disk: drive E: on a tmpfs of 64 KiB (where mounting is allowed, as for root; skipped
// elsewhere). A copy that does not fit, a configuration and a map rewrite on the full disk: every file
// keeps its old content or is absent, nothing hidden is left behind, and the copy names what it lost.
TEST(FaultInjection, RealFullDisk) {
  support::TempDir mountPoint;
  const std::string command =
      "mount -t tmpfs -o size=64k tmpfs '" + mountPoint.path().string() + "' 2>/dev/null";
  if (geteuid() != 0 || std::system(command.c_str()) != 0) GTEST_SKIP() << "no tmpfs can be mounted here";
  struct Unmount {
    std::string point;
    ~Unmount() { std::system(("umount '" + point + "'").c_str()); }
  } unmount{mountPoint.path().string()};

  LauncherFixture f;
  const fs::path e = mountPoint.path();
  fs::create_directories(e / "MAPS");
  fs::create_directories(e / "TEMPORY");
  fs::create_directories(e / "ZIEL");
  auto write = [&](const fs::path& p, const std::string& bytes) {
    std::ofstream(p, std::ios::binary) << bytes;
  };
  const std::string map = ThreeEntryMap();
  write(e / "MAPS" / "DEMO.MAP", map);
  write(e / "LUMIROAD.INI", "an old configuration\r\n");
  // Most of the rest of the disk taken.
  write(e / "FUELLER.BIN", std::string(40 * 1024, 'F'));
  pc::DriveMapping m;
  m.letter = 'E';
  m.hostRoot = e;
  ASSERT_TRUE(f.pc->dos.Mount(m));
  f.drive.Write("QUELLE/GROSS.DAT", std::string(40000, 'G'));
  f.drive.Write("QUELLE/KLEIN.DAT", std::string(100, 'k'));

  lumiroad::CopyFailures failures;
  f.SetScript("wait 100\nkey Enter\nwait 100\nkey Enter\n");
  f.Run([&] { lumiroad::CopyDirectoryTree(f.l(), "C:\\QUELLE", "E:\\ZIEL", "C:\\QUELLE", failures); });
  EXPECT_EQ(failures.names, std::vector<std::string>{"GROSS.DAT"});
  EXPECT_FALSE(fs::exists(e / "ZIEL" / "GROSS.DAT"));
  EXPECT_EQ(fs::exists(e / "ZIEL" / "KLEIN.DAT") ? fs::file_size(e / "ZIEL" / "KLEIN.DAT") : 0, 100u);

  // The disk filled to the last byte: no configuration and no map rewrite can be committed.
  write(e / "REST.BIN", std::string(64 * 1024, 'R'));
  f.pc->dos.ChangeDirectory("E:");
  f.pc->dos.ChangeDirectory("E:\\");
  lumiroad::Catalogue& c = f.l().catalogue;
  c.MapName = "DEMO";
  c.SelectedRow = 2;
  std::string script;
  for (int i = 0; i < 6; ++i) script += "wait 100\nkey Enter\n";
  f.SetScript(script);
  f.Run([&] {
    lumiroad::LoadCatalogue(f.l());
    EXPECT_FALSE(lumiroad::SaveConfiguration(f.l()));
    EXPECT_FALSE(lumiroad::InsertTemplateEntry(f.l()));
  });
  auto read = [](const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  EXPECT_EQ(read(e / "LUMIROAD.INI"), "an old configuration\r\n");
  EXPECT_EQ(read(e / "MAPS" / "DEMO.MAP"), map);
  for (auto& entry : fs::recursive_directory_iterator(e))
    EXPECT_NE(entry.path().filename().string().rfind(".lumiroad-", 0), 0u) << entry.path();
}

}  // namespace
