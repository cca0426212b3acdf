#include "machine/machine.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "machine/batch.h"
#include "machine/dos_command_host.h"
#include "machine/host_process.h"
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

// A temporary host directory that is removed with everything in it.
class TempDirectory {
 public:
  TempDirectory() {
    std::string pattern = (std::filesystem::temp_directory_path() / "lumiroad-dosbox-XXXXXX").string();
    if (::mkdtemp(pattern.data())) path_ = pattern;
  }
  ~TempDirectory() {
    std::error_code ec;
    if (!path_.empty()) std::filesystem::remove_all(path_, ec);
  }
  TempDirectory(const TempDirectory&) = delete;
  TempDirectory& operator=(const TempDirectory&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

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

 private:
  Machine& m_;
  pc::Pc& pc_;
};

Machine::Machine(pc::Pc& pc, MachineConfig config)
    : pc_(pc),
      config_(std::move(config)),
      host_(std::make_unique<Host>(*this, pc)),
      interpreter_(std::make_unique<CommandInterpreter>(*host_)) {}

Machine::~Machine() = default;

std::string Machine::Prompt() const { return pc_.dos.CurrentDirectory() + ">"; }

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

bool Machine::RunProgram(std::string_view path, std::string_view tail) {
  std::string name = FileName(path);
  if (name == "LUMIROAD.EXE" && config_.launcher) {
    RunLauncher(std::string(tail));
    lastWasLauncher_ = true;
    return true;
  }
  lastWasLauncher_ = false;
  if (name == "COMMAND.COM") {
    RunShell(tail);
    return true;
  }
  auto host = pc_.dos.HostPath(path);
  if (!host) {
    // A program on a disc image can only be a DOS program, which DOSBox runs from the image itself.
    auto full = pc_.dos.FullPath(path);
    if (!full || !pc_.dos.IsImageDrive((*full)[0]) || !pc_.dos.GetAttributes(*full)) return false;
    if (Extension(name) != ".COM" && Extension(name) != ".EXE") return false;
    RunDosProgram(path, tail);
    return true;
  }
  if (IsHostExecutable(*host)) {
    RunHostProgram(*host, tail);
    return true;
  }
  if (HasExeHeader(*host) || Extension(name) == ".COM") {
    RunDosProgram(path, tail);
    return true;
  }
  return false;
}

void Machine::RunLauncher(const std::string& arguments) {
  pc_.SetCommandLine(arguments);
  pc_.ResetHeap();
  try {
    config_.launcher(pc_);
  } catch (const pc::ProgramEnd&) {
  }
  pc_.SetCommandLine({});
}

void Machine::RunShell(std::string_view tail) {
  CommandInterpreter shell(*host_);
  std::size_t i = tail.find_first_not_of(" \t");
  std::string_view rest = i == std::string_view::npos ? std::string_view() : tail.substr(i);
  if (rest.size() >= 2 && rest[0] == '/' && (rest[1] == 'C' || rest[1] == 'c')) {
    shell.Execute(rest.substr(2));
    return;
  }
  shell.Interactive();
}

void Machine::RunHostProgram(const std::filesystem::path& file, std::string_view tail) {
  HostCommand command;
  command.program = file;
  for (const std::string& a : SplitArguments(tail)) command.arguments.push_back(pc::Cp437ToUtf8(a));
  if (auto dir = pc_.dos.HostPath(pc_.dos.CurrentDirectory())) command.workingDirectory = *dir;
  Utf8ToConsole text;
  auto status = RunHostProcess(
      command, [&](std::string_view piece) { Write(text.Feed(piece)); }, [&] { pc_.backend.Wait(5000); });
  Write(text.Finish());
  if (!status) Write("Das Programm konnte nicht gestartet werden.\r\n");
}

void Machine::RunDosProgram(std::string_view path, std::string_view tail) {
  auto dosbox = FindInPath(config_.dosbox);
  if (!dosbox) {
    Write("Dieses DOS-Programm kann hier nicht laufen: DOSBox ist nicht installiert.\r\n");
    return;
  }
  TempDirectory temp;
  if (temp.path().empty()) {
    Write("Das Programm konnte nicht gestartet werden.\r\n");
    return;
  }
  std::ostringstream autoexec;
  std::vector<char> drives = pc_.dos.Drives();
  for (char letter : drives) {
    const pc::DriveMapping* d = pc_.dos.Drive(letter);
    std::string root = std::filesystem::absolute(d->hostRoot).string();
    if (root.find('"') != std::string::npos) continue;
    if (pc_.dos.IsImageDrive(letter))
      autoexec << "imgmount " << letter << " \"" << root << "\" -t iso\n";
    else
      autoexec << "mount " << letter << " \"" << root << "\"" << (d->cdrom ? " -t cdrom" : "") << "\n";
  }
  // The program's standard output comes back through a drive of its own when there is no window.
  char capture = 0;
  std::filesystem::path captureDir = temp.path() / "out";
  if (config_.dosboxHeadless) {
    for (char c = 'Y'; c > 'C'; --c)
      if (!pc_.dos.HasDrive(c)) {
        capture = c;
        break;
      }
    std::error_code ec;
    if (capture && std::filesystem::create_directory(captureDir, ec))
      autoexec << "mount " << capture << " \"" << captureDir.string() << "\"\n";
    else
      capture = 0;
  }
  for (char letter : drives) {
    std::string dir = pc_.dos.CurrentDirectory(letter);
    autoexec << letter << ":\ncd " << (dir.size() > 2 ? dir.substr(2) : std::string("\\")) << "\n";
  }
  autoexec << pc_.dos.CurrentDrive() << ":\n";
  std::string full = pc_.dos.FullPath(path).value_or(std::string(path));
  autoexec << full << tail;
  if (capture) autoexec << " > " << capture << ":\\OUT.TXT";
  autoexec << "\nexit\n";

  std::filesystem::path conf = temp.path() / "dosbox.conf";
  {
    std::ofstream out(conf, std::ios::binary);
    out << "[sdl]\nfullscreen=false\n";
    if (config_.dosboxHeadless) out << "[mixer]\nnosound=true\n[speaker]\npcspeaker=false\n";
    out << "[autoexec]\n" << autoexec.str();
    if (!out) {
      Write("Das Programm konnte nicht gestartet werden.\r\n");
      return;
    }
  }
  HostCommand command;
  command.program = *dosbox;
  command.arguments = {"-conf", conf.string(), "-noprimaryconf", "-nolocalconf"};
  command.captureOutput = false;
  command.workingDirectory = temp.path();
  if (config_.dosboxHeadless) command.environment = {"SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=dummy"};
  auto status = RunHostProcess(
      command, [](std::string_view) {}, [&] { pc_.backend.Wait(5000); });
  if (!status) {
    Write("Das Programm konnte nicht gestartet werden.\r\n");
    return;
  }
  if (capture) {
    std::ifstream in(captureDir / "OUT.TXT", std::ios::binary);
    std::stringstream output;
    output << in.rdbuf();
    Write(output.str());
  }
}

}  // namespace machine
