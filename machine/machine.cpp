#include "machine/machine.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "machine/batch.h"
#include "machine/dos_command_host.h"
#include "machine/host_process.h"
#include "machine/sandbox.h"
#include "platform/cp437.h"

namespace machine {

namespace {

std::string FileName(std::string_view path) {
  std::size_t slash = path.find_last_of("\\:");
  return pc::dospath::Upper(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

std::string Extension(std::string_view name) {
  std::size_t dot = name.rfind('.');
  return dot == std::string_view::npos ? std::string() : pc::dospath::Upper(name.substr(dot));
}

std::vector<std::string> SplitArguments(std::string_view tail) {
  std::vector<std::string> out;
  std::size_t i = 0;
  while (i < tail.size()) {
    while (i < tail.size() && (tail[i] == ' ' || tail[i] == '\t')) ++i;
    std::size_t start = i;
    while (i < tail.size() && tail[i] != ' ' && tail[i] != '\t') ++i;
    if (i > start) out.emplace_back(tail.substr(start, i - start));
  }
  return out;
}

// The first bytes of a DOS program: an EXE header.
bool HasExeHeader(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  char magic[2] = {};
  in.read(magic, 2);
  return in.gcount() == 2 && ((magic[0] == 'M' && magic[1] == 'Z') || (magic[0] == 'Z' && magic[1] == 'M'));
}

// Whether a file's first bytes are those of a Linux program: an ELF file or a "#!" script.
bool LinuxProgramStart(std::string_view start) {
  return start.starts_with("#!") || start.starts_with("\177ELF");
}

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
  bool RunProgram(std::string_view path, std::string_view tail) override { return m_.RunProgram(path, tail); }
  bool StartProgram(std::string_view path, std::string_view tail, const ProgramStart& start) override {
    return m_.RunProgram(path, tail, start);
  }
  bool IsDosProgram(std::string_view path) override { return m_.Classify(path) == ProgramKind::Dos; }
  bool RunDosSession(const std::vector<std::string>& lines, bool echo) override {
    return m_.RunDosSession(lines, echo, {});
  }
  bool StartDosSession(const std::vector<std::string>& lines, bool echo, const ProgramStart& start) override {
    return m_.RunDosSession(lines, echo, start.environment);
  }
  void StartFailed() override { m_.failureShown_ = true; }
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
    : pc_(pc),
      config_(std::move(config)),
      host_(std::make_unique<Host>(*this, pc)),
      interpreter_(std::make_unique<CommandInterpreter>(*host_, config_.environment)) {}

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
      if (lastWasLauncher_ && config_.stopAfterLauncher) return 0;
      // Something else than the launcher came back with nothing typed: the prompt, until EXIT.
      pc_.console.Write("\r\n");
      interpreter_->Interactive();
      return 0;
    }
  } catch (const pc::MachineOff& off) {
    return off.exitStatus;
  }
}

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
  auto host = pc_.dos.HostPath(path);
  if (!host) {
    // A program on a disc image (or a changer's disc): a DOS program, which DOSBox runs from the image
    // itself, or a Linux program, known by its first bytes alone (an image has no run bits).
    auto full = pc_.dos.FullPath(path);
    if (!full || !pc_.dos.IsImageDrive((*full)[0]) || !pc_.dos.GetAttributes(*full)) return ProgramKind::None;
    if (Extension(name) != ".COM" && Extension(name) != ".EXE") return ProgramKind::None;
    char start[4] = {};
    std::size_t n = 0;
    pc::BinaryFile file(pc_.dos, *full);
    if (file.Reset(1, pc::BinaryFile::Mode::Read)) n = file.BlockRead(start, sizeof start);
    if (LinuxProgramStart(std::string_view(start, n))) return ProgramKind::Host;
    return ProgramKind::Dos;
  }
  if (IsHostExecutable(*host)) return ProgramKind::Host;
  if (HasExeHeader(*host) || Extension(name) == ".COM") return ProgramKind::Dos;
  return ProgramKind::None;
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
      if (drive && drive->native && file)
        RunHostProgram(*file, tail, start);
      else if (drive && drive->native)
        Notice(full + " ist ein Linux-Programm in einem CD-Abbild; von dort wird es nicht gestartet.\r\n");
      else
        Notice(full +
               " ist ein Linux-Programm, kein DOS-Programm.\r\n"
               "Es wird nicht gestartet: Linux-Programme laufen nur von Laufwerken, die in\r\n"
               "machine.conf oder mit --drive als \",native\" freigegeben sind.\r\n");
      return true;
    }
    case ProgramKind::Dos:
      RunDosProgram(path, tail, start);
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
  if (pc_.bios.KeyAvailable()) pc_.bios.PopKey();
  Write("\r\n");
}

void Machine::RunLauncher(const std::string& arguments) {
  // The launcher switches to graphics at once: a message of what failed before it stays until read.
  if (failureShown_) HoldFailureMessage();
  pc_.SetCommandLine(arguments);
  pc_.ResetHeap();
  try {
    config_.launcher(pc_);
  } catch (const pc::ProgramEnd&) {
  }
  pc_.SetCommandLine({});
}

void Machine::RunShell(std::string_view tail, const std::vector<std::string>& environment) {
  // A shell that starts a shell (COMMAND /C in a batch file that runs itself) is nesting too.
  if (shellDepth_ >= static_cast<int>(kMaxBatchNesting)) {
    Write(std::string(kNestedTooDeep) + "\r\n");
    return;
  }
  ++shellDepth_;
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
  for (const std::string& a : SplitArguments(tail)) command.arguments.push_back(pc::Cp437ToUtf8(a));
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
  output(text.Finish());
  if (!redirection.output.empty() && !IsNulDevice(redirection.output) &&
      !host_->WriteFile(redirection.output, redirected, redirection.append))
    Write(std::string(kAccessDenied) + "\r\n");
  if (!status) {
    Write("Das Programm konnte nicht gestartet werden.\r\n");
    failureShown_ = true;
    return;
  }
  exitStatus_ = *status;
}

void Machine::WhileChildRuns() {
  // The window's own events (a close ends the child at once) and the machine's time go on.
  pc_.backend.Service();
  pc_.backend.Wait(5000);
}

void Machine::Notice(std::string_view cp437) {
  Write(cp437);
  HoldFailureMessage();
}

void Machine::RunDosProgram(std::string_view path, std::string_view tail, const ProgramStart& start) {
  // A DOS program on its own (typed at the prompt, or in a batch file the machine runs) is a session of
  // one line; its redirection goes with it (DOSBox has the same drives).
  // What is here is final (typed at the prompt, or filled in by the batch file the machine runs), while
  // the session's batch file would read a % as the start of a variable: each goes doubled. The devices
  // that act as NUL here do so in DOSBox too.
  std::string line = BatchLiteral(pc_.dos.FullPath(path).value_or(std::string(path)) + std::string(tail));
  const Redirection& r = start.redirection;
  auto target = [](const std::string& file) {
    return IsNulDevice(file) ? std::string("NUL") : BatchLiteral(file);
  };
  if (!r.input.empty()) line += " < " + target(r.input);
  if (!r.output.empty()) line += (r.append ? " >> " : " > ") + target(r.output);
  if (!RunDosSession({line}, false, start.environment)) {
    Write("Dieses DOS-Programm kann hier nicht laufen: DOSBox ist nicht installiert.\r\n");
    failureShown_ = true;
  }
}

bool Machine::RunDosSession(const std::vector<std::string>& lines, bool echo,
                            const std::vector<std::string>& environment) {
  DosBoxSettings settings = config_.dosbox;
  settings.fullScreen = config_.fullScreen && config_.fullScreen();
  settings.sandbox.program = config_.sandbox;
  settings.sandbox.allowUnsandboxed = config_.allowUnsandboxed;
  settings.sandbox.displayNoted = &displayNoted_;
  std::string why;
  SessionOutcome outcome = RunDosBoxSession(
      pc_, settings, SessionRequest{lines, echo, environment}, [&](std::string_view text) { Write(text); },
      [&] { WhileChildRuns(); }, why);
  switch (outcome) {
    case SessionOutcome::Ran:
      Write(why);
      return true;
    case SessionOutcome::Refused:
      Notice(why);
      return true;
    case SessionOutcome::NoDosBox:
    case SessionOutcome::NoWine:
      return false;
    case SessionOutcome::NotStarted:
      Write("Das Programm konnte nicht gestartet werden.\r\n");
      failureShown_ = true;
      return true;
  }
  return true;
}

}  // namespace machine
