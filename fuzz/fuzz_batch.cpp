// The command interpreter on arbitrary RUN.BAT and user batch files: the input is split at its first
// NUL byte into RUN.BAT and USER.BAT on a drive that also holds a program and a directory. Programs
// are not run; keys read answer Enter; what the batch files write stays inside the drives. The interpreter
// must end or keep asking the PC for more (a batch that starts itself runs forever, as under DOS: the run
// stops after a budget of host calls), never crash, and the current directory always stays on a mapped drive.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "machine/dos_command_host.h"
#include "platform/dos.h"

namespace fs = std::filesystem;

namespace {

struct Budget {};

// The machine's own file access, each call counted against the budget.
class Host final : public machine::DosCommandHost {
 public:
  explicit Host(pc::Dos& dos) : DosCommandHost(dos) {}
  std::size_t calls = 0;
  std::size_t output = 0;

  void Tick() {
    if (++calls > 400) throw Budget{};
  }
  void Write(std::string_view text) override {
    Tick();
    output += text.size();
  }
  void ClearScreen() override { Tick(); }
  std::uint8_t ReadKey() override {
    Tick();
    return 13;
  }
  bool ChangeDirectory(std::string_view path) override {
    Tick();
    return DosCommandHost::ChangeDirectory(path);
  }
  bool IsFile(std::string_view path) override {
    Tick();
    return DosCommandHost::IsFile(path);
  }
  bool IsDirectory(std::string_view path) override {
    Tick();
    return DosCommandHost::IsDirectory(path);
  }
  std::optional<std::string> ReadFile(std::string_view path) override {
    Tick();
    return DosCommandHost::ReadFile(path);
  }
  std::unique_ptr<machine::BatchLines> OpenBatch(std::string_view path) override {
    Tick();
    return DosCommandHost::OpenBatch(path);
  }
  std::optional<std::vector<pc::DirEntry>> List(std::string_view pattern) override {
    Tick();
    return DosCommandHost::List(pattern);
  }
  bool StartProgram(std::string_view, std::string_view, const machine::ProgramStart&) override {
    Tick();
    return true;
  }
  // A GOTO loop writes nothing: every line counts.
  void Idle() override { Tick(); }
  bool WriteFile(std::string_view path, std::string_view bytes, bool append) override {
    Tick();
    return DosCommandHost::WriteFile(path, bytes, append);
  }
};

struct World {
  fs::path root;
  pc::Dos* dos = new pc::Dos();  // never destroyed: libFuzzer ends the process with exit
  World() {
    root = fs::temp_directory_path() / ("lumiroad-fuzz-batch-" + std::to_string(getpid()));
    fs::create_directories(root / "C" / "GAMES" / "DOOM");
    fs::create_directories(root / "D" / "SPIELE");
    std::ofstream(root / "C" / "GAMES" / "DOOM" / "DOOM.EXE") << "MZ";
    std::ofstream(root / "D" / "SPIELE" / "START.COM") << "\xC3";
    for (char letter : {'C', 'D'}) {
      pc::DriveMapping m;
      m.letter = letter;
      m.hostRoot = root / std::string(1, letter);
      m.cdrom = letter == 'D';
      dos->Mount(m);
    }
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static World world;
  std::string bytes(reinterpret_cast<const char*>(data), size);
  std::size_t nul = bytes.find('\0');
  std::string runBat = bytes.substr(0, nul);
  std::string userBat = nul == std::string::npos ? std::string() : bytes.substr(nul + 1);
  std::ofstream(world.root / "C" / "RUN.BAT", std::ios::binary | std::ios::trunc) << runBat;
  std::ofstream(world.root / "C" / "GAMES" / "USER.BAT", std::ios::binary | std::ios::trunc) << userBat;

  // Every line the splitter gives is one line of the text: no line ending survives inside one.
  for (const std::string& line : machine::SplitBatchLines(runBat))
    if (line.find_first_of("\r\n\x1A") != std::string::npos) std::abort();

  pc::Dos& dos = *world.dos;
  dos.ChangeDirectory("C:");
  dos.ChangeDirectory("C:\\");
  dos.ChangeDirectory("D:\\");
  Host host(dos);
  machine::CommandInterpreter interpreter(host);
  try {
    interpreter.Execute("RUN.BAT");
    interpreter.Prompt();
  } catch (const Budget&) {
  }
  char drive = dos.CurrentDrive();
  if (drive != 'C' && drive != 'D') std::abort();
  if (!dos.HostPath(dos.CurrentDirectory())) std::abort();
  return 0;
}
