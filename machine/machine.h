// The PC's command interpreter stand-in: boots in a start directory, types the start command at its
// prompt, runs it, and after a program has ended runs whatever the program left in the BIOS keyboard
// buffer, as DOS would. When the launcher ends with nothing typed, the machine stops; when any other
// program does (the file manager, a program typed at the prompt), the machine offers its prompt.
//
// Programs it runs: LUMIROAD.EXE (the launcher, where that file is present), COMMAND.COM (a second
// interactive command interpreter), host executables on a mapped drive (scripts and ELF files with an
// execute bit, started as host processes in the host directory of the DOS current directory, their
// output written to the console), and DOS programs (MZ files and .COM files) in DOSBox when it is there.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/pc.h"

namespace machine {

class CommandInterpreter;

struct MachineConfig {
  std::string startDirectory = "C:\\";
  std::string command = "LUMIROAD.EXE";
  // Runs the launcher (LUMIROAD.EXE) on the PC with the command line already set.
  std::function<void(pc::Pc&)> launcher;
  // DOS programs run in DOSBox: the program to start (a name looked up in PATH, or a path); empty: none.
  std::string dosbox = "dosbox";
  // DOSBox without a window (SDL's dummy drivers), the DOS program's standard output written to the
  // console: for headless runs.
  bool dosboxHeadless = false;
  // When the launcher ends with nothing typed: stop the machine (true), or offer the prompt until EXIT.
  bool stopAfterLauncher = true;
};

class Machine {
 public:
  Machine(pc::Pc& pc, MachineConfig config);
  ~Machine();
  Machine(const Machine&) = delete;
  Machine& operator=(const Machine&) = delete;

  // Runs until the launcher ends with nothing typed, EXIT is typed at the machine's own prompt, or the
  // machine is switched off. Returns the host exit status (0 for a normal stop).
  int Run();

  // Runs one command line typed at the prompt (CP437), in the current directory.
  void Execute(const std::string& line);
  // The prompt: current drive and directory and ">".
  std::string Prompt() const;

  // Runs a program file that the interpreter found; false when it is nothing this PC can run.
  bool RunProgram(std::string_view path, std::string_view tail);

 private:
  class Host;

  void RunLauncher(const std::string& arguments);
  void RunShell(std::string_view tail);
  void RunHostProgram(const std::filesystem::path& file, std::string_view tail);
  void RunDosProgram(std::string_view path, std::string_view tail);
  // Takes a typed line from the keyboard buffer (up to CR); false when nothing is typed.
  bool TakeTypedLine(std::string& line);
  void Write(std::string_view cp437);

  pc::Pc& pc_;
  MachineConfig config_;
  std::unique_ptr<Host> host_;
  std::unique_ptr<CommandInterpreter> interpreter_;
  bool lastWasLauncher_ = false;
};

}  // namespace machine
