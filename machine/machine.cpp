#include "machine/machine.h"

#include <algorithm>
#include <cstdlib>
#include <sstream>

#include "machine/dos_command_host.h"
#include "machine/executable.h"
#include "machine/host_process.h"
#include "machine/interpreter/command_interpreter.h"
#include "machine/sandbox.h"
#include "platform/cp437.h"
#include "platform/text.h"

namespace machine {

namespace {

std::string FileName(std::string_view path) {
  std::size_t slash = path.find_last_of("\\:");
  return pc::dospath::Upper(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

// The result keeps its dot: "SETUP.EXE" gives ".EXE". It needs a bare name as FileName returns it,
// since a dot in a directory name would count too.
std::string Extension(std::string_view name) {
  std::size_t dot = name.rfind('.');
  return dot == std::string_view::npos ? std::string() : pc::dospath::Upper(name.substr(dot));
}

// What the machine says of a 64-bit Windows program (after its path), and of a launch of DOS and Windows
// programs; lines of at most 80 columns, as the text screen has.
constexpr std::string_view kWindows64 =
    " ist ein 64-Bit-Windows-Programm.\r\n"
    "Es wird nicht gestartet: hier laufen nur Windows-Programme mit 16 und 32 Bit.\r\n";
constexpr std::string_view kMixed =
    "Dieser Start mischt DOS- und Windows-Programme, die nicht in einer Sitzung\r\n"
    "laufen können. Es wird nichts gestartet.\r\n"_cp;
// And where Windows programs cannot run.
// A session shorter than this (on the backend's clock) is one whose last screen nobody could have read.
constexpr std::int64_t kShortSessionMs = 3000;
constexpr std::string_view kNoWine =
    "Windows-Programme brauchen Wine, das hier nicht installiert ist\r\n"
    "(Debian: apt install wine wine32).\r\n";

}  // namespace

// The interpreter's view of the PC.
class Machine::Host final : public DosCommandHost {
 public:
  Host(Machine& m, pc::Pc& pc) : DosCommandHost(pc.dos), m_(m), pc_(pc) {}

  void Write(std::string_view text) override { m_.Write(text); }
  void ClearScreen() override {
    if (pc_.vga.GraphicsMode()) pc_.vga.SetTextMode();
    pc_.console.ClearScreen();
  }
  std::uint8_t ReadKey() override { return pc_.keyboard.ReadKey(); }
  bool StartProgram(std::string_view path, std::string_view tail, const ProgramStart& start) override {
    return m_.RunProgram(path, tail, start);
  }
  bool IsDosProgram(std::string_view path) override { return m_.Classify(path) == ProgramKind::Dos; }
  SessionProgram SessionProgramOf(std::string_view path) override {
    switch (m_.Classify(path)) {
      case ProgramKind::Dos:
        return SessionProgram::Dos;
      case ProgramKind::Windows:
        return SessionProgram::Windows;
      case ProgramKind::Windows64:
        return SessionProgram::Windows64;
      default:
        return SessionProgram::None;
    }
  }
  bool StartDosSession(const std::vector<std::string>& lines, bool echo, const ProgramStart& start) override {
    return m_.RunSession(lines, echo, start);
  }
  bool StartShellSession(const std::string& line, const ProgramStart& start) override {
    return m_.RunShellSession(line, start);
  }
  // A program that is not there, or that this PC cannot run: nothing of it ran.
  void StartFailed() override {
    m_.failureShown_ = true;
    m_.launchRefused_ = true;
  }
  void Idle() override { pc_.backend.Service(); }
  int ExitStatus() override { return m_.exitStatus_; }
  pc::Date Today() override { return pc_.GetDate(); }
  pc::TimeOfDay Now() override { return pc_.GetTime(); }
  bool SetDate(int year, int month, int day) override { return pc_.SetDate(year, month, day); }
  bool SetTime(const pc::TimeOfDay& time) override { return pc_.SetTime(time); }

 private:
  Machine& m_;
  pc::Pc& pc_;
};

Machine::Machine(pc::Pc& pc, MachineConfig config)
    : pc_(pc), config_(std::move(config)), host_(std::make_unique<Host>(*this, pc)) {
  // One entry per name, the last one given.
  std::vector<std::string> environment;
  for (const std::string& entry : config_.environment) {
    const std::size_t eq = entry.find('=');
    const std::string name = pc::dospath::Upper(entry.substr(0, eq == std::string::npos ? 0 : eq + 1));
    auto same = std::find_if(environment.begin(), environment.end(), [&](const std::string& e) {
      return !name.empty() && pc::dospath::Upper(e.substr(0, name.size())) == name;
    });
    if (same != environment.end())
      *same = entry;
    else
      environment.push_back(entry);
  }
  interpreter_ = std::make_unique<CommandInterpreter>(*host_, std::move(environment));
}

Machine::~Machine() = default;

std::string Machine::Prompt() { return interpreter_->Prompt(); }

void Machine::Write(std::string_view cp437) { pc_.console.Write(cp437); }

int Machine::Run() {
  try {
    const std::string& start = config_.startDirectory;
    if (start.size() >= 2 && start[1] == ':') pc_.dos.ChangeDirectory(start.substr(0, 2));
    pc_.dos.ChangeDirectory(start);
    pc_.console.WriteLine(Prompt() + config_.command);
    Execute(config_.command);
    std::string line;
    for (;;) {
      if (TakeTypedLine(line)) {
        pc_.console.WriteLine(Prompt() + line);
        Execute(line);
        continue;
      }
      if (lastWasLauncher_ && config_.stopAfterLauncher) return Ended(0);
      // Something else than the launcher came back with nothing typed: the prompt, until EXIT.
      pc_.console.Write("\r\n");
      interpreter_->Interactive();
      return Ended(0);
    }
  } catch (const pc::MachineOff& off) {
    return Ended(off.exitStatus);
  }
}

int Machine::Ended(int status) {
  pc_.launchStartedNothing = launchRefused_ && !launchRan_;
  if (config_.ended) config_.ended(pc_);
  return status;
}

// A lone CR is a typed line too: it gives true with an empty line. What follows the CR stays in
// the buffer for the next call, and keys that carry no character are dropped.
bool Machine::TakeTypedLine(std::string& line) {
  line.clear();
  if (!pc_.bios.KeyAvailable()) return false;
  while (pc_.bios.KeyAvailable()) {
    pc::Keystroke k = pc_.bios.PopKey();
    if (k.character == 13) break;
    if (k.character != 0) line += static_cast<char>(k.character);
  }
  return true;
}

void Machine::Execute(const std::string& line) { interpreter_->Execute(line); }

Machine::ProgramKind Machine::Classify(std::string_view path) const {
  std::string name = FileName(path);
  if (name == "LUMIROAD.EXE" && config_.launcher) return ProgramKind::Launcher;
  if (name == "COMMAND.COM") return ProgramKind::Shell;
  auto full = pc_.dos.FullPath(path);
  if (!full) return ProgramKind::None;
  auto host = pc_.dos.HostPath(*full);
  if (!host) {
    // A program on a disc image (or a changer's disc): a DOS or Windows program, which DOSBox or Wine
    // runs from the image, or a Linux program, known by its first bytes alone (an image has no run bits).
    if (!pc_.dos.IsImageDrive((*full)[0]) || !pc_.dos.GetAttributes(*full)) return ProgramKind::None;
    if (Extension(name) != ".COM" && Extension(name) != ".EXE") return ProgramKind::None;
  } else if (IsHostExecutable(*host)) {
    return ProgramKind::Host;
  }
  // The header decides, whatever the file is called; read through DOS as on an image.
  switch (ExecutableKindOf(pc_.dos, *full)) {
    case ExecutableKind::Windows16:
    case ExecutableKind::Windows32:
      return ProgramKind::Windows;
    case ExecutableKind::Windows64:
      return ProgramKind::Windows64;
    case ExecutableKind::Dos:
      return ProgramKind::Dos;
    case ExecutableKind::Linux:
      if (!host) return ProgramKind::Host;
      break;
    case ExecutableKind::Unknown:
      break;
  }
  if (!host) return ProgramKind::Dos;
  return Extension(name) == ".COM" ? ProgramKind::Dos : ProgramKind::None;
}

bool Machine::RunProgram(std::string_view path, std::string_view tail, const ProgramStart& start) {
  ProgramKind kind = Classify(path);
  lastWasLauncher_ = kind == ProgramKind::Launcher;
  exitStatus_ = 0;
  switch (kind) {
    case ProgramKind::Launcher:
      RunLauncher(std::string(tail));
      return true;
    case ProgramKind::Shell:
      RunShell(tail, start.environment.empty() ? interpreter_->Environment() : start.environment);
      return true;
    case ProgramKind::Host: {
      std::string full = pc_.dos.FullPath(path).value_or(std::string(path));
      const pc::DriveMapping* drive = pc_.dos.Drive(full[0]);
      auto file = pc_.dos.HostPath(path);
      if (drive && drive->native && file) {
        RunHostProgram(*file, tail, start);
      } else {
        launchRefused_ = true;
        if (drive && drive->native)
          Notice(full + " ist ein Linux-Programm in einem CD-Abbild; von dort wird es nicht gestartet.\r\n");
        else
          Notice(full +
                 " ist ein Linux-Programm, kein DOS-Programm.\r\n"
                 "Es wird nicht gestartet: Linux-Programme laufen nur von Laufwerken, die in\r\n"
                 "machine.conf oder mit --drive als \",native\" freigegeben sind.\r\n");
      }
      return true;
    }
    case ProgramKind::Dos:
      RunDosProgram(path, tail, start);
      return true;
    case ProgramKind::Windows:
      RunWindowsProgram(path, tail, start);
      return true;
    case ProgramKind::Windows64:
      Refused(pc_.dos.FullPath(path).value_or(std::string(path)) + std::string(kWindows64));
      return true;
    case ProgramKind::None:
      break;
  }
  return false;
}

void Machine::HoldFailureMessage() {
  failureShown_ = false;
  Write("Eine beliebige Taste drücken . . ."_cp);
  const std::int64_t until = pc_.backend.NowMs() + 10000;
  while (!pc_.bios.KeyAvailable() && pc_.backend.NowMs() < until) pc_.Poll();
  // The key is taken out, or TakeTypedLine would later read it as part of a command.
  if (pc_.bios.KeyAvailable()) pc_.bios.PopKey();
  Write("\r\n");
}

void Machine::RunLauncher(const std::string& arguments) {
  // The launcher switches to graphics at once: a message of what failed before it stays until read.
  if (failureShown_) HoldFailureMessage();
  // Where the machine refused or could not start what the launch started, and nothing else ran, the
  // launcher does not take it for a program that was played.
  pc_.launchStartedNothing = launchRefused_ && !launchRan_;
  pc_.SetCommandLine(arguments);
  pc_.ResetHeap();
  try {
    config_.launcher(pc_);
  } catch (const pc::ProgramEnd&) {
  }
  pc_.SetCommandLine({});
  launchRan_ = launchRefused_ = false;
}

void Machine::Refused(std::string_view cp437) {
  launchRefused_ = true;
  Write(cp437);
  failureShown_ = true;
}

void Machine::RunShell(std::string_view tail, const std::vector<std::string>& environment) {
  // A shell that starts a shell (COMMAND /C in a batch file that runs itself) is nesting too.
  if (shellDepth_ >= static_cast<int>(kMaxBatchNesting)) {
    Write(std::string(kNestedTooDeep) + "\r\n");
    return;
  }
  ++shellDepth_;
  launchRan_ = true;
  struct Leave {
    int& depth;
    ~Leave() { --depth; }
  } leave{shellDepth_};
  CommandInterpreter shell(*host_, environment);
  std::size_t i = tail.find_first_not_of(" \t");
  std::string_view rest = i == std::string_view::npos ? std::string_view() : tail.substr(i);
  if (rest.size() >= 2 && rest[0] == '/' && (rest[1] == 'C' || rest[1] == 'c')) {
    shell.Execute(rest.substr(2));
    return;
  }
  shell.Interactive();
}

void Machine::RunHostProgram(const std::filesystem::path& file, std::string_view tail,
                             const ProgramStart& start) {
  HostCommand command;
  command.program = file;
  for (std::string_view a : pc::text::Words(tail)) command.arguments.push_back(pc::Cp437ToUtf8(a));
  if (auto dir = pc_.dos.HostPath(pc_.dos.CurrentDirectory())) command.workingDirectory = *dir;
  // Input redirected from a file (read through DOS, as the interpreter checked it).
  const std::string& from = start.redirection.input;
  if (!from.empty() && !IsNulDevice(from))
    if (auto text = host_->ReadFile(from)) command.input = pc::Cp437ToUtf8(*text);
  SandboxSpec box;
  box.binds = DriveBinds(pc_.dos);
  box.display = box.sound = !config_.dosbox.headless;
  box.allowUnsandboxed = config_.allowUnsandboxed;
  box.program = config_.sandbox;
  // The program's own X authorization lives as long as its start.
  std::optional<TempFolder> display;
  if (box.display) box.folder = display.emplace("display").path();
  box.displayNoted = &displayNoted_;
  std::string why;
  auto boxed = Sandboxed(command, box, why);
  if (!boxed) {
    launchRefused_ = true;
    Notice(why);
    return;
  }
  Write(why);
  Utf8ToConsole text;
  const Redirection& redirection = start.redirection;
  std::string redirected;
  auto output = [&](const std::string& cp437) {
    if (redirection.output.empty())
      Write(cp437);
    else
      redirected += cp437;
  };
  auto status = RunHostProcess(
      *boxed, [&](std::string_view piece) { output(text.Feed(piece)); }, [&] { WhileChildRuns(); });
  ChildEnded();
  output(text.Finish());
  if (!redirection.output.empty() && !IsNulDevice(redirection.output) &&
      !host_->WriteFile(redirection.output, redirected, redirection.append))
    Write(std::string(kAccessDenied) + "\r\n");
  if (!status) {
    Refused("Das Programm konnte nicht gestartet werden.\r\n");
    return;
  }
  launchRan_ = true;
  exitStatus_ = *status;
}

void Machine::WhileChildRuns() {
  if (!childRuns_) {
    childRuns_ = true;
    if (childInPlace_)
      pc_.backend.ChildRunsInPlace(true);
    else
      pc_.backend.ChildRuns(true);
  }
  // The window's own events (a close ends the child at once) and the machine's time go on.
  pc_.backend.Service();
  pc_.backend.Wait(5000);
}

void Machine::ChildEnded() {
  if (!childRuns_) return;
  childRuns_ = false;
  if (childInPlace_)
    pc_.backend.ChildRunsInPlace(false);
  else
    pc_.backend.ChildRuns(false);
}

void Machine::KeepShortSessionScreen(std::int64_t startedMs, const std::string& leftScreen) {
  if (leftScreen.empty() || pc_.backend.NowMs() - startedMs >= kShortSessionMs) return;
  // Headless, the session has written it to the console already.
  if (!config_.dosbox.headless) Write(leftScreen);
  failureShown_ = true;
}

// Holding the message here also clears failureShown_, so RunLauncher does not hold it a second
// time.
void Machine::Notice(std::string_view cp437) {
  Write(cp437);
  HoldFailureMessage();
}

namespace {

// A program on its own as the one line of a session; its redirection goes with it (the session has the
// same drives). What is here is final (typed at the prompt, or filled in by the batch file the machine
// runs), while the session's batch file would read a % as the start of a variable: each goes doubled.
// The devices that act as NUL here do so in the session too.
std::string SessionLine(const std::string& fullPath, std::string_view tail, const Redirection& r) {
  std::string line = BatchLiteral(fullPath + std::string(tail));
  auto target = [](const std::string& file) {
    return IsNulDevice(file) ? std::string("NUL") : BatchLiteral(file);
  };
  if (!r.input.empty()) line += " < " + target(r.input);
  if (!r.output.empty()) line += (r.append ? " >> " : " > ") + target(r.output);
  return line;
}

}  // namespace

void Machine::RunDosProgram(std::string_view path, std::string_view tail, const ProgramStart& start) {
  // A DOS program on its own (typed at the prompt, or in a batch file the machine runs) is a session of
  // one line.
  std::string full = pc_.dos.FullPath(path).value_or(std::string(path));
  if (!RunDosSession({SessionLine(full, tail, start.redirection)}, false, start.environment))
    Refused("Dieses DOS-Programm kann hier nicht laufen: DOSBox ist nicht installiert.\r\n");
}

void Machine::RunWindowsProgram(std::string_view path, std::string_view tail, const ProgramStart& start) {
  std::string full = pc_.dos.FullPath(path).value_or(std::string(path));
  RunWine({SessionLine(full, tail, start.redirection)}, false, start.environment, full);
}

bool Machine::RunSession(const std::vector<std::string>& lines, bool echo, const ProgramStart& start) {
  const DosWork& work = start.work;
  exitStatus_ = 0;
  if (!work.windows64Program.empty()) {
    Refused(work.windows64Program + std::string(kWindows64));
    return true;
  }
  if (!work.windowsProgram.empty() && !work.dosProgram.empty()) {
    Refused(std::string(kMixed) + "  DOS: " + work.dosProgram + "\r\n  Windows: " + work.windowsProgram +
            "\r\n");
    return true;
  }
  if (!work.windowsProgram.empty()) {
    RunWine(lines, echo, start.environment, work.windowsProgram);
    return true;
  }
  return RunDosSession(lines, echo, start.environment);
}

void Machine::RunWine(const std::vector<std::string>& lines, bool echo,
                      const std::vector<std::string>& environment, const std::string& windowsProgram) {
  exitStatus_ = 0;
  WineSettings settings = config_.wine;
  settings.sandbox.program = config_.sandbox;
  settings.sandbox.allowUnsandboxed = config_.allowUnsandboxed;
  settings.sandbox.displayNoted = &displayNoted_;
  std::string why;
  int errorlevel = 0;
  SessionOutcome outcome = SessionOutcome::NoWine;
  if (FindInPath(settings.program))
    outcome = machine::RunWineSession(
        pc_, settings, WineRequest{SessionRequest{lines, echo, environment}, windowsProgram},
        [&](std::string_view text) { Write(text); }, [&] { WhileChildRuns(); }, errorlevel, why);
  ChildEnded();
  switch (outcome) {
    case SessionOutcome::Ran:
      launchRan_ = true;
      Write(why);
      exitStatus_ = errorlevel;
      return;
    case SessionOutcome::Refused:
      launchRefused_ = true;
      Notice(why);
      return;
    case SessionOutcome::NoDosBox:
    case SessionOutcome::NoWine:
      Refused(kNoWine);
      return;
    case SessionOutcome::NotStarted:
      Refused(why + "Das Programm konnte nicht gestartet werden.\r\n");
      return;
  }
}

bool Machine::RunShellSession(const std::string& line, const ProgramStart& start) {
  if (!FindInPath(config_.dosbox.program)) return false;
  // Typed at a prompt, a % is no variable: each goes doubled into the session's batch file. The first
  // line was shown at the machine's prompt; the hand-over says so after it has run.
  std::vector<std::string> lines{BatchLiteral(line), "@ECHO " + std::string(kShellHandOver)};
  if (config_.dosbox.headless) {
    // The lines typed after it, up to EXIT or the last key the script types, shown as DOSBox shows the
    // lines of a batch file with ECHO ON: its prompt and the line.
    lines.push_back("@ECHO ON");
    for (;;) {
      std::string typed;
      bool entered = false;
      while (pc_.bios.KeyAvailable() || pc_.backend.KeysToCome()) {
        std::uint8_t key = pc_.keyboard.ReadKey();
        if (key == 13) {
          entered = true;
          break;
        }
        if (key == 0)
          pc_.keyboard.ReadKey();  // the scan code of an extended key
        else if (key >= 0x20)
          typed += static_cast<char>(key);
      }
      if (!entered) break;
      std::string word = pc::dospath::Upper(typed);
      word.erase(0, word.find_first_not_of(" \t@"));
      word.erase(word.find_last_not_of(" \t") + 1);
      if (word == "EXIT") break;
      lines.push_back(BatchLiteral(typed));
    }
  }
  return RunDosSession(lines, false, start.environment, true);
}

bool Machine::RunDosSession(const std::vector<std::string>& lines, bool echo,
                            const std::vector<std::string>& environment, bool shell) {
  DosBoxSettings settings = config_.dosbox;
  settings.fullScreen = config_.fullScreen && config_.fullScreen();
  settings.sandbox.program = config_.sandbox;
  settings.sandbox.allowUnsandboxed = config_.allowUnsandboxed;
  settings.sandbox.displayNoted = &displayNoted_;
  // DOSBox's window takes the place of the launcher's, which is hidden while it runs.
  if (!settings.headless) settings.place = pc_.backend.PlaceForChild();
  childInPlace_ = !settings.headless;
  std::string leftScreen;
  settings.leftScreen = &leftScreen;
  const std::int64_t started = pc_.backend.NowMs();
  std::string why;
  SessionOutcome outcome = RunDosBoxSession(
      pc_, settings, SessionRequest{lines, echo, environment, shell},
      [&](std::string_view text) { Write(text); }, [&] { WhileChildRuns(); }, why);
  ChildEnded();
  childInPlace_ = false;
  switch (outcome) {
    case SessionOutcome::Ran:
      launchRan_ = true;
      Write(why);
      KeepShortSessionScreen(started, leftScreen);
      return true;
    case SessionOutcome::Refused:
      launchRefused_ = true;
      Notice(why);
      return true;
    case SessionOutcome::NoDosBox:
    case SessionOutcome::NoWine:
      return false;
    case SessionOutcome::NotStarted:
      Refused("Das Programm konnte nicht gestartet werden.\r\n");
      return true;
  }
  return true;
}

}  // namespace machine
