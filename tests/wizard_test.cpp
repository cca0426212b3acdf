// The new map file wizard: the lines it writes for a new file and a new entry, where it stops when the
// user cancels, and what a failed append leaves behind.
#include "menus/wizard.h"

#include <gtest/gtest.h>

#include "catalogue/entry_lines.h"
#include "catalogue/map_file.h"
#include "graphics/mouse_call.h"
#include "tests/pointer_script.h"
#include "tests/support/harness.h"

namespace {

using lumiroad::kSeparator;
using support::LauncherFixture;
using support::MapText;
using support::RunFromPointer;

// The drive line is the path's first letter plus a colon, which is why an empty path still yields
// ":". The last backslash separates directory from program and appears in neither line, so a
// program in the root, as in E:\START.BAT, gives "CD " with nothing after it.
TEST(WizardLines, BatchLinesComeFromTheCheckFilesPath) {
  struct Case {
    const char* path;
    std::array<std::string, 3> lines;
  };
  const Case cases[] = {
      {"D:\\SPIELE\\DOOM\\DOOM.EXE", {"D:", "CD \\SPIELE\\DOOM", "CALL DOOM.EXE"}},
      {"E:\\START.BAT", {"E:", "CD ", "CALL START.BAT"}},
      {"D:\\TOOLS\\", {"D:", "CD \\TOOLS", "CALL "}},
      // Without a backslash the split falls at position 3, whatever is there.
      {"C:GAME.EXE", {"C:", "CD ", "CALL AME.EXE"}},
      {"X", {"X:", "CD ", "CALL "}},
      {"", {":", "CD ", "CALL "}},
  };
  for (const Case& c : cases) EXPECT_EQ(lumiroad::WizardBatchLines(c.path), c.lines) << c.path;
}

// Answers one dialog. With empty text it serves to accept a question's Ja or to close a note.
std::string Answer(const std::string& text) { return support::Type(text) + "key Enter\n" + support::kRest; }

// The six entry dialogs and the closing note.
std::string EntryAnswers(const std::string& name) {
  // The keys go to whichever dialog is open, so these answers must keep the wizard's order; one
  // too many or too few shifts all later input.
  return Answer(name) + Answer("CD 3") + Answer("Action") + Answer("DOS") + Answer("****") +
         Answer("D:\\SPIELE\\DOOM\\DOOM.EXE") + Answer("");
}

// The twelve lines expected for the answers of EntryAnswers: the six texts as typed, the two
// headings with no description between them, three batch lines derived from the check file's path,
// and the separator. A change to the answers there must be repeated here.
std::vector<std::string> EntryLines(const std::string& name) {
  return {name,
          "CD 3",
          "Action",
          "DOS",
          "****",
          "D:\\SPIELE\\DOOM\\DOOM.EXE",
          "----------Beschreibung----------",
          "----------Batch----------",
          "D:",
          "CD \\SPIELE\\DOOM",
          "CALL DOOM.EXE",
          kSeparator};
}

TEST(Wizard, NewFileWithOneEntryHoldsFourteenLinesAndShowsTheEntrySelected) {
  LauncherFixture f(Answer("TEST") + Answer("Meine Spiele") + EntryAnswers("Doom Demo") + support::kTail);
  // A row other than 1, so that the check for row 1 below proves the wizard moved the selection.
  f.l().catalogue.SelectedRow = 4;
  ASSERT_TRUE(RunFromPointer(f, lumiroad::NewMapWizard));
  std::vector<std::string> lines = {"Meine Spiele", kSeparator};
  for (auto& line : EntryLines("Doom Demo")) lines.push_back(line);
  // Two header lines, the title and the separator, plus the twelve of the entry.
  ASSERT_EQ(lines.size(), 14u);
  EXPECT_EQ(f.drive.Read("MAPS/TEST.MAP"), MapText(lines));
  const auto& c = f.l().catalogue;
  EXPECT_EQ(c.MapName, "TEST");
  EXPECT_EQ(c.TopEntry, 1);
  EXPECT_EQ(c.SelectedRow, 1);
  EXPECT_EQ(c.RowNames[1], "Doom Demo");
  EXPECT_EQ(c.Beschreibung[1], "");
  EXPECT_EQ(c.Batch[1], "D:");
}

// The typed name is cut to eight letters, ABCDEFGH, which matches the file already there. The
// wizard then asks whether to add to it, and no title is typed because the file keeps its own.
TEST(Wizard, ATenLetterNameAddsToTheExistingEightLetterFile) {
  LauncherFixture f(Answer("ABCDEFGHIJ") + Answer("") /* Ja */ + EntryAnswers("Neu") + support::kTail);
  const std::vector<std::string> before = {"Alt",
                                           kSeparator,
                                           "Erster",
                                           "CD 1",
                                           "A",
                                           "DOS",
                                           "*",
                                           "D:\\A.EXE",
                                           "----------Beschreibung----------",
                                           "----------Batch----------",
                                           kSeparator};
  f.drive.Write("MAPS/ABCDEFGH.MAP", MapText(before));
  f.l().catalogue.SelectedRow = 7;
  ASSERT_TRUE(RunFromPointer(f, lumiroad::NewMapWizard));
  std::vector<std::string> after = before;
  for (auto& line : EntryLines("Neu")) after.push_back(line);
  EXPECT_EQ(f.drive.Read("MAPS/ABCDEFGH.MAP"), MapText(after));
  // The cut name must not lead to a second file, and the append must leave no temporary one
  // behind.
  EXPECT_EQ(f.drive.Files("MAPS"), std::vector<std::string>{"ABCDEFGH.MAP"});
  // The file held one entry, so the new one is number 2 and stands in the first row.
  EXPECT_EQ(f.l().catalogue.TopEntry, 2);
  EXPECT_EQ(f.l().catalogue.SelectedRow, 1);
  EXPECT_EQ(f.l().catalogue.RowNames[1], "Neu");
  EXPECT_EQ(f.l().catalogue.MapTitle, "Alt");
}

TEST(Wizard, StoppingEarlyWritesNothingOfTheEntry) {
  struct Case {
    const char* what;
    std::string script;
    std::string file;  // empty: no file at all
  };
  // Three answers, then Esc in the fourth of the six entry dialogs.
  const std::string fourCancelled = Answer("Eins") + Answer("CD") + Answer("Art") + "key Esc\nwait 50\n";
  const Case cases[] = {
      {"name cancelled", "type TEST\nkey Esc\nwait 50\n", ""},
      {"4/6 cancelled", Answer("TEST") + Answer("Titel") + fourCancelled, MapText({"Titel", kSeparator})},
      {"6/6 cancelled",
       Answer("TEST") + Answer("") + Answer("Eins") + Answer("CD") + Answer("Art") + Answer("DOS") +
           Answer("*") + "key Esc\nwait 50\n",
       MapText({"", kSeparator})},
  };
  // Each case gets its own fixture, so a TEST.MAP from one case cannot turn the next into an
  // append. Once the title is confirmed the file stays with its two header lines, even for an
  // empty title; only the unfinished entry is dropped.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    LauncherFixture f(c.script + support::kTail);
    ASSERT_TRUE(RunFromPointer(f, lumiroad::NewMapWizard));
    EXPECT_EQ(f.drive.Exists("MAPS/TEST.MAP"), !c.file.empty());
    if (!c.file.empty()) {
      EXPECT_EQ(f.drive.Read("MAPS/TEST.MAP"), c.file);
    }
  }
}

// Esc at the question counts as Nein.
TEST(Wizard, NeinToAddingLeavesTheExistingFileAlone) {
  LauncherFixture f(Answer("OLD") + "key Esc\n" + support::kTail);
  const std::string before = MapText({"Alt", kSeparator});
  f.drive.Write("MAPS/OLD.MAP", before);
  ASSERT_TRUE(RunFromPointer(f, lumiroad::NewMapWizard));
  EXPECT_EQ(f.drive.Read("MAPS/OLD.MAP"), before);
  EXPECT_EQ(f.l().catalogue.MapName, "") << "not even reopened";
}

TEST(Wizard, AFailedAppendLeavesTheFileAsItWasAndSaysSo) {
  // The append is committed when the file is closed; here that commit fails.
  LauncherFixture f(Answer("OLD") + Answer("") + EntryAnswers("Neu") + "shot message.png\n" + Answer("") +
                    support::kTail);
  const std::string before = MapText({"Alt", kSeparator});
  f.drive.Write("MAPS/OLD.MAP", before);
  // Returning false fails the operation. Only the rename involving OLD.MAP is refused, so the
  // writing before it succeeds and the failure comes at the commit.
  f.pc->dos.faultHook = [](std::string_view op, std::string_view path) {
    return !(op == "rename" && path.find("OLD.MAP") != std::string_view::npos);
  };
  ASSERT_TRUE(RunFromPointer(f, lumiroad::NewMapWizard));
  EXPECT_EQ(f.drive.Read("MAPS/OLD.MAP"), before);
  // A successful append would have moved it to 2.
  EXPECT_EQ(f.l().catalogue.TopEntry, 1) << "the list is not moved to an entry that was never written";
  // "Die Map-Datei OLD konnte" / "nicht angelegt werden.": a message of the least width, x 210-430,
  // y 199-281, with its double black outline.
  auto shot = support::ReadShot(f.drive.path() / "message.png");
  // Colour 0 is black. The first two points lie on the outer and inner outline at the top left,
  // the third on the opposite corner; the pixel left of the box must differ, which rules out a
  // wider message.
  EXPECT_EQ(shot.At(210, 199), 0);
  EXPECT_EQ(shot.At(211, 200), 0);
  EXPECT_EQ(shot.At(430, 281), 0);
  EXPECT_NE(shot.At(209, 199), 0);
}

}  // namespace
