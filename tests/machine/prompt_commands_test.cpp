// The DOS prompt's commands and batch language, one row per command form and construct: the interpreter
// over the machine's own DOS access (drive C: a temporary directory, D: a read-only one) with a console,
// keyboard, clock and program runner of the test's own, checked by the console text, the files written
// and the current directory.
#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <map>
#include <regex>

#include "machine/dos_command_host.h"
#include "machine/interpreter/command_interpreter.h"
#include "platform/cp437.h"
#include "tests/support/harness.h"

namespace machine {
namespace {

using support::TempDir;

// Only the console, keyboard, clock and program starts are replaced; file and directory work goes
// through the base class to the given pc::Dos and so reaches real temporary directories. Output is
// gathered in one string and the clock stands still, which lets the tests compare whole texts,
// times included.
class TestHost final : public DosCommandHost {
 public:
  explicit TestHost(pc::Dos& dos) : DosCommandHost(dos) {}
  std::string out;
  std::deque<std::uint8_t> keys;
  // A start without tail or redirection reads "BIN\TOOL.EXE||<>". In "HIER.EXE| |<>OUT.TXT" the
  // tail is the blank typed before the '>', which is passed on to the program.
  std::vector<std::string> ran;  // "PATH|TAIL|redirection" of every program started
  std::vector<std::vector<std::string>> environments;
  int exitStatus = 0;  // what each program ends with
  pc::Date date;
  // The clock does not advance by itself. Expected texts such as 9:05:03,12 rest on these values
  // and change with them.
  pc::TimeOfDay time{9, 5, 3, 12};

  void Write(std::string_view text) override { out += text; }
  void ClearScreen() override { out += "<CLS>"; }
  std::uint8_t ReadKey() override {
    // A question that a test did not provide for ends it with an exception; waiting for a key
    // would hang it for good.
    if (keys.empty()) throw std::runtime_error("no key typed");
    std::uint8_t k = keys.front();
    keys.pop_front();
    return k;
  }
  // No program is run: the start is recorded, a fixed line stands for its output, and every start
  // succeeds. Whether a program exists is therefore the interpreter's decision before it gets
  // here.
  bool StartProgram(std::string_view path, std::string_view tail, const ProgramStart& start) override {
    ran.push_back(std::string(path) + "|" + std::string(tail) + "|" + start.redirection.input + "<>" +
                  start.redirection.output);
    environments.push_back(start.environment);
    // The text goes to the end of the file, so TOOL >> OUT.TXT leaves the lines that ECHO wrote
    // before it. For NUL nothing is written, since a device takes no file.
    if (!start.redirection.output.empty() && !IsNulDevice(start.redirection.output))
      WriteFile(start.redirection.output, "Ausgabe des Programms\r\n", true);
    return true;
  }
  int ExitStatus() override { return exitStatus; }
  pc::Date Today() override { return date; }
  pc::TimeOfDay Now() override { return time; }
  bool SetDate(int y, int m, int d) override {
    // A refused date leaves the clock untouched and makes the interpreter report it: 1.13.96 fails
    // on the month, 32.01.97 on the day.
    if (y < 1980 || m < 1 || m > 12 || d < 1 || d > 31) return false;
    date = {y, m, d, 0};
    return true;
  }
  bool SetTime(const pc::TimeOfDay& t) override {
    // TIME 25:00 fails on the hours. The time is stored only after all three checks, so a refused
    // one changes nothing.
    if (t.hours > 23 || t.minutes > 59 || t.seconds > 59) return false;
    time = t;
    return true;
  }
};

// A row is filled by position, so a new field belongs at the end with a default, or every row has
// to change. Fields left out at the end of a row keep the defaults given here.
struct Row {
  const char* what;
  std::map<std::string, std::string> files;  // on C: ("DIR/" makes a directory)
  std::vector<std::string> typed;            // lines typed at the prompt, one after another
  std::string out;                           // the console text they give
  // Only the files named here are looked at; any other file a command leaves on C: goes unnoticed.
  std::map<std::string, std::string> after;  // files on C: afterwards ("-" for none)
  // Every key has to be used up by the row's questions, with \r for each Enter; one left over
  // fails the row.
  std::string keys;                          // typed for questions
  std::string directory = "C:\\";            // the current directory at the end
  // An empty list means that starts are not compared, so a row cannot use it to state that no
  // program ran.
  std::vector<std::string> ran = {};         // programs started ("PATH|TAIL|IN<>OUT"), when given
  int exitStatus = 0;                        // what each program ends with
};

// Text in code page 437 as a std::string.
std::string operator""_cp_s(const char* utf8, std::size_t n) {
  // A literal's suffix covers the whole run of adjacent literals, so an expected text written over
  // several lines is converted as one.
  return pc::Utf8ToCp437(std::string_view(utf8, n));
}

std::string Cp(const char* utf8) { return pc::Utf8ToCp437(utf8); }

// Each row gets its own drives, host and interpreter, so rows do not influence each other and may
// stand in any order. The lines within a row share them: a SET, a CD or a file from one line is
// there for the next.
void RunRows(const std::vector<Row>& rows) {
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    TempDir c, d;
    // D: holds one file, which gives commands a target for their attempts to write or delete; the
    // end of each row checks that it is still alone there.
    d.Write("SPIEL.EXE", "MZ");
    for (const auto& [name, content] : row.files) {
      // The trailing slash is cut off before the directory is made. The test reads the last
      // character, so a name must not be empty.
      if (name.back() == '/')
        c.MakeDir(name.substr(0, name.size() - 1));
      else
        c.Write(name, content);
    }
    pc::Dos dos;
    // A failed ASSERT leaves only this function: the remaining rows are dropped, while the calling
    // test goes on.
    ASSERT_TRUE(dos.Mount({'C', c.path()}));
    pc::DriveMapping cd{'D', d.path()};
    // It is this flag that makes the rows' commands on D: end in Zugriff verweigert; the directory
    // behind the drive is an ordinary writable one.
    cd.cdrom = true;
    ASSERT_TRUE(dos.Mount(cd));
    TestHost host(dos);
    host.exitStatus = row.exitStatus;
    for (char k : row.keys) host.keys.push_back(static_cast<std::uint8_t>(k));
    CommandInterpreter ci(host);
    // The lines go straight to the interpreter, so neither a prompt nor the typed line is part of
    // the expected text. Only a batch file with echo on shows them.
    for (const std::string& line : row.typed) ci.Execute(line);
    EXPECT_EQ(host.out, row.out);
    if (!row.ran.empty()) {
      EXPECT_EQ(host.ran, row.ran);
    }
    for (const auto& [name, content] : row.after) {
      if (content == "-")
        EXPECT_FALSE(c.Exists(name)) << name;
      else
        EXPECT_EQ(c.Exists(name) ? c.Read(name) : "<none>", content) << name;
    }
    EXPECT_EQ(dos.CurrentDirectory(), row.directory);
    // Keys left over mean that a command asked fewer questions than the row expects, even if its
    // text happens to match.
    EXPECT_TRUE(host.keys.empty()) << "keys left";
    EXPECT_EQ(d.Files(""), std::vector<std::string>{"SPIEL.EXE"}) << "the CD-ROM stays as it is";
  }
}

// Joining shows the two ways COPY reads. As text, "a", Ctrl-Z, "rest" counts only up to the
// Ctrl-Z, so with "b" it gives "ab" and one closing Ctrl-Z. With /B all bytes are taken and none
// added, giving "a", Ctrl-Z, "restb".
TEST(PromptCommands, FilesAndDirectories) {
  // The number is set to the right in nine columns, here eight blanks and the 1, as in the lines
  // for 0 and 2 files.
  std::string copied1 = "        1 Datei(en) kopiert\r\n";
  // The keys are shared out among a row's lines in order. For the two DEL *.* they are n, x and J:
  // n ends the first, x is no answer, so the second asks again and J deletes. Three questions from
  // two commands are therefore right. In COPY CON the Backspace takes back the i of zwei on the
  // screen and in the file, which gets "zwe".
  RunRows({
      {"COPY a file to a new name", {{"A.TXT", "eins"}}, {"COPY A.TXT B.TXT"}, copied1, {{"B.TXT", "eins"}}},
      {"COPY into a directory and with wildcards",
       {{"A.TXT", "a"}, {"B.TXT", "b"}, {"SUB/", ""}},
       {"COPY *.TXT SUB", "COPY SUB\\A.TXT *.BAK"},
       "A.TXT\r\nB.TXT\r\n        2 Datei(en) kopiert\r\n" + copied1,
       {{"SUB/A.TXT", "a"}, {"SUB/B.TXT", "b"}, {"A.BAK", "a"}}},
      {"COPY with + joins text files, up to each Ctrl-Z, with one at the end",
       {{"A.TXT", "a\x1Arest"}, {"B.TXT", "b"}},
       {"COPY A.TXT+B.TXT C.TXT", "COPY /B A.TXT+B.TXT D.TXT"},
       "A.TXT\r\nB.TXT\r\n" + copied1 + "A.TXT\r\nB.TXT\r\n" + copied1,
       {{"C.TXT", "ab\x1A"}, {"D.TXT", "a\x1Arestb"}}},
      {"COPY A+B adds B to A",
       {{"A.TXT", "a"}, {"B.TXT", "b"}},
       {"COPY A.TXT+B.TXT"},
       "A.TXT\r\nB.TXT\r\n" + copied1,
       {{"A.TXT", "ab\x1A"}}},
      {"COPY asks before it overwrites at the prompt: N keeps, J and /Y replace",
       {{"A.TXT", "neu"}, {"B.TXT", "alt"}},
       {"COPY A.TXT B.TXT", "COPY A.TXT B.TXT", "COPY /Y A.TXT B.TXT"},
       Cp("Überschreiben von C:\\B.TXT (Ja/Nein/Alle)?n\r\n        0 Datei(en) kopiert\r\n"
          "Überschreiben von C:\\B.TXT (Ja/Nein/Alle)?j\r\n") +
           copied1 + copied1,
       {{"B.TXT", "neu"}},
       "n\rj\r"},
      {"COPY onto itself, of a missing file, to a read-only drive",
       {{"A.TXT", "a"}},
       {"COPY A.TXT A.TXT", "COPY FEHLT.TXT X.TXT", "COPY A.TXT D:\\"},
       "Datei kann nicht auf sich selbst kopiert werden\r\n        0 Datei(en) kopiert\r\n"
       "Datei nicht gefunden - FEHLT.TXT\r\n        0 Datei(en) kopiert\r\n"
       "Zugriff verweigert\r\n        0 Datei(en) kopiert\r\n",
       {{"X.TXT", "-"}}},
      {"COPY CON writes what is typed up to Ctrl-Z",
       {},
       {"COPY CON NEU.TXT"},
       "eins\r\nzwei\b \b\r\n^Z\r\n" + copied1,
       {{"NEU.TXT", "eins\r\nzwe\r\n\x1A"}},
       "eins\rzwei\b\r\x1A"},
      {"DEL one file, a wildcard, and a name that is not there",
       {{"A.TXT", "a"}, {"B.TXT", "b"}, {"C.DOC", "c"}},
       {"DEL A.TXT", "ERASE *.TXT", "DEL FEHLT.TXT"},
       "Datei nicht gefunden\r\n",
       {{"A.TXT", "-"}, {"B.TXT", "-"}, {"C.DOC", "c"}}},
      {"DEL *.* asks first: N keeps everything, J deletes the files (not the directories)",
       {{"A.TXT", "a"}, {"SUB/IN.TXT", "in"}},
       {"DEL *.*", "DEL *.*"},
       Cp("Alle Dateien im Verzeichnis werden gelöscht!\r\nSind Sie sicher (J/N)?n\r\n"
          "Alle Dateien im Verzeichnis werden gelöscht!\r\nSind Sie sicher (J/N)?x\r\n"
          "Alle Dateien im Verzeichnis werden gelöscht!\r\nSind Sie sicher (J/N)?J\r\n"),
       {{"A.TXT", "-"}, {"SUB/IN.TXT", "in"}},
       "n\rx\rJ\r"},
      {"DEL of a directory name deletes its files, after the question",
       {{"SUB/IN.TXT", "in"}},
       {"DEL SUB"},
       Cp("Alle Dateien im Verzeichnis werden gelöscht!\r\nSind Sie sicher (J/N)?j\r\n"),
       {{"SUB/IN.TXT", "-"}},
       "j\r"},
      {"DEL on a CD-ROM is refused", {}, {"DEL D:\\SPIEL.EXE"}, "Zugriff verweigert\r\n", {}},
      {"REN one file, with wildcards, onto an existing name",
       {{"A.TXT", "a"}, {"X1.DOC", "1"}, {"X2.DOC", "2"}, {"B.TXT", "b"}},
       {"REN A.TXT NEU.TXT", "RENAME X?.DOC Y?.BAK", "REN NEU.TXT B.TXT", "REN FEHLT.TXT C.TXT"},
       "Doppelter Dateiname oder Datei nicht gefunden\r\nDoppelter Dateiname oder Datei nicht gefunden\r\n",
       {{"NEU.TXT", "a"}, {"Y1.BAK", "1"}, {"Y2.BAK", "2"}, {"B.TXT", "b"}}},
      {"MD, CD into it, CD.., RD; RD of a directory that is not empty or current",
       {{"VOLL/X.TXT", "x"}},
       {"MD NEU", "MKDIR NEU", "CD NEU", "RD \\NEU", "CD..", "RMDIR NEU", "RD VOLL", "MD D:\\X"},
       "Verzeichnis kann nicht erstellt werden\r\n"
       "Ungültiger Pfad, kein Verzeichnis\r\noder Verzeichnis nicht leer\r\n"
       "Ungültiger Pfad, kein Verzeichnis\r\noder Verzeichnis nicht leer\r\n"
       "Verzeichnis kann nicht erstellt werden\r\n"_cp_s,
       {{"NEU", "-"}, {"VOLL/X.TXT", "x"}}},
      {"TYPE, and the missing parameter of every command that needs one",
       {{"A.TXT", "Zeile\n"}},
       {"TYPE A.TXT", "TYPE", "COPY", "DEL", "REN A.TXT", "MD", "RD"},
       "Zeile\r\n"
       "Erforderlicher Parameter fehlt\r\nErforderlicher Parameter fehlt\r\nErforderlicher Parameter "
       "fehlt\r\nErforderlicher Parameter fehlt\r\nErforderlicher Parameter fehlt\r\nErforderlicher "
       "Parameter fehlt\r\n",
       {}},
  });
}

TEST(PromptCommands, DirForms) {
  // The sizes make the totals easy to tell apart: RUN.BAT, A.TXT and B.COM give 4 + 2 + 1 = 7
  // bytes, while the 1500 of DOOM.EXE count only where SPIELE itself is listed.
  std::map<std::string, std::string> files = {
      {"SPIELE/DOOM.EXE", std::string(1500, 'x')}, {"RUN.BAT", "1234"}, {"A.TXT", "12"}, {"B.COM", "1"}};
  std::string head = Cp("\r\n Datenträger in Laufwerk C hat keine Bezeichnung\r\n");
  // Every call builds a new drive from files, which is captured by reference, so changing the map
  // changes what later calls list.
  auto run = [&](const std::string& line) {
    TempDir c;
    for (const auto& [name, content] : files) c.Write(name, content);
    pc::Dos dos;
    EXPECT_TRUE(dos.Mount({'C', c.path()}));
    TestHost host(dos);
    // Keys for the pauses of /P. Three are more than the one pause expected, so a pause too many
    // shows up in the count and does not end the test with an exception.
    for (int i = 0; i < 3; ++i) host.keys.push_back(' ');
    CommandInterpreter ci(host);
    ci.Execute(line);
    return host.out;
  };
  std::string plain = run("DIR");
  // The listing is checked in parts because the serial number and the free bytes depend on the
  // host's drive.
  EXPECT_EQ(plain.substr(0, head.size()), head) << plain;
  EXPECT_NE(plain.find(" Seriennummer des Datentr\x84gers: "), std::string::npos) << plain;
  EXPECT_NE(plain.find("\r\n\r\n Verzeichnis von C:\\\r\n\r\n"
                       "A        TXT             2\r\n"
                       "B        COM             1\r\n"
                       "RUN      BAT             4\r\n"
                       "SPIELE          <DIR>\r\n"
                       "        3 Datei(en)              7 Bytes\r\n"),
            std::string::npos)
      << plain;
  EXPECT_NE(plain.find(" Bytes frei\r\n"), std::string::npos) << plain;

  // The sort orders follow from the files. /OS gives 1, 2 and 4 bytes, so B, A, RUN; /OE gives
  // BAT, COM, TXT, so RUN, B, A. Directories stand in front in both, as with /OG. Under /O:-N
  // SPIELE is first simply because S comes last in the alphabet. The pattern *.?O? fits only COM.
  struct Case {
    const char* line;
    const char* expected;  // a part of the output
  } cases[] = {
      {"DIR /W", "\r\nA.TXT           B.COM           RUN.BAT         [SPIELE]\r\n        3 Datei(en)"},
      {"DIR/B", "A.TXT\r\nB.COM\r\nRUN.BAT\r\nSPIELE\r\n"},
      {"DIR /B /O:-N", "SPIELE\r\nRUN.BAT\r\nB.COM\r\nA.TXT\r\n"},
      {"DIR /B /OG", "SPIELE\r\nA.TXT\r\nB.COM\r\nRUN.BAT\r\n"},
      {"DIR /B /OS", "SPIELE\r\nB.COM\r\nA.TXT\r\nRUN.BAT\r\n"},
      {"DIR /B /OE", "SPIELE\r\nRUN.BAT\r\nB.COM\r\nA.TXT\r\n"},
      {"DIR /B /A:D", "SPIELE\r\n"},
      {"DIR /B /A-D *.?O?", "B.COM\r\n"},
      {"DIR /B RUN", "RUN.BAT\r\n"},
      {"DIR /B /S", "C:\\A.TXT\r\nC:\\B.COM\r\nC:\\RUN.BAT\r\nC:\\SPIELE\r\nC:\\SPIELE\\DOOM.EXE\r\n"},
      {"DIR /S *.EXE",
       " Verzeichnis von C:\\SPIELE\r\n\r\nDOOM     EXE         1.500\r\n        1 Datei(en)          1.500 "
       "Bytes\r\n"
       "\r\n     Anzahl der angezeigten Dateien:\r\n        1 Datei(en)          1.500 Bytes\r\n"},
      {"DIR SPIELE", " Verzeichnis von C:\\SPIELE\r\n\r\n.               <DIR>\r\n..              <DIR>\r\n"},
      {"DIR *.XYZ", " Verzeichnis von C:\\\r\n\r\nDatei nicht gefunden\r\n"},
      {"DIR /X", "Ungültiger Schalter - /X\r\n"},
      {"DIR /L /B A.TXT", "a.txt\r\n"},
  };
  for (const Case& c : cases) {
    std::string out = run(c.line);
    EXPECT_NE(out.find(Cp(c.expected)), std::string::npos) << c.line << "\n" << out;
  }
  // /P stops after a screen page.
  files.clear();
  // Thirty entries and the heading are more than one screen page and less than two, so exactly one
  // pause is due.
  for (int i = 0; i < 30; ++i) files["F" + std::to_string(i) + ".TXT"] = "x";
  std::string paged = run("DIR /P");
  std::size_t pauses = 0;
  for (std::size_t at = paged.find(kPressAnyKey); at != std::string::npos;
       at = paged.find(kPressAnyKey, at + 1))
    ++pauses;
  EXPECT_EQ(pauses, 1u) << paged;
}

// ECHO eins > OUT.TXT writes "eins " with the blank before the sign, while ECHO zwei>>OUT.TXT has
// none to write. A redirection to NUL silences a command but does not keep it from acting: DEL *.*
// < JA.TXT > NUL deletes the files, and JA.TXT, which gave the answer, goes with them.
TEST(PromptCommands, VariablesPathPromptDateTimeAndRedirection) {
  // In the DATE row the keys are an empty Enter, which keeps the date, then 1.13.96, which is
  // refused and asked again, then 24.12.96, and a last Enter for TIME. A value given on the
  // command line asks nothing, so TIME 13:45 and the two bad values at the end use no keys.
  RunRows({
      {"SET sets, shows and removes; names are upper case, values as typed",
       {},
       {"SET x=Eins zwei", "SET", "SET X=", "SET", "SET NURNAME"},
       "COMSPEC=C:\\COMMAND.COM\r\nX=Eins zwei\r\nCOMSPEC=C:\\COMMAND.COM\r\nSyntaxfehler\r\n",
       {}},
      {"PATH shows, sets in upper case and clears",
       {},
       {"PATH", "PATH c:\\dos;d:\\", "PATH", "PATH ;", "PATH"},
       "Kein Pfad\r\nPATH=C:\\DOS;D:\\\r\nKein Pfad\r\n",
       {}},
      {"DATE and TIME show the clock and set it; Enter keeps it; bad input is asked again",
       {},
       {"DATE", "DATE", "TIME 13:45", "TIME", "DATE 32.01.97", "TIME 25:00"},
       "Aktuelles Datum: Mo 01.07.1996\r\nNeues Datum eingeben (TT.MM.JJ): \r\n"
       "Aktuelles Datum: Mo 01.07.1996\r\nNeues Datum eingeben (TT.MM.JJ): 1.13.96\r\nUngültiges Datum\r\n"
       "Neues Datum eingeben (TT.MM.JJ): 24.12.96\r\n"
       "Aktuelle Uhrzeit: 13:45:00,00\r\nNeue Uhrzeit eingeben: \r\n"
       "Ungültiges Datum\r\nUngültige Uhrzeit\r\n"_cp_s,
       {},
       "\r1.13.96\r24.12.96\r\r"},
      {"ECHO into a file, appended, to NUL; CD > NUL; a program's output into a file",
       {{"TOOL.COM", "x"}},
       {"ECHO eins > OUT.TXT", "ECHO zwei>>OUT.TXT", "ECHO weg > NUL", "CD \\ > NUL", "DIR > NUL",
        "TOOL > PROG.TXT", "TOOL >> OUT.TXT", "VER >> C:\\NUL"},
       "",
       {{"OUT.TXT", "eins \r\nzwei\r\nAusgabe des Programms\r\n"},
        {"PROG.TXT", "Ausgabe des Programms\r\n"}}},
      {"input from a file answers questions; from NUL the answer is no",
       {{"JA.TXT", "J\r\n"}, {"A.TXT", "a"}, {"B.TXT", "b"}},
       {"DEL *.* < NUL", "DEL *.* < JA.TXT > NUL", "DATE < NUL > NUL"},
       Cp("Alle Dateien im Verzeichnis werden gelöscht!\r\nSind Sie sicher (J/N)?"),
       {{"A.TXT", "-"}, {"JA.TXT", "-"}}},
      {"redirection to a read-only drive is refused, a sign without a file is a syntax error",
       {},
       {"ECHO x > D:\\OUT.TXT", "ECHO x >", "TYPE < FEHLT.TXT"},
       "Zugriff verweigert\r\nSyntaxfehler\r\nDatei nicht gefunden\r\n",
       {}},
      {"drive changes",
       {},
       {"D:", "X:", "CD D:"},
       "Ungültige Laufwerksangabe\r\nD:\\\r\n"_cp_s,
       {},
       "",
       "D:\\"},
  });
}

// IF ERRORLEVEL n holds from n upwards: with exit status 3 the test for 3 is true and the one for
// 4 is not. Labels count to eight characters, so GOTO LANGENAME1 arrives at LANGENAME2, both being
// LANGENAM. A directory exists for IF EXIST only through its NUL: SUB\NUL is found, SUB is not.
TEST(PromptCommands, TheBatchLanguage) {
  // With echo off the expected texts hold only what the commands print. The row on echo leaves
  // this line out, since it is about the lines shown.
  const std::string off = "@ECHO OFF\r\n";
  // Commas and semicolons part parameters as blanks do: t eins,zwei;drei has three. SHIFT moves %0
  // along as well, so afterwards %0 is eins, %1 zwei, %2 drei and %3 empty. The loop with GOTO
  // :schleife ends in the same way: after a and b have been shown, %1 is empty and "" equals "".
  RunRows({
      {"%0 to %9 and SHIFT",
       {{"T.BAT", off + "ECHO %0 %1 %2\r\nSHIFT\r\nECHO %0 %1 %2 [%3]\r\n"}},
       {"t eins,zwei;drei"},
       "t eins zwei\r\neins zwei drei []\r\n",
       {}},
      {"%VAR% from the environment, %% as %, an unknown variable as nothing",
       {{"T.BAT", off + "ECHO %X%-%x% 100%% [%UNBEKANNT%]\r\n"}},
       {"SET X=Wert", "T"},
       "Wert-Wert 100% []\r\n",
       {}},
      {"variables are not filled in at the prompt", {}, {"SET X=1", "ECHO %X%"}, "%X%\r\n", {}},
      {"IF [NOT] EXIST: a file, a wildcard, a directory's NUL",
       {{"T.BAT",
         off + "IF EXIST A.TXT ECHO 1\r\nIF NOT EXIST B.TXT ECHO 2\r\nIF EXIST *.TXT ECHO 3\r\n"
               "IF EXIST SUB\\NUL ECHO 4\r\nIF EXIST FEHLT\\NUL ECHO nie\r\nIF EXIST SUB ECHO nie\r\n"},
        {"A.TXT", "a"},
        {"SUB/", ""}},
       {"T"},
       "1\r\n2\r\n3\r\n4\r\n",
       {}},
      {"IF [NOT] ERRORLEVEL after a program's exit status",
       {{"TOOL.COM", "x"},
        {"T.BAT", off + "TOOL\r\nIF ERRORLEVEL 3 ECHO ab 3\r\nIF ERRORLEVEL 4 ECHO nie\r\n"
                        "IF NOT ERRORLEVEL 4 ECHO unter 4\r\nIF ERRORLEVEL X ECHO nie\r\n"}},
       {"T"},
       "ab 3\r\nunter 4\r\nSyntaxfehler\r\n",
       {},
       "",
       "C:\\",
       {"TOOL.COM||<>"},
       3},
      {"IF [NOT] a==b, case-sensitive, with blanks around ==, and an empty parameter in quotes",
       {{"T.BAT", off + "IF \"%1\"==\"\" ECHO leer\r\nIF %2==ja ECHO ja\r\nIF %2 == JA ECHO nie\r\n"
                        "IF NOT %2==nein ECHO nicht nein\r\nIF %2 ECHO x\r\n"}},
       {"T", "T eins ja"},
       "leer\r\nnicht nein\r\nSyntaxfehler\r\nja\r\nnicht nein\r\nSyntaxfehler\r\n",
       {}},
      {"GOTO skips lines, loops back, ignores case and all but eight characters of a label",
       {{"T.BAT", off + ":SCHLEIFE\r\nIF \"%1\"==\"\" GOTO ende\r\nECHO %1\r\nSHIFT\r\nGOTO :schleife\r\n"
                        ":ENDE\r\nGOTO LANGENAME1\r\nECHO nie\r\n:LANGENAME2 mit Text\r\nECHO fertig\r\n"}},
       {"T a b"},
       "a\r\nb\r\nfertig\r\n",
       {}},
      {"GOTO reads the batch file again where it is, after a change of directory and drive",
       {{"SUB/T.BAT", off + "CD ..\r\nD:\r\nGOTO WEITER\r\nECHO nie\r\n:WEITER\r\nC:\r\nECHO weiter\r\n"},
        {"SUB/", ""}},
       {"CD SUB", "T"},
       "weiter\r\n",
       {}},
      {"GOTO to a label that is not there ends the batch file",
       {{"T.BAT", off + "GOTO FEHLT\r\nECHO nie\r\n"}},
       {"T"},
       "Sprungmarke nicht gefunden\r\n",
       {}},
      {"FOR over words, over files, typed at the prompt; FOR cannot be nested",
       {{"T.BAT", off + "FOR %%V IN (eins zwei) DO ECHO [%%V]\r\nFOR %%F IN (*.TXT SUB\\*.*) DO TYPE %%F\r\n"
                        "FOR %%A IN (1) DO FOR %%B IN (2) DO ECHO nie\r\nFOR %%V (x) DO ECHO\r\n"},
        {"A.TXT", "inhalt a\r\n"},
        {"SUB/B.DAT", "inhalt b\r\n"}},
       {"T", "FOR %f IN (x) DO ECHO %f"},
       "[eins]\r\n[zwei]\r\ninhalt a\r\ninhalt b\r\nFOR kann nicht verschachtelt "
       "werden\r\nSyntaxfehler\r\nx\r\n",
       {}},
      {"CALL passes parameters and returns; REM is not redirected",
       {{"T.BAT", off + "CALL U.BAT %1 zwei\r\nECHO zurück\r\nREM > REM.TXT\r\n"},
        {"U.BAT", "@ECHO %0 %1 %2\r\n"}},
       {"T eins"},
       "U.BAT eins zwei\r\nzurück\r\n",
       {{"REM.TXT", "-"}}},
      {"echo on shows each line as DOS does: a blank line, the prompt, the line filled in; not @ lines or "
       "labels",
       {{"T.BAT", "ECHO %1\r\n:MARKE\r\n@ECHO still\r\n"}},
       {"T hallo"},
       "\r\nC:\\>ECHO hallo\r\nhallo\r\nstill\r\n",
       {}},
      {"PAUSE waits for a key",
       {{"T.BAT", off + "PAUSE\r\nECHO weiter\r\n"}},
       {"T"},
       std::string(kPressAnyKey) + "\r\nweiter\r\n",
       {},
       "x"},
      {"programs are found along PATH, .COM before .EXE before .BAT, with the environment",
       {{"BIN/TOOL.EXE", "x"},
        {"BIN/TOOL.COM", "x"},
        {"BIN/NUR.BAT", "@ECHO aus BIN\r\n"},
        {"HIER.EXE", "x"}},
       {"TOOL /x", "PATH C:\\FEHLT;C:\\BIN", "TOOL /x", "NUR", "HIER > OUT.TXT", "BIN\\TOOL.EXE"},
       "Befehl oder Dateiname nicht gefunden.\r\naus BIN\r\n",
       {{"OUT.TXT", "Ausgabe des Programms\r\n"}},
       "",
       "C:\\",
       {"C:\\BIN\\TOOL.COM| /x|<>", "HIER.EXE| |<>OUT.TXT", "BIN\\TOOL.EXE||<>"}},
  });
}

// Device names are devices in every file command, with or without an extension, in any directory, with
// a colon: CON is the console, the others act as NUL (there is no printer and no serial line), and none
// of them is ever made as a file or directory.
TEST(PromptCommands, DeviceNamesAreDevicesInEveryFileCommand) {
  const std::string copied1 = "        1 Datei(en) kopiert\r\n";
  const std::string notRenamed = "Doppelter Dateiname oder Datei nicht gefunden\r\n";
  // Each command has two expected texts, because only CON shows what is written to it and reads
  // from the keyboard.
  struct Command {
    std::string line;  // %D stands for the device's name
    std::string out;   // for NUL and the devices that act as NUL
    std::string onCon;
    // REN takes no directory in its new name, so names such as SUB\CON.DAT would not test the
    // device there.
    bool plainName = false;  // only for names without a directory (REN's target)
  };
  // The order matters, since the commands for one name share a drive. COPY %D B.TXT makes the only
  // new file and comes once, so no question about overwriting arises. After it, REN *.TXT finds
  // two files and must rename neither.
  const std::vector<Command> commands = {
      {"COPY A.TXT %D", copied1, "a" + copied1},
      {"COPY A.TXT+A.TXT %D", "A.TXT\r\nA.TXT\r\n" + copied1, "A.TXT\r\nA.TXT\r\naa\x1A" + copied1},
      {"COPY %D B.TXT", copied1, "x^Z\r\n" + copied1},
      {"ECHO x > %D", "", "x \r\n"},
      {"ECHO x >> %D", "", "x \r\n"},
      {"VER > %D", "", "\r\nLumiroad PC, Befehlsinterpreter 1.0\r\n\r\n"},
      {"PAUSE < %D", std::string(kPressAnyKey) + "\r\n", std::string(kPressAnyKey) + "\r\n"},
      {"TYPE %D", "", "x^Z\r\n"},
      {"MD %D", "Verzeichnis kann nicht erstellt werden\r\n", "Verzeichnis kann nicht erstellt werden\r\n"},
      {"RD %D", Cp("Ungültiger Pfad, kein Verzeichnis\r\noder Verzeichnis nicht leer\r\n"),
       Cp("Ungültiger Pfad, kein Verzeichnis\r\noder Verzeichnis nicht leer\r\n")},
      {"REN A.TXT %D", notRenamed, notRenamed, true},
      {"REN *.TXT %D.*", notRenamed, notRenamed, true},
      {"REN %D C.TXT", notRenamed, notRenamed},
      {"DEL %D", "Zugriff verweigert\r\n", "Zugriff verweigert\r\n"},
      {"IF EXIST %D ECHO da", "da\r\n", "da\r\n"},
  };
  // Twelve devices in five spellings each make sixty drives, on each of which the list of commands
  // is run.
  for (const char* device :
       {"CON", "NUL", "PRN", "AUX", "CLOCK$", "COM1", "COM2", "COM3", "COM4", "LPT1", "LPT2", "LPT3"}) {
    const std::string d = device;
    for (const std::string& name : {d, d + ".TXT", "SUB\\" + d + ".DAT", "C:\\SUB\\" + d, d + ":"}) {
      TempDir c;
      c.Write("A.TXT", "a");
      c.MakeDir("SUB");
      pc::Dos dos;
      ASSERT_TRUE(dos.Mount({'C', c.path()}));
      TestHost host(dos);
      CommandInterpreter ci(host);
      for (const Command& command : commands) {
        // Only the bare name and the one with .TXT go to these commands; the two with a directory
        // and the one with a colon are passed over.
        if (command.plainName && name != d && name != d + ".TXT") continue;
        std::string line = command.line;
        // Only the first %D is replaced, so a command in the list must have exactly one; without
        // any, replace() would throw.
        line.replace(line.find("%D"), 2, name);
        SCOPED_TRACE(line);
        // Each command is compared by its own text, so what the one before it printed has to go.
        host.out.clear();
        // What CON gives as a source: what is typed up to Ctrl-Z.
        if (d == "CON") host.keys = {'x', 0x1A};
        ci.Execute(line);
        EXPECT_EQ(host.out, d == "CON" ? command.onCon : command.out);
        // PAUSE takes one key and many commands take none; the rest must not reach the next
        // command.
        host.keys.clear();
      }
      // Nothing was made but what COPY wrote from the device, and the file is as it was.
      EXPECT_EQ(c.Files(""), (std::vector<std::string>{"A.TXT", "B.TXT"})) << name;
      EXPECT_EQ(c.Files("SUB"), std::vector<std::string>{}) << name;
      EXPECT_EQ(c.Read("A.TXT"), "a");
      // From CON come the typed x and the closing Ctrl-Z. The other devices are empty at once,
      // which leaves the Ctrl-Z alone.
      EXPECT_EQ(c.Read("B.TXT"), d == "CON" ? "x\x1A" : "\x1A") << name;
      // This goes by the host's own file names, so a device name created as a file or directory is
      // found even in a place the lists above do not cover.
      for (const auto& entry : std::filesystem::recursive_directory_iterator(c.path()))
        EXPECT_FALSE(pc::dospath::IsReservedDeviceName(entry.path().filename().string())) << entry.path();
    }
  }
}

TEST(PromptCommands, ProgramsGetTheEnvironmentAndASecondPromptACopy) {
  TempDir c;
  c.Write("TOOL.COM", "x");
  pc::Dos dos;
  ASSERT_TRUE(dos.Mount({'C', c.path()}));
  TestHost host(dos);
  CommandInterpreter ci(host);
  ci.Execute("SET SPIEL=1");
  ci.Execute("TOOL");
  // An ASSERT, because the next line reads the first element and must not do so on an empty list.
  ASSERT_EQ(host.environments.size(), 1u);
  EXPECT_EQ(host.environments[0], (std::vector<std::string>{"COMSPEC=C:\\COMMAND.COM", "SPIEL=1"}));
  // The second interpreter gets the first one's variables as a list. Its SET changes only its own
  // copy, as with a second COMMAND.COM under DOS, so SPIEL stays 1 in the first.
  CommandInterpreter second(host, ci.Environment());
  second.Execute("SET SPIEL=2");
  EXPECT_EQ(ci.Variable("SPIEL"), "1");
  // The lower-case spelling finds the variable too: names are compared without regard to case.
  EXPECT_EQ(second.Variable("spiel"), "2");
}

TEST(PromptCommands, PromptCodesAndVol) {
  TempDir c;
  pc::Dos dos;
  ASSERT_TRUE(dos.Mount({'C', c.path()}));
  TestHost host(dos);
  CommandInterpreter ci(host);
  EXPECT_EQ(ci.Prompt(), "C:\\>");
  // In order: $n is the drive, $G, $Q, $L and $B are > = < |, $$ is one dollar sign, then come
  // time, date and version, and $_ starts a new line. $Y stands for nothing and vanishes. Of the
  // two blanks before 9:05 one is typed here, the other fills the hour to two places.
  ci.Execute("PROMPT $n$G$Q$L$B$$ $T $D$V$_x$Y");
  EXPECT_EQ(ci.Prompt(), "C>=<|$  9:05:03,12 Mo 01.07.1996Lumiroad PC, Befehlsinterpreter 1.0\r\nx");
  // Without a text PROMPT goes back to the standard prompt; it does not make the prompt empty.
  ci.Execute("PROMPT");
  EXPECT_EQ(ci.Prompt(), "C:\\>");
  ci.Execute("VOL");
  ci.Execute("VOL X:");
  // The pattern must fit the whole output. It leaves only the serial number's digits open, as they
  // are not fixed by the test, and ends with the refusal for X:, which is not mounted.
  EXPECT_TRUE(
      std::regex_match(host.out, std::regex("\r\n Datentr\x84ger in Laufwerk C hat keine Bezeichnung\r\n"
                                            " Seriennummer des Datentr\x84gers: [0-9A-F]{4}-[0-9A-F]{4}\r\n"
                                            "Ung\x81ltige Laufwerksangabe\r\n")))
      << host.out;
}

}  // namespace
}  // namespace machine
