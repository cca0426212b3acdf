// The program copy, driven through its input dialog: what arrives on the target, what the source keeps,
// and which closing message is left open on the screen when the script runs out.
#include "launch/copy.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dialogs/dialog.h"
#include "platform/cp437.h"
#include "tests/support/disc_image.h"
#include "tests/support/harness.h"

namespace {

using support::LauncherFixture;
using support::TempDir;
using Strings = std::vector<std::string>;

// Shows turns these texts into a rectangle and looks for that on the screen, so length and line
// count have to match what the program displays. kBadDrive and kInsideSource differ by one
// character (44 against 45), which moves each side of the box by four pixels.
struct Message {
  std::string title, text1, text2;
};
const Message kSuccess{"Meldung", "Das Programm wurde erfolgreich", "kopiert!"};
const Message kNoSource{"Fehlermeldung", std::string("Sie haben wahrscheinlich den Datenträger"_cp),
                        "nicht eingelegt, von dem das Programm\rkopiert werden sollte!"};
const Message kBadDrive{"Fehlermeldung", std::string("Sie haben ein ungültiges Laufwerk angegeben!"_cp), ""};
const Message kInsideSource{"Fehlermeldung", "Das Ziel liegt im Verzeichnis des Programmes!", ""};
const Message kNoTarget{"Fehlermeldung", "Das Zielverzeichnis konnte nicht angelegt werden!", ""};
Message Incomplete(const Strings& names) {
  // A carriage return starts a new line in a dialog text, so each name makes the box one line
  // taller. Names shorter than the 45 characters of the first text leave the width alone.
  std::string text2 = "Nicht kopiert wurden:";
  for (const auto& n : names) text2 += "\r" + n;
  return {"Fehlermeldung", std::string("Das Programm wurde nicht vollständig kopiert!"_cp), text2};
}

// Whether the message dialog with these texts is what the screen shows: its body fill reaches exactly
// to its computed rectangle.
bool Shows(LauncherFixture& f, const Message& m) {
  // This is the place where a dialog opens, so the check holds for a message that has not been
  // dragged.
  const auto r = lumiroad::ComputeDialogRect(m.title, m.text1, m.text2, {lumiroad::DlgOk});
  // The level is read at the time of the check because the open dialog has raised it: with one
  // dialog on the screen it is 7, and the body is drawn in 105 + 7 = 112.
  const int body = f.l().colours.PaletteDimLevel + 105;
  // The two inner pixels show that the body reaches this far, the two outer ones that it goes no
  // further. Without the outer pair a larger box around the same centre would pass as well.
  return f.Pixel(r.x1 + 3, r.y1 + 23) == body && f.Pixel(r.x1 + 3, r.y2 - 3) == body &&
         f.Pixel(r.x1 - 1, r.y1 + 23) != body && f.Pixel(r.x1 + 3, r.y2 + 1) != body;
}

// The program on D:\SPIELE\DOOM: two files, nested subdirectories and a hidden file.
void MakeProgram(const TempDir& d, const std::string& base = "SPIELE/DOOM/") {
  // The base is put straight in front of the names, so it has to end with a slash or be empty.
  d.Write(base + "DOOM.EXE", "MZ doom");
  d.Write(base + "DOOM.WAD", std::string(5000, 'w'));
  d.Write(base + "DATA/LEVEL1.DAT", "level");
  d.Write(base + "DATA/MAPS/M1.MAP", "map");
  d.Write(base + "SOUND/S.VOC", "voc");
  // A directory mounted as a DOS drive does not list this name, so the copy leaves it behind; in a
  // disc image it turns up under a converted name.
  d.Write(base + ".hidden", "not for DOS");
}

// Typed one character per pass of the dialog's loop, as fast as it reads them.
std::string Type(const std::string& text) {
  std::string script;
  // The one millisecond wait separates the characters, so that each pass of the input loop finds
  // one key.
  for (char c : text) script += std::string("type ") + c + "\nwait 1\n";
  return script;
}

// Runs the copy with the check file and the typed target; the final message stays open.
void RunCopy(LauncherFixture& f, const std::string& check, const std::string& target) {
  // The directory part of the check file is the source of the copy: D:\SPIELE\DOOM\DOOM.EXE means
  // that all of D:\SPIELE\DOOM is copied.
  f.l().catalogue.Pruefdatei = check;
  f.SetScript(Type(target) + "key Enter\nwait 3000\n");
  // Run gives false when the script ends before the called function has returned. Here that is the
  // wanted outcome: the closing message is still open, and the screen keeps it for Shows.
  EXPECT_FALSE(f.Run([&] { lumiroad::CopyProgram(f.l()); })) << "the closing message waits";
}

TEST(CopyProgram, CopiesTheWholeTreeSubdirectoriesFirst) {
  LauncherFixture f;
  TempDir d;
  MakeProgram(d);
  ASSERT_TRUE(f.pc->dos.Mount({'D', d.path(), true}));
  // A shorter file of the same name is already there, so the size check below can tell a replaced
  // file from a kept one.
  f.drive.Write("SPIELE/DOOM/DOOM.WAD", "old");
  Strings written;
  f.pc->dos.faultHook = [&](std::string_view op, std::string_view path) {
    // A file may be written in several pieces, so a path equal to the last one noted is not added
    // again. The prefix keeps writes elsewhere on C: out of the list.
    if (op == "write" && path.starts_with("C:\\SPIELE") && (written.empty() || written.back() != path))
      written.emplace_back(path);
    return true;
  };
  RunCopy(f, "D:\\SPIELE\\DOOM\\DOOM.EXE", "C:\\SPIELE\\DOOM\\");
  EXPECT_TRUE(Shows(f, kSuccess));
  // A directory's subdirectories are finished before its own files: M1.MAP comes before
  // LEVEL1.DAT, and both come before DOOM.EXE.
  EXPECT_EQ(written, (Strings{"C:\\SPIELE\\DOOM\\DATA\\MAPS\\M1.MAP", "C:\\SPIELE\\DOOM\\DATA\\LEVEL1.DAT",
                              "C:\\SPIELE\\DOOM\\SOUND\\S.VOC", "C:\\SPIELE\\DOOM\\DOOM.EXE",
                              "C:\\SPIELE\\DOOM\\DOOM.WAD"}));
  EXPECT_EQ(f.drive.Files("SPIELE/DOOM"), (Strings{"DOOM.EXE", "DOOM.WAD"})) << "no hidden file";
  EXPECT_EQ(f.drive.Read("SPIELE/DOOM/DOOM.WAD").size(), 5000u) << "the old file is replaced";
  EXPECT_EQ(f.drive.Read("SPIELE/DOOM/DATA/MAPS/M1.MAP"), "map");
  EXPECT_EQ(f.drive.Read("SPIELE/DOOM/SOUND/S.VOC"), "voc");
  // The start directory is current again; each drive is left at its end of the copy.
  EXPECT_EQ(f.pc->dos.CurrentDirectory(), "C:\\");
  EXPECT_EQ(f.pc->dos.CurrentDirectory('D'), "D:\\SPIELE\\DOOM");
}

TEST(CopyProgram, TargetForms) {
  struct Case {
    std::string target;
    std::string landing;  // host directory that gets DOOM.EXE
  };
  // A bare drive stands for its current directory, which is the root here, so "C:NEU" lands in
  // C:\NEU. Lower case is taken as upper case, and missing levels such as NEU\TIEF are made on the
  // way.
  const Case cases[] = {{"C:", ""}, {"C:\\", ""}, {"c:\\neu\\tief", "NEU/TIEF/"}, {"C:NEU", "NEU/"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target);
    LauncherFixture f;
    TempDir d;
    MakeProgram(d);
    ASSERT_TRUE(f.pc->dos.Mount({'D', d.path(), true}));
    RunCopy(f, "D:\\SPIELE\\DOOM\\DOOM.EXE", c.target);
    EXPECT_TRUE(Shows(f, kSuccess));
    EXPECT_EQ(f.drive.Read(c.landing + "DOOM.EXE"), "MZ doom");
    EXPECT_EQ(f.drive.Read(c.landing + "DATA/MAPS/M1.MAP"), "map");
  }
}

TEST(CopyProgram, FailuresAreReportedAndTheCopyGoesOn) {
  struct Case {
    const char* what;
    std::function<void(LauncherFixture&)> setUp;
    // The names as the closing message lists them: relative to the source, with a trailing
    // backslash for a directory.
    Strings failed;
  };
  const Case cases[] = {
      {"full disk while writing one file",
       [](LauncherFixture& f) {
         f.pc->dos.faultHook = [](std::string_view op, std::string_view path) {
           // A hook that returns false makes the operation fail; here this hits writes to
           // DOOM.WAD, and the rest goes through.
           return !(op == "write" && path.ends_with("DOOM.WAD"));
         };
       },
       {"DOOM.WAD"}},
      {"a file where a subdirectory goes",
       [](LauncherFixture& f) { f.drive.Write("ZIEL/DATA", "a file"); },
       {"DATA\\"}},
      {"a read-only target file",
       [](LauncherFixture& f) {
         f.drive.Write("ZIEL/SOUND/S.VOC", "kept");
         // The old contents are written first, because after this change the file has read
         // permission for its owner and nothing else.
         std::filesystem::permissions(f.drive.path() / "ZIEL/SOUND/S.VOC",
                                      std::filesystem::perms::owner_read);
       },
       {"SOUND\\S.VOC"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    LauncherFixture f;
    TempDir d;
    MakeProgram(d);
    ASSERT_TRUE(f.pc->dos.Mount({'D', d.path(), true}));
    c.setUp(f);
    RunCopy(f, "D:\\SPIELE\\DOOM\\DOOM.EXE", "C:\\ZIEL");
    EXPECT_TRUE(Shows(f, Incomplete(c.failed)));
    EXPECT_FALSE(Shows(f, kSuccess));
    EXPECT_EQ(f.drive.Read("ZIEL/DOOM.EXE"), "MZ doom") << "the other files are copied";
  }
}

TEST(CopyProgram, ASubdirectoryThatCannotBeMadeIsLeftOutWithItsSubtree) {
  LauncherFixture f;
  TempDir d;
  MakeProgram(d);
  ASSERT_TRUE(f.pc->dos.Mount({'D', d.path(), true}));
  f.drive.Write("ZIEL/DATA", "a file");
  // This file has the name of one inside DATA. If the copy went on after failing to enter
  // ZIEL\DATA and then stepped back up one level too many, it would overwrite this one in the
  // root.
  f.drive.Write("LEVEL1.DAT", "root");
  RunCopy(f, "D:\\SPIELE\\DOOM\\DOOM.EXE", "C:\\ZIEL");
  EXPECT_EQ(f.drive.Read("ZIEL/DATA"), "a file");
  EXPECT_EQ(f.drive.Files("ZIEL"), (Strings{"DATA", "DOOM.EXE", "DOOM.WAD"}));
  EXPECT_EQ(f.drive.Read("LEVEL1.DAT"), "root") << "nothing climbs above the target";
  // These are the places where the contents of DATA would land if the directory were skipped but
  // its children were still visited.
  EXPECT_FALSE(f.drive.Exists("MAPS/M1.MAP"));
  EXPECT_FALSE(f.drive.Exists("ZIEL/MAPS"));
}

TEST(CopyProgram, RefusalsCopyNothing) {
  struct Case {
    const char* what;
    std::string check, target;
    Message message;
    // Runs after both program trees exist and D: is mounted, so a case can remove the medium or
    // add a drive.
    std::function<void(LauncherFixture&)> setUp;
  };
  const auto none = [](LauncherFixture&) {};
  const Case cases[] = {
      {"a check file without a backslash", "DOOM.EXE", "C:\\ZIEL", kNoSource, none},
      {"a drive that does not exist", "Q:\\SPIELE\\DOOM\\DOOM.EXE", "C:\\ZIEL", kNoSource, none},
      {"a directory that does not exist", "D:\\SPIELE\\QUAKE\\QUAKE.EXE", "C:\\ZIEL", kNoSource, none},
      {"no medium", "D:\\SPIELE\\DOOM\\DOOM.EXE", "C:\\ZIEL", kNoSource,
       [](LauncherFixture& f) { f.pc->dos.SetMediumPresent('D', false); }},
      {"an unknown target drive", "D:\\SPIELE\\DOOM\\DOOM.EXE", "Q:\\ZIEL", kBadDrive, none},
      {"a target without a drive", "D:\\SPIELE\\DOOM\\DOOM.EXE", "ZIEL", kBadDrive, none},
      {"a target inside the source", "C:\\SPIELE\\DOOM\\DOOM.EXE", "C:\\SPIELE\\DOOM\\ZIEL", kInsideSource,
       none},
      {"the source itself", "C:\\SPIELE\\DOOM\\DOOM.EXE", "c:\\spiele\\doom\\", kInsideSource, none},
      {"inside the source through another drive on the same host directory", "E:\\SPIELE\\DOOM\\DOOM.EXE",
       "C:\\SPIELE\\DOOM\\ZIEL", kInsideSource,
       [](LauncherFixture& f) {
         // E: and C: now share one host directory, so the two paths differ in their drive letter
         // and still name the same place. Comparing the path texts would not find the overlap.
         ASSERT_TRUE(f.pc->dos.Mount({'E', f.drive.path()}));
       }},
      {"the same, two levels down", "E:\\SPIELE\\DOOM\\DOOM.EXE", "C:\\SPIELE\\DOOM\\ZIEL\\TIEF",
       kInsideSource,
       [](LauncherFixture& f) {
         ASSERT_TRUE(f.pc->dos.Mount({'E', f.drive.path()}));
       }},
      {"a target name DOS cannot have", "D:\\SPIELE\\DOOM\\DOOM.EXE", "C:\\ZI*EL", kNoTarget, none},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    LauncherFixture f;
    TempDir d;
    MakeProgram(d);
    // The same program lies on C: too, for the cases whose source is there.
    MakeProgram(f.drive);
    ASSERT_TRUE(f.pc->dos.Mount({'D', d.path(), true}));
    c.setUp(f);
    RunCopy(f, c.check, c.target);
    EXPECT_TRUE(Shows(f, c.message));
    EXPECT_FALSE(f.drive.Exists("ZIEL"));
    EXPECT_FALSE(f.drive.Exists("SPIELE/DOOM/ZIEL"));
    EXPECT_EQ(f.pc->dos.CurrentDirectory(), "C:\\");
  }
}

TEST(CopyProgram, CancellingTheInputCopiesNothing) {
  LauncherFixture f;
  TempDir d;
  MakeProgram(d);
  ASSERT_TRUE(f.pc->dos.Mount({'D', d.path(), true}));
  f.l().catalogue.Pruefdatei = "D:\\SPIELE\\DOOM\\DOOM.EXE";
  f.SetScript(Type("C:\\ZIEL") + "key Esc\nwait 3000\n");
  // Run gives true here: Esc ends the copy without a closing message, so the function returns
  // while the script is still waiting.
  EXPECT_TRUE(f.Run([&] { lumiroad::CopyProgram(f.l()); }));
  EXPECT_FALSE(f.drive.Exists("ZIEL"));
}

// Source and target are on one drive, and DOS keeps a single current directory per drive, so the
// two sides cannot each rely on their own.
TEST(CopyProgram, OnTheSameDriveByFullPaths) {
  LauncherFixture f;
  MakeProgram(f.drive);
  RunCopy(f, "C:\\SPIELE\\DOOM\\DOOM.EXE", "C:\\SICHER\\DOOM");
  EXPECT_TRUE(Shows(f, kSuccess));
  EXPECT_EQ(f.drive.Read("SICHER/DOOM/DATA/MAPS/M1.MAP"), "map");
  EXPECT_EQ(f.drive.Files("SICHER/DOOM"), (Strings{"DOOM.EXE", "DOOM.WAD"}));
  EXPECT_EQ(f.drive.Files("SPIELE/DOOM"), (Strings{".hidden", "DOOM.EXE", "DOOM.WAD"}));
}

TEST(CopyProgram, ATargetAboveTheSourceNeverWritesIntoTheSource) {
  // C:\SPIELE\DOOM has a subdirectory DOOM: copied into C:\SPIELE it would land on the source itself.
  LauncherFixture f;
  MakeProgram(f.drive);
  f.drive.Write("SPIELE/DOOM/DOOM/DOOM.EXE", "the inner one");
  RunCopy(f, "C:\\SPIELE\\DOOM\\DOOM.EXE", "C:\\SPIELE");
  EXPECT_TRUE(Shows(f, Incomplete({"DOOM\\"})));
  // Had the inner DOOM directory been copied to C:\SPIELE\DOOM, this file would now read "the
  // inner one".
  EXPECT_EQ(f.drive.Read("SPIELE/DOOM/DOOM.EXE"), "MZ doom");
  EXPECT_EQ(f.drive.Read("SPIELE/DATA/LEVEL1.DAT"), "level");
}

TEST(CopyProgram, FromADiscImage) {
  if (!support::HaveXorriso()) GTEST_SKIP() << "xorriso is not installed";
  LauncherFixture f;
  TempDir t;
  // The tree gets a directory of its own, so the image written next to it is not part of its own
  // contents.
  MakeProgram(t, "tree/SPIELE/DOOM/");
  t.Write("tree/SPIELE/DOOM/Read Me First.txt", "lies mich");
  ASSERT_TRUE(support::MakeDiscImage(t.path() / "tree", t.path() / "cd.iso"));
  ASSERT_TRUE(f.pc->dos.Mount({'D', t.path() / "cd.iso", true}));
  RunCopy(f, "D:\\SPIELE\\DOOM\\DOOM.EXE", "C:\\SPIELE\\DOOM");
  EXPECT_TRUE(Shows(f, kSuccess));
  // The image's ISO 9660 names, its hidden host file among them.
  EXPECT_EQ(f.drive.Files("SPIELE/DOOM"), (Strings{"DOOM.EXE", "DOOM.WAD", "READ_ME_.TXT", "_HIDDEN"}));
  EXPECT_EQ(f.drive.Read("SPIELE/DOOM/DOOM.WAD").size(), 5000u);
  EXPECT_EQ(f.drive.Read("SPIELE/DOOM/DATA/MAPS/M1.MAP"), "map");
}

TEST(CopyNotice, NamesTheTargetDirectoryWithinTheBox) {
  EXPECT_EQ(lumiroad::CopyNoticeText("DOOM.EXE", "C:\\SPIELE\\DOOM"), "Kopiere DOOM.EXE zu C:\\SPIELE\\DOOM");
  const std::string shortened = lumiroad::CopyNoticeText("SETUPDAT.EXE", "C:\\SPIELE\\ACTION\\DOOM2\\DATEN");
  // The full text would have 52 characters. Leading directories give way to "..." until it fits:
  // with DOOM2\DATEN it has 39, and keeping ACTION as well would make 46.
  EXPECT_EQ(shortened, "Kopiere SETUPDAT.EXE zu ...\\DOOM2\\DATEN");
  EXPECT_EQ(shortened.size(), 39u);
}

}  // namespace
