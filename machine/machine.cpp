#include "machine/machine.h"

#include "platform/cp437.h"

namespace machine {

namespace {

std::string UpperAscii(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return s;
}

}  // namespace

Machine::Machine(pc::Pc& pc, MachineConfig config) : pc_(pc), config_(std::move(config)) {}

std::string Machine::Prompt() const { return pc_.dos.CurrentDirectory() + ">"; }

int Machine::Run() {
  try {
    const std::string& start = config_.startDirectory;
    if (start.size() >= 2 && start[1] == ':') pc_.dos.ChangeDirectory(start.substr(0, 2));
    pc_.dos.ChangeDirectory(start);
    pc_.console.WriteLine(Prompt() + config_.command);
    Execute(config_.command);
    std::string line;
    while (TakeTypedLine(line)) {
      pc_.console.WriteLine(Prompt() + line);
      Execute(line);
    }
    return 0;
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

void Machine::Execute(const std::string& line) {
  std::size_t start = line.find_first_not_of(" \t");
  if (start == std::string::npos) return;
  std::size_t end = line.find_first_of(" \t", start);
  std::string name = UpperAscii(line.substr(start, end == std::string::npos ? std::string::npos : end - start));
  std::string arguments = end == std::string::npos ? std::string() : line.substr(end);

  if ((name == "LUMIROAD.EXE" || name == "LUMIROAD") && config_.launcher) {
    auto attributes = pc_.dos.GetAttributes("LUMIROAD.EXE");
    if (attributes && !(*attributes & pc::kAttrDirectory)) {
      RunLauncher(arguments);
      return;
    }
  }
  pc_.console.WriteLine("Befehl oder Dateiname nicht gefunden.");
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

}  // namespace machine
