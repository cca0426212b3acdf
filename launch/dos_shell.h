// The file menu's two other ways out through RUN.BAT: "Datei starten" runs any program or batch file the
// user names, "DOS-Shell" opens a second command interpreter; both bring the launcher back afterwards.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace lumiroad {

struct Launcher;

// "Datei starten": asks for the file with its full path and starts it through RUN.BAT.
void StartUserFile(Launcher& l);
// The steps after the dialog: checks that the file exists and hands over to RUN.BAT with its body.
void StartNamedFile(Launcher& l, const std::string& name);
// "DOS-Shell": starts C:\COMMAND.COM through RUN.BAT.
void StartDosShell(Launcher& l);

// The body of RUN.BAT that starts a file named with its full path ("C:\SPIELE\LIS\SPIEL.BAT"): the drive,
// the change to its directory and the CALL of the file.
std::vector<std::string> UserFileBody(std::string_view fullPath);

}  // namespace lumiroad
