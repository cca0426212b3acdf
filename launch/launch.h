// Launching the selected entry through RUN.BAT, and handing a command to DOS through the keyboard buffer.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace lumiroad {

struct Launcher;

// The nine bytes of the restart switch that RUN.BAT passes back.
inline const std::string kRestartSwitch = std::string("-RUN.BAT") + '\xFF';

void LaunchEntry(Launcher& l);
// Puts the command and a CR into the BIOS keyboard buffer and ends the program.
[[noreturn]] void StuffKeyboardAndHalt(Launcher& l, std::string_view command);

// Which Windows an entry's System field asks for: compared whole and case-sensitively with the known values.
enum class WindowsNeed { None, Win16, Win32 };
WindowsNeed WindowsNeedOf(std::string_view system);

// The box that RUN.BAT shows while it starts: the program box (entries and user files) or the DOS-shell box.
enum class RunBatBox { Program, DosShell };

// The lines of RUN.BAT (CP437, without their CR LF): the header with the box, the body as given, and the
// tail that changes back to `currentDirectory` ("C:\", "C:\SPIELE\START") and restarts the launcher with
// the restart switch.
std::vector<std::string> RunBatLines(RunBatBox box, const std::vector<std::string>& body,
                                     std::string_view currentDirectory);

enum class RunBatResult { Written, NotCreated, WriteFailed };
// Creates RUN.BAT in the current directory and writes its lines for the current drive and directory.
// A file whose writing or closing failed is erased, so that only a whole RUN.BAT is ever handed over.
RunBatResult WriteRunBat(Launcher& l, RunBatBox box, const std::vector<std::string>& body);

// Leaves the launcher for RUN.BAT: saves the configuration, hides the pointer, closes graphics and types
// "RUN.BAT" for the command interpreter.
[[noreturn]] void HandOverToRunBat(Launcher& l);

}  // namespace lumiroad
