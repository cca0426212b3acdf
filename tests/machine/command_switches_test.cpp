// The switches of DIR, COPY and DEL as their commands read them: one row per command line, split into
// arguments as the interpreter splits a tail.
#include "machine/interpreter/command_switches.h"

#include <gtest/gtest.h>

#include "machine/interpreter/command_text.h"
#include "platform/cp437.h"

namespace machine {
namespace {

using command_text::Arguments;

const std::string kBad(std::string_view("Ungültiger Schalter - "_cp));

TEST(CommandSwitches, Dir) {
  struct Row {
    const char* tail;
    std::string flags;  // W P B S L as set, '.' where not
    bool attributesGiven;
    std::string attributes, order, paths, error;
  };
  const Row rows[] = {
      {"", ".....", false, "", "", "", ""},
      {"/W/P", "WP...", false, "", "", "", ""},
      {"spiele /b /s /l", "..BSL", false, "", "", "spiele", ""},
      // DIRCMD comes first; a switch after it turns it off again.
      {"/W /P /-W", ".P...", false, "", "", "", ""},
      {"/A", ".....", true, "", "", "", ""},
      {"/a:-d", ".....", true, "-D", "", "", ""},
      {"/AH /-A", ".....", false, "", "", "", ""},
      {"/O", ".....", false, "", "GN", "", ""},
      {"/O:-S", ".....", false, "", "-S", "", ""},
      {"/OE /-O", ".....", false, "", "", "", ""},
      {"/X", ".....", false, "", "", "", kBad + "/X"},
      {"/-Z", ".....", false, "", "", "", kBad + "/-Z"},
      {"A B", ".....", false, "", "", "A,B", "Zu viele Parameter - B"},
      // The first wrong argument is the one named: a bad switch stops the reading.
      {"A B /Q", ".....", false, "", "", "A,B", kBad + "/Q"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.tail);
    DirSwitches d = ParseDirSwitches(Arguments(r.tail));
    std::string flags;
    for (auto [on, letter] :
         {std::pair{d.wide, 'W'}, {d.pause, 'P'}, {d.bare, 'B'}, {d.recurse, 'S'}, {d.lower, 'L'}})
      flags += on ? letter : '.';
    std::string paths;
    for (const std::string& p : d.paths) paths += (paths.empty() ? "" : ",") + p;
    EXPECT_EQ(flags, r.flags);
    EXPECT_EQ(d.attributesGiven, r.attributesGiven);
    EXPECT_EQ(d.attributes, r.attributes);
    EXPECT_EQ(d.order, r.order);
    EXPECT_EQ(paths, r.paths);
    EXPECT_EQ(d.error, r.error);
  }
}

TEST(CommandSwitches, Copy) {
  struct Row {
    const char* tail;
    std::optional<bool> ask, ascii;
    std::string sources;
    std::optional<std::string> destination;
    bool joined;
    std::string error;
  };
  const Row rows[] = {
      {"A.TXT B.TXT", {}, {}, "A.TXT", "B.TXT", false, ""},
      {"A.TXT", {}, {}, "A.TXT", {}, false, ""},
      // The last of /Y and /-Y counts; /V is taken and changes nothing.
      {"/Y A B /-Y", true, {}, "A", "B", false, ""},
      {"/-y/y/v A", false, {}, "A", {}, false, ""},
      {"A /B B /A", {}, true, "A", "B", false, ""},
      {"A+B C", {}, {}, "A,B", "C", true, ""},
      {"A + B + C D", {}, {}, "A,B,C", "D", true, ""},
      {"A B C", {}, {}, "A", "B", false, "Zu viele Parameter - C"},
      {"A /Z B C", {}, {}, "A", {}, false, kBad + "/Z"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.tail);
    CopySwitches c = ParseCopySwitches(Arguments(r.tail));
    std::string sources;
    for (const std::string& s : c.sources) sources += (sources.empty() ? "" : ",") + s;
    EXPECT_EQ(c.ask, r.ask);
    EXPECT_EQ(c.ascii, r.ascii);
    EXPECT_EQ(sources, r.sources);
    EXPECT_EQ(c.destination, r.destination);
    EXPECT_EQ(c.joined, r.joined);
    EXPECT_EQ(c.error, r.error);
  }
}

TEST(CommandSwitches, Del) {
  struct Row {
    const char* tail;
    bool ask;
    std::size_t paths;
    std::string error;
  };
  const Row rows[] = {
      {"*.TMP", false, 1, ""},
      {"/p *.TMP", true, 1, ""},
      {"", false, 0, ""},  // the command says that the parameter is missing
      {"A B", false, 2, "Zu viele Parameter - B"},
      {"A /Q B", false, 1, kBad + "/Q"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.tail);
    DelSwitches d = ParseDelSwitches(Arguments(r.tail));
    EXPECT_EQ(d.ask, r.ask);
    EXPECT_EQ(d.paths.size(), r.paths);
    EXPECT_EQ(d.error, r.error);
  }
}

}  // namespace
}  // namespace machine
