// The command interpreter on arbitrary RUN.BAT and user batch files: the input is split at its first
// NUL byte into RUN.BAT and USER.BAT on a drive that also holds a program and a directory. Programs
// are not run; keys read answer Enter. The interpreter must end or keep asking the PC for more (a batch
// that starts itself runs forever, as under DOS: the run stops after a budget of host calls), never
// crash, and the current directory always stays on a mapped drive.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "machine/batch.h"
#include "platform/dos.h"

namespace fs = std::filesystem;

namespace {

struct Budget {};

class Host final : public machine::CommandHost {
 public:
  explicit Host(pc::Dos& dos) : dos_(dos) {}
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
  char CurrentDrive() override { return dos_.CurrentDrive(); }
  std::string CurrentDirectory(char drive) override { return dos_.CurrentDirectory(drive); }
  bool HasDrive(char drive) override { return dos_.HasDrive(drive); }
  bool ChangeDirectory(std::string_view path) override {
    Tick();
    return dos_.ChangeDirectory(path);
  }
  bool IsFile(std::string_view path) override {
    Tick();
    auto a = dos_.GetAttributes(path);
    return a && !(*a & (pc::kAttrDirectory | pc::kAttrVolume));
  }
  bool IsDirectory(std::string_view path) override {
    Tick();
    auto a = dos_.GetAttributes(path);
    return a && (*a & pc::kAttrDirectory);
  }
  std::optional<std::string> ReadFile(std::string_view path) override {
    Tick();
    pc::BinaryFile f(dos_, std::string(path));
    if (!f.Reset(1, pc::BinaryFile::Mode::Read)) return std::nullopt;
    std::string text;
    char buffer[4096];
    while (std::size_t n = f.BlockRead(buffer, sizeof buffer)) text.append(buffer, n);
    f.Close();
    return text;
  }
  std::optional<std::vector<pc::DirEntry>> List(std::string_view pattern) override {
    Tick();
    std::vector<pc::DirEntry> entries;
    pc::SearchRec rec;
    for (bool found = dos_.FindFirst(pattern, pc::kAttrDirectory, rec); found; found = dos_.FindNext(rec))
      entries.push_back(rec.entry);
    return entries;
  }
  bool RunProgram(std::string_view, std::string_view) override {
    Tick();
    return true;
  }

 private:
  pc::Dos& dos_;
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
