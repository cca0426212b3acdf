// The command interpreter from memory: batch files, internal commands and the program search over a
// fake PC that keeps its files in a map and records what it was asked to run.
#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <map>
#include <set>

#include "machine/interpreter/command_interpreter.h"

namespace machine {
namespace {

// Stands in for the PC behind the interpreter. A test fills files, keys and switches first, runs
// Execute or Interactive, then reads what was recorded in out, ran, chdirs, sessions and works.
// Programs and sessions are merely recorded, so their lines have no further effect on the fake.
class FakeHost final : public CommandHost {
 public:
  // Lookups change the case of the path and nothing else: no drive or current directory is added.
  // WINSPIEL.EXE and C:\SPIELE\WINSPIEL.EXE are therefore two different entries, and a key with
  // small letters would not be found.
  std::map<std::string, std::string> files;  // upper-case names as the interpreter passes them
  // Compared exactly, case included, unlike files; each spelling a test uses needs its own entry,
  // hence SPIELE with and without the backslash.
  std::set<std::string> directories = {"\\", "..", "\\SPIELE", "SPIELE"};
  std::set<char> drives = {'C', 'D'};
  // Every drive keeps its own directory, as under DOS, so CD D: can show one while C: stays
  // current.
  std::map<char, std::string> current = {{'C', "C:\\"}, {'D', "D:\\"}};
  char drive = 'C';
  std::string out;
  // Bytes rather than keystrokes: an extended key takes two entries, a 0 and then its code.
  std::deque<std::uint8_t> keys;
  std::vector<std::string> ran;  // "PATH|TAIL"
  std::vector<std::string> chdirs;
  int clears = 0;
  int idles = 0;
  std::function<void()> onIdle;

  void Write(std::string_view text) override { out += text; }
  void ClearScreen() override { ++clears; }
  // Throws on an empty queue, so a test whose interpreter asks for more keys than were typed fails
  // at once instead of waiting forever.
  std::uint8_t ReadKey() override {
    if (keys.empty()) throw std::runtime_error("no key typed");
    std::uint8_t k = keys.front();
    keys.pop_front();
    return k;
  }
  char CurrentDrive() override { return drive; }
  // The index operator adds an empty string for a drive that has no entry yet.
  std::string CurrentDirectory(char d) override { return current[d]; }
  bool HasDrive(char d) override { return drives.count(d) > 0; }
  bool ChangeDirectory(std::string_view path) override {
    std::string p(path);
    // Recorded before the path is checked, so refused changes show up in chdirs too.
    chdirs.push_back(p);
    // A bare drive such as D: switches the drive and leaves its directory alone. Whether the drive
    // exists is not checked here; the interpreter has to ask HasDrive first.
    if (p.size() == 2 && p[1] == ':') {
      drive = p[0];
      return true;
    }
    if (!directories.count(p)) return false;
    // The tree is one level deep, so .. leads straight to the root. On drive C, both SPIELE and
    // \SPIELE give C:\SPIELE.
    current[drive] = std::string(1, drive) + ":" + (p == ".." ? "\\" : p[0] == '\\' ? p : "\\" + p);
    return true;
  }
  bool IsFile(std::string_view path) override { return files.count(pc::dospath::Upper(path)) > 0; }
  bool IsDirectory(std::string_view path) override { return directories.count(std::string(path)) > 0; }
  // An empty file gives an empty string and an absent one nullopt; callers can tell the two apart.
  std::optional<std::string> ReadFile(std::string_view path) override {
    auto it = files.find(pc::dospath::Upper(path));
    if (it == files.end()) return std::nullopt;
    return it->second;
  }
  // The same two entries whatever path is asked for; the DIR test counts on the size 1234 and on
  // there being exactly one file beside the directory.
  std::optional<std::vector<pc::DirEntry>> List(std::string_view) override {
    return std::vector<pc::DirEntry>{{"SPIELE", pc::kAttrDirectory, 0}, {"RUN.BAT", pc::kAttrArchive, 1234}};
  }
  void Idle() override {
    // Counted before the hook runs, so onIdle sees a number that includes the present call. The
    // hook may throw to break off a run.
    ++idles;
    if (onIdle) onIdle();
  }
  bool StartProgram(std::string_view path, std::string_view tail, const ProgramStart&) override {
    // The path is kept as the interpreter passed it, not in upper case, so tests see how the name
    // was completed. README.TXT plays the file that exists but cannot be started.
    ran.push_back(std::string(path) + "|" + std::string(tail));
    return pc::dospath::Upper(path) != "README.TXT";
  }
  // Files ending in .EXE or .COM other than those named here are DOS programs.
  std::set<std::string> hostPrograms = {"LUMIROAD.EXE", "C:\\COMMAND.COM", "HOST.EXE"};
  // Judges by the name alone, whether or not such a file exists: FEHLT.EXE counts as a DOS program
  // here. The interpreter must find out for itself that it is absent.
  bool IsDosProgram(std::string_view path) override {
    std::string p = pc::dospath::Upper(path);
    return !hostPrograms.count(p) && (p.ends_with(".EXE") || p.ends_with(".COM"));
  }
  bool sessionsAvailable = true;
  std::vector<std::vector<std::string>> sessions;
  bool RunDosSession(const std::vector<std::string>& lines, bool echo) {
    if (!sessionsAvailable) return false;
    sessions.push_back(lines);
    // The echo state goes in front of the lines, so that one comparison covers both.
    sessions.back().insert(sessions.back().begin(), echo ? "(echo on)" : "(echo off)");
    return true;
  }
  // The session's lines after the echo state and the variables set in the machine (but COMSPEC).
  bool StartDosSession(const std::vector<std::string>& lines, bool echo, const ProgramStart& start) override {
    // Tested here as well as in RunDosSession, because a refused session must not leave an entry
    // in works; works and sessions stay equally long.
    if (!sessionsAvailable) return false;
    works.push_back(start.work);
    std::vector<std::string> all;
    // With COMSPEC and X=1 in the environment and the line SPIEL.EXE, the record reads (echo off),
    // X=1, SPIEL.EXE. COMSPEC is dropped so that the expected lists need not repeat it.
    for (const std::string& e : start.environment)
      if (e.rfind("COMSPEC=", 0) != 0) all.push_back(e);
    all.insert(all.end(), lines.begin(), lines.end());
    return RunDosSession(all, echo);
  }
  int failures = 0;
  void StartFailed() override { ++failures; }
  // Where set: programs whose names begin with WIN are Windows programs, with WIN64 64-bit ones; what
  // each session was told its lines start.
  bool windows = false;
  std::vector<DosWork> works;
  SessionProgram SessionProgramOf(std::string_view path) override {
    // Without a backslash or colon, find_last_of gives npos, and npos + 1 wraps to 0, which keeps
    // the whole name. C:\SPIELE\WINSPIEL.EXE becomes WINSPIEL.EXE.
    std::string name = pc::dospath::Upper(path.substr(path.find_last_of("\\:") + 1));
    // Must come before the WIN test, which WIN64 names would pass as well.
    if (windows && name.starts_with("WIN64")) return SessionProgram::Windows64;
    if (windows && name.starts_with("WIN")) return SessionProgram::Windows;
    return CommandHost::SessionProgramOf(path);
  }
};

TEST(SplitCommand, NamesEndAtBlanksSlashesAndForInternalCommandsAtDotsAndBackslashes) {
  struct Case {
    const char* line;
    const char* name;
    const char* tail;
  } cases[] = {
      {"ECHO.", "ECHO", "."},
      {"echo hallo", "echo", " hallo"},
      {"CD\\SPIELE", "CD", "\\SPIELE"},
      {"CD..", "CD", ".."},
      {"CDPLAYER.EXE /X", "CDPLAYER.EXE", " /X"},
      {"PROG/X", "PROG", "/X"},
      {"  LUMIROAD.EXE -RUN.BAT\xFF", "LUMIROAD.EXE", " -RUN.BAT\xFF"},
      {"C:\\COMMAND.COM", "C:\\COMMAND.COM", ""},
  };
  // The tail keeps the character that ended the name, so name and tail together give the line back
  // without its leading blanks. CDPLAYER.EXE shows that a name merely beginning with CD is not cut
  // after it.
  for (const Case& c : cases) {
    CommandLine split = SplitCommand(c.line);
    EXPECT_EQ(split.name, c.name) << c.line;
    EXPECT_EQ(split.tail, c.tail) << c.line;
  }
}

TEST(SplitBatchLines, AcceptsEveryLineEndAndStopsAtCtrlZ) {
  // CR LF is one line end, not two, and a last line without an end still counts.
  EXPECT_EQ(SplitBatchLines("A\r\nB\nC\rD"), (std::vector<std::string>{"A", "B", "C", "D"}));
  // An empty line in the middle is kept, but the line end that closes the text does not open
  // another empty one.
  EXPECT_EQ(SplitBatchLines("A\r\n\r\nB\r\n"), (std::vector<std::string>{"A", "", "B"}));
  // The literal is split after \x1A because a hex escape swallows every hex digit that follows,
  // and B is one. The Ctrl-Z right after a line end adds no empty line.
  EXPECT_EQ(SplitBatchLines("A\r\n\x1A"
                            "B\r\n"),
            (std::vector<std::string>{"A"}));
}

// Read line by line, however the bytes come (a CR LF split between two reads included), a batch file
// gives the lines it gives read whole.
TEST(ReadBatchLines, GivesTheLinesOfTheWholeFileInReadsOfAnySize) {
  const std::string longLine(40000, 'x');
  for (const std::string& text :
       {std::string("A\r\nB\nC\rD"), std::string("A\r\n\r\nB\r\n"), std::string("\r\n\n\r\r"),
        std::string("A\r\n\x1A"
                    "B\r\n"),
        std::string("A\x1A"), std::string(""), std::string("ohne Ende"),
        "@ECHO OFF\r\n" + longLine + "\r\n" + longLine + "\rZ"}) {
    // Reads of one byte put a boundary inside every CR LF; the largest size is bounded by the
    // reader's buffer and the text instead.
    for (std::size_t chunk : {std::size_t{1}, std::size_t{2}, std::size_t{3}, std::size_t{1} << 20}) {
      std::size_t at = 0;
      auto lines = ReadBatchLines([&](char* buffer, std::size_t size) {
        // Once the text is used up this gives 0, which tells the reader that the file has ended.
        std::size_t n = std::min({size, chunk, text.size() - at});
        std::copy_n(text.data() + at, n, buffer);
        at += n;
        return n;
      });
      std::vector<std::string> got;
      while (auto line = lines->Next()) got.push_back(*line);
      EXPECT_EQ(got, SplitBatchLines(text)) << text.substr(0, 20) << " in reads of " << chunk;
      // Asking again after the end must give nothing again.
      EXPECT_FALSE(lines->Next());
    }
  }
}

TEST(CommandInterpreter, EchoForms) {
  FakeHost host;
  host.files["T.BAT"] =
      "ECHO eins\r\n"  // echo is on: the line itself is shown with the prompt
      "@ECHO OFF\r\n"
      "ECHO zwei\r\n"
      "ECHO.\r\n"
      "ECHO  drei\r\n"  // only the first blank goes
      "ECHO\r\n"
      "echo on\r\n"
      "@ECHO\r\n";
  CommandInterpreter ci(host);
  ci.Execute("T.BAT");
  // Only the first line appears with its prompt: @ hides the second, and the following ones run
  // with echo off. The bare ECHO reports the state at that moment, off before the echo on line and
  // on after it.
  EXPECT_EQ(host.out,
            "\r\nC:\\>ECHO eins\r\neins\r\n"
            "zwei\r\n"
            "\r\n"
            " drei\r\n"
            "ECHO ist ausgeschaltet\r\n"
            "ECHO ist eingeschaltet\r\n");
  EXPECT_TRUE(ci.Echo()) << "back at the prompt, echo is on again";
}

// CALL comes back to the line after it, while C without CALL takes the place of A, so A's last
// line is not reached. B and C show no prompts because the echo state set in A carries over.
TEST(CommandInterpreter, CallReturnsToTheCallerAndAPlainBatchDoesNot) {
  FakeHost host;
  host.files["A.BAT"] = "@ECHO OFF\r\nCALL B.BAT\r\nECHO A nach CALL\r\nC\r\nECHO A nach C\r\n";
  host.files["B.BAT"] = "ECHO in B\r\n";
  host.files["C.BAT"] = "ECHO in C\r\n";
  CommandInterpreter ci(host);
  ci.Execute("A");
  EXPECT_EQ(host.out, "in B\r\nA nach CALL\r\nin C\r\n");
}

TEST(CommandInterpreter, UnknownCommandsAreReportedAndTheBatchGoesOn) {
  FakeHost host;
  // Three ways to fail with one message: a name that no file matches, a file that does not start,
  // and a missing file named with its extension.
  host.files["A.BAT"] = "@ECHO OFF\r\nGIBTSNICHT\r\nREADME.TXT\r\nFEHLT.EXE\r\nECHO weiter\r\n";
  host.files["README.TXT"] = "text";
  CommandInterpreter ci(host);
  ci.Execute("A.BAT");
  std::string bad = std::string(kBadCommand) + "\r\n";
  EXPECT_EQ(host.out, bad + bad + bad + "weiter\r\n");
}

TEST(CommandInterpreter, ProgramSearchTriesTheNameThenComExeBat) {
  FakeHost host;
  host.files["SPIEL.EXE"] = "MZ";
  host.files["SPIEL.BAT"] = "ECHO falsch";
  host.files["TOOL"] = "#!";
  host.files["LUMIROAD.EXE"] = "";
  CommandInterpreter ci(host);
  ci.Execute("spiel -x");
  ci.Execute("TOOL");
  ci.Execute("@LUMIROAD.EXE -RUN.BAT\xFF");
  // The extension is added in capitals to the name as typed, giving spiel.EXE, and EXE wins over
  // BAT. TOOL is taken by its exact name, and the @ is removed before the search.
  EXPECT_EQ(host.ran, (std::vector<std::string>{"spiel.EXE| -x", "TOOL|", "LUMIROAD.EXE| -RUN.BAT\xFF"}));
  EXPECT_EQ(host.out, "");
}

TEST(CommandInterpreter, DriveAndDirectoryForms) {
  FakeHost host;
  CommandInterpreter ci(host);
  ci.Execute("CD");
  ci.Execute("CD ");  // what RUN.BAT of a file in a root directory holds
  ci.Execute("CD \\SPIELE");
  ci.Execute("CD");
  ci.Execute("CD..");
  ci.Execute("CD\\");
  ci.Execute("CD \\FEHLT");
  ci.Execute("CD D:");
  ci.Execute("D:");
  ci.Execute("X:");
  EXPECT_EQ(host.drive, 'D');
  // CD alone and CD D: merely print, so they leave no entry. X: is refused before the host is
  // asked to change, whereas \FEHLT reaches it and is turned down there.
  EXPECT_EQ(host.chdirs, (std::vector<std::string>{"\\SPIELE", "..", "\\", "\\FEHLT", "D:"}));
  EXPECT_EQ(host.out, std::string("C:\\\r\nC:\\\r\nC:\\SPIELE\r\n") + std::string(kBadDirectory) +
                          "\r\nD:\\\r\n" + std::string(kBadDrive) + "\r\n");
}

TEST(CommandInterpreter, PauseClsRemAndExitEndingOnlyItsOwnBatchFile) {
  FakeHost host;
  host.files["A.BAT"] = "@ECHO OFF\r\nREM nichts\r\nCLS\r\nPAUSE\r\nCALL B.BAT\r\nECHO weiter in A\r\n";
  host.files["B.BAT"] = "EXIT\r\nECHO nie\r\n";
  host.keys = {0, 0x3B};  // an extended key: both halves are taken
  CommandInterpreter ci(host);
  ci.Execute("A.BAT");
  EXPECT_EQ(host.clears, 1);
  // \x81 is the u umlaut of code page 437. The literal ends right after it because the c of the
  // next letters would count as a hex digit.
  EXPECT_EQ(host.out,
            "Eine beliebige Taste dr\x81"
            "cken . . .\r\nweiter in A\r\n");
  EXPECT_TRUE(host.keys.empty());
  // EXIT inside B ended B alone: A went on with its last line, and no exit was requested.
  EXPECT_FALSE(ci.ExitRequested());
  // Typed at the prompt, EXIT ends the prompt.
  ci.Execute("EXIT");
  EXPECT_TRUE(ci.ExitRequested());
}

// A RUN.BAT as the launcher writes it: header, the entry's lines, the return to the launcher.
std::string RunBat(const std::vector<std::string>& body) {
  std::string text = "@ECHO OFF\r\n@REM Lumiroad 10 Start-File\r\n@CLS\r\n@ECHO.\r\n";
  for (const std::string& line : body) text += line + "\r\n";
  // These closing lines belong to the machine, not to the session; the tests below expect
  // LUMIROAD.EXE in ran even when everything above it went to a session.
  return text + "@ECHO OFF\r\n@C:\r\n@CD \\\r\n@LUMIROAD.EXE -RUN.BAT\xFF\r\n";
}

// The interpreter has to decide before the first line runs. If the body leads to DOS work with no
// host program before it, the session gets the file from its header on; a host program runs in the
// machine first, and the session starts at the DOS program after it.
TEST(CommandInterpreter, TheLaunchersRunBatHandsItsDosWorkToOneSession) {
  // All of RUN.BAT before its return lines, the header included, as the session gets it.
  auto whole = [](std::vector<std::string> body) {
    // Echo is still on because the header's own @ECHO OFF has not run yet in the machine. In the
    // case with HOST.EXE it has, hence (echo off) there.
    std::vector<std::string> lines = {"(echo on)", "@ECHO OFF", "@REM Lumiroad 10 Start-File", "@CLS",
                                      "@ECHO."};
    lines.insert(lines.end(), body.begin(), body.end());
    return lines;
  };
  struct Case {
    const char* what;
    std::vector<std::string> body;
    std::vector<std::string> session;  // empty: no session
    std::vector<std::string> ranHere;  // programs the machine ran itself, the launcher's return included
  } cases[] = {
      {"DOS programs after lines the machine could run: all of them in the session",
       {"D:", "CD \\SPIELE", "MOUSE.COM", "SPIEL.EXE /X"},
       whole({"D:", "CD \\SPIELE", "MOUSE.COM", "SPIEL.EXE /X"}),
       {"LUMIROAD.EXE| -RUN.BAT\xFF"}},
      {"a batch file of the medium that starts a DOS program",
       {"CALL START.BAT 1"},
       whole({"CALL START.BAT 1"}),
       {"LUMIROAD.EXE| -RUN.BAT\xFF"}},
      {"a host program runs here; the session from the first DOS program on starts with the variables",
       {"SET X=1", "IF NOT \"%X%\"==\"\" ECHO x > NUL", "HOST.EXE", "SPIEL.EXE"},
       {"(echo off)", "X=1", "SPIEL.EXE"},
       {"HOST.EXE|", "LUMIROAD.EXE| -RUN.BAT\xFF"}},
      {"commands only DOSBox has",
       {"ECHO x > NUL", "KEYB GR"},
       whole({"ECHO x > NUL", "KEYB GR"}),
       {"LUMIROAD.EXE| -RUN.BAT\xFF"}},
      {"a DOS program behind IF or FOR",
       {"IF EXIST SPIEL.EXE SPIEL.EXE"},
       whole({"IF EXIST SPIEL.EXE SPIEL.EXE"}),
       {"LUMIROAD.EXE| -RUN.BAT\xFF"}},
      {"a batch file whose parameter names the DOS program",
       {"CALL WAHL.BAT DOSPROG"},
       whole({"CALL WAHL.BAT DOSPROG"}),
       {"LUMIROAD.EXE| -RUN.BAT\xFF"}},
      {"a menu loop above the DOS program",
       {":MENU", "ECHO Menue", "SPIEL.EXE", "IF ERRORLEVEL 2 GOTO MENU"},
       whole({":MENU", "ECHO Menue", "SPIEL.EXE", "IF ERRORLEVEL 2 GOTO MENU"}),
       {"LUMIROAD.EXE| -RUN.BAT\xFF"}},
      {"COMMAND /C and %COMSPEC% /C of a batch file that starts a DOS program (no COMMAND.COM file)",
       {"COMMAND /C ECHO x", "%COMSPEC% /cSTART.BAT 1"},
       whole({"COMMAND /C ECHO x", "%COMSPEC% /cSTART.BAT 1"}),
       {"LUMIROAD.EXE| -RUN.BAT\xFF"}},
      {"COMMAND.COM /C of host-only lines runs in the machine's shell",
       {"COMMAND.COM /C CALL DEMO.BAT", "command /c HOST.EXE"},
       {},
       {"C:\\COMMAND.COM| /C CALL DEMO.BAT", "C:\\COMMAND.COM| /c HOST.EXE", "LUMIROAD.EXE| -RUN.BAT\xFF"}},
      {"the shell without /C is no DOS work",
       {"COMMAND"},
       {},
       {"C:\\COMMAND.COM|", "LUMIROAD.EXE| -RUN.BAT\xFF"}},
      {"a batch file of the batch language and host programs stays here",
       {"CALL WAHL.BAT HOST"},
       {},
       {"HOST.EXE|", "LUMIROAD.EXE| -RUN.BAT\xFF"}},
      {"host programs and host-only batch files stay in the machine",
       {"HOST.EXE eins", "CALL DEMO.BAT", "ECHO fertig"},
       {},
       {"HOST.EXE| eins", "HOST.EXE|", "LUMIROAD.EXE| -RUN.BAT\xFF"}},
      {"a program that is not there is reported by the machine",
       {"FEHLT.EXE"},
       {},
       {"LUMIROAD.EXE| -RUN.BAT\xFF"}},
  };
  for (const Case& c : cases) {
    FakeHost host;
    // Existence is what counts, not content. FEHLT.EXE is left out on purpose.
    for (const char* name : {"MOUSE.COM", "SPIEL.EXE", "HOST.EXE", "DOSPROG.EXE", "LUMIROAD.EXE"})
      host.files[name] = "x";
    // The DOS program shows only inside the called file; with the parameter 1 the jump to MENU is
    // not taken and DOSPROG is reached.
    host.files["START.BAT"] = "@ECHO OFF\r\nIF \"%1\"==\"\" GOTO MENU\r\nDOSPROG\r\n";
    host.files["DEMO.BAT"] = "@ECHO Demo\r\nHOST.EXE\r\n";
    // The program's name appears only once %1 and the FOR variable are filled in: DOSPROG leads to
    // DOSPROG.EXE and a session, HOST to HOST.EXE and none. The text of the lines alone would not
    // tell them apart.
    host.files["WAHL.BAT"] =
        "@ECHO OFF\r\nIF \"%1\"==\"\" GOTO ENDE\r\nFOR %%P IN (%1) DO CALL %%P\r\n:ENDE\r\n";
    host.files["RUN.BAT"] = RunBat(c.body);
    CommandInterpreter ci(host);
    ci.Execute("RUN.BAT");
    // No session at all is a different result from one session with no lines, so it is checked
    // separately.
    if (c.session.empty())
      EXPECT_TRUE(host.sessions.empty()) << c.what;
    else
      EXPECT_EQ(host.sessions, std::vector<std::vector<std::string>>{c.session}) << c.what;
    EXPECT_EQ(host.ran, c.ranHere) << c.what;
  }
}

// The session is told what all of its lines start, however they start it: the first program of each
// kind, found from where the lines before it went, and whether DOSBox's own commands are among them.
TEST(CommandInterpreter, TheSessionIsToldWhatItsLinesStart) {
  struct Case {
    const char* what;
    std::vector<std::string> body;
    DosWork work;
  } cases[] = {
      {"a Windows program", {"WIN32.EXE"}, {.windowsProgram = "WIN32.EXE"}},
      {"a DOS program and, on a later line, a Windows one",
       {"DOSPROG.EXE", "ECHO x", "WIN32.EXE", "WIN16.EXE"},
       {.dosProgram = "DOSPROG.EXE", .windowsProgram = "WIN32.EXE"}},
      {"a 64-bit program behind a batch file's FOR",
       {"CALL WAHL.BAT WIN64"},
       {.windowsProgram = "", .windows64Program = "WIN64.EXE"}},
      {"DOSBox's commands and a Windows program",
       {"KEYB GR", "WIN32.EXE"},
       {.commands = true, .windowsProgram = "WIN32.EXE"}},
      {"a program in the directory a batch file changes to",
       {"CALL INWIN.BAT"},
       {.windowsProgram = "C:\\SPIELE\\WINSPIEL.EXE"}},
  };
  for (const Case& c : cases) {
    FakeHost host;
    host.windows = true;
    for (const char* name : {"DOSPROG.EXE", "WIN32.EXE", "WIN16.EXE", "WIN64.EXE", "LUMIROAD.EXE"})
      host.files[name] = "x";
    // Entered under its full path alone, so it is found only if the reading ahead follows the CD
    // in INWIN.BAT and then adds .EXE to WINSPIEL.
    host.files["C:\\SPIELE\\WINSPIEL.EXE"] = "x";
    host.directories.insert("C:\\SPIELE");
    host.files["WAHL.BAT"] = "@ECHO OFF\r\nFOR %%P IN (%1) DO CALL %%P\r\n";
    host.files["INWIN.BAT"] = "@ECHO OFF\r\nCD \\SPIELE\r\nWINSPIEL\r\n";
    host.files["RUN.BAT"] = RunBat(c.body);
    CommandInterpreter ci(host);
    ci.Execute("RUN.BAT");
    // An assertion rather than an expectation, because works[0] below needs an element; a failure
    // ends the test with the remaining cases unchecked.
    ASSERT_EQ(host.works.size(), 1u) << c.what;
    // The fake runs no session lines, so these values come from reading ahead. Of WIN32.EXE and
    // WIN16.EXE the first is kept.
    const DosWork& w = host.works[0];
    EXPECT_EQ(w.commands, c.work.commands) << c.what;
    EXPECT_EQ(w.dosProgram, c.work.dosProgram) << c.what;
    EXPECT_EQ(w.windowsProgram, c.work.windowsProgram) << c.what;
    EXPECT_EQ(w.windows64Program, c.work.windows64Program) << c.what;
  }
}

TEST(CommandInterpreter, WithoutASessionTheLinesRunHereAndFailuresAreReported) {
  FakeHost host;
  host.sessionsAvailable = false;
  host.files["SPIEL.EXE"] = "x";
  host.files["LUMIROAD.EXE"] = "x";
  host.files["RUN.BAT"] = RunBat({"SPIEL.EXE", "FEHLT.EXE"});
  CommandInterpreter ci(host);
  ci.Execute("RUN.BAT");
  // With the session refused, SPIEL.EXE is started as an ordinary program, and the missing
  // FEHLT.EXE does not keep the batch from its return line.
  EXPECT_EQ(host.ran, (std::vector<std::string>{"SPIEL.EXE|", "LUMIROAD.EXE| -RUN.BAT\xFF"}));
  EXPECT_EQ(host.failures, 1);
  EXPECT_NE(host.out.find(std::string(kBadCommand)), std::string::npos);
  // Only the launcher's batch file has sessions: the same lines typed in another batch file run here.
  FakeHost other;
  other.files["SPIEL.EXE"] = "x";
  other.files["A.BAT"] = "SPIEL.EXE\r\n";
  CommandInterpreter(other).Execute("A.BAT");
  // Sessions are available on this host, yet none is asked for.
  EXPECT_TRUE(other.sessions.empty());
  EXPECT_EQ(other.ran, (std::vector<std::string>{"SPIEL.EXE|"}));
}

TEST(CommandInterpreter, InteractivePromptEditsLinesAndEndsOnExit) {
  FakeHost host;
  CommandInterpreter ci(host);
  // Everything is typed in advance. If exit did not end the prompt, the next ReadKey would throw
  // on the empty queue.
  for (char c : std::string("ECHO HALLX\bO\rexit\r")) host.keys.push_back(static_cast<std::uint8_t>(c));
  ci.Interactive();
  // Backspace is echoed as back, blank, back, which wipes the X from the screen, and the command
  // run is ECHO HALLO. The empty line comes before the second prompt but not before the first.
  EXPECT_EQ(host.out, "C:\\>ECHO HALLX\b \bO\r\nHALLO\r\n\r\nC:\\>exit\r\n");
}

TEST(CommandInterpreter, TypeAndDir) {
  FakeHost host;
  host.files["LIES.TXT"] =
      "eins\nzwei\r\n\x1A"
      "Rest";
  CommandInterpreter ci(host);
  ci.Execute("TYPE LIES.TXT");
  // The lone LF comes out as CR LF, and nothing after Ctrl-Z is shown.
  EXPECT_EQ(host.out, "eins\r\nzwei\r\n");
  host.out.clear();
  ci.Execute("TYPE FEHLT.TXT");
  EXPECT_EQ(host.out, std::string(kFileNotFound) + " - FEHLT.TXT\r\n");
  host.out.clear();
  ci.Execute("DIR");
  EXPECT_NE(host.out.find("SPIELE" + std::string(10, ' ') + "<DIR>"), std::string::npos) << host.out;
  // The name fills eight columns and the extension follows after one blank, so RUN is followed by
  // six blanks. The size has a dot between the thousands.
  EXPECT_NE(host.out.find("RUN      BAT" + std::string(9, ' ') + "1.234"), std::string::npos) << host.out;
  // The directory entry is not counted as a file.
  EXPECT_NE(host.out.find("1 Datei(en)"), std::string::npos) << host.out;
}

// Runs always end: CALL nests only so deep (then the call is refused with a message and the batch goes
// on), and the host is given a moment before every line, so that an endless batch file can be switched
// off from outside.
TEST(CommandInterpreter, CallNestingIsCappedAndTheHostIdlesBeforeEveryLine) {
  FakeHost host;
  host.files["R.BAT"] = "@ECHO tiefer\r\n@CALL R.BAT\r\n@ECHO zurueck\r\n";
  CommandInterpreter ci(host);
  ci.Execute("CALL R.BAT");
  auto count = [&](const std::string& what) {
    std::size_t n = 0;
    for (std::size_t at = host.out.find(what); at != std::string::npos; at = host.out.find(what, at + 1)) ++n;
    return n;
  };
  // The typed CALL opens the first level. Each level prints tiefer and calls the next; the deepest
  // one is refused once, and then every level goes on to print zurueck.
  EXPECT_EQ(count("tiefer"), kMaxBatchNesting);
  EXPECT_EQ(count("zurueck"), kMaxBatchNesting);
  EXPECT_EQ(count(std::string(kNestedTooDeep)), 1u) << host.out;
  // Three lines per level, one idle call each; the line typed at the prompt adds none.
  EXPECT_EQ(host.idles, static_cast<int>(3 * kMaxBatchNesting));

  // A batch file that starts itself runs until the host stops it.
  host.files["LOOP.BAT"] = "@LOOP\r\n";
  host.onIdle = [&] {
    // Without CALL the file replaces itself, so the nesting cap does not end it. The count goes on
    // from the run above, and the equality is met only if that run stayed below 1000 idle calls.
    if (host.idles == 1000) throw std::runtime_error("switched off");
  };
  // The host's exception must come out through Execute; swallowed there, the loop would go on
  // without end.
  EXPECT_THROW(ci.Execute("LOOP"), std::runtime_error);
}

}  // namespace
}  // namespace machine
