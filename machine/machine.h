// The PC's command interpreter stand-in: boots in a start directory, types the start command at its
// prompt, runs it, and after a program has ended runs whatever the program left in the BIOS keyboard
// buffer, as DOS would. When a program ends with nothing typed, the machine stops.
#pragma once

#include <functional>
#include <string>

#include "platform/pc.h"

namespace machine {

struct MachineConfig {
  std::string startDirectory = "C:\\";
  std::string command = "LUMIROAD.EXE";
  // Runs the launcher (LUMIROAD.EXE) on the PC with the command line already set.
  std::function<void(pc::Pc&)> launcher;
};

class Machine {
 public:
  Machine(pc::Pc& pc, MachineConfig config);
  // Runs until the last program ends with nothing typed, or the machine is switched off. Returns the
  // host exit status (0 for a normal stop).
  int Run();

  // Runs one command line typed at the prompt (CP437), in the current directory.
  void Execute(const std::string& line);
  // The prompt: current drive and directory and ">".
  std::string Prompt() const;

 private:
  void RunLauncher(const std::string& arguments);
  // Takes a typed line from the keyboard buffer (up to CR); false when nothing is typed.
  bool TakeTypedLine(std::string& line);

  pc::Pc& pc_;
  MachineConfig config_;
};

}  // namespace machine
