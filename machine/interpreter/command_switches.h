// The switches of the file commands, read from their arguments (command_text.h's Arguments) as pure
// functions: what each switch sets, the paths beside them, and the message for a switch the command does
// not know or a parameter too many (empty when there is none). The first wrong argument is the one named.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace machine {

// DIR [path] /W /P /B /S /L /A[[:]attributes] /O[[:]order], each switched off by /-X.
struct DirSwitches {
  bool wide = false, pause = false, bare = false, recurse = false, lower = false;
  bool attributesGiven = false;  // /A: only the entries with the attributes of its letters
  std::string attributes;        // /A's letters (D R H S A, '-' before one negates it)
  std::string order;             // /O's letters (N E S G, '-' before one reverses it); empty: as found
  std::vector<std::string> paths;
  std::string error;
};
DirSwitches ParseDirSwitches(const std::vector<std::string>& arguments);

// COPY source[+source...] [destination] /Y /-Y /A /B /V.
struct CopySwitches {
  std::optional<bool> ask;    // /-Y asks before it overwrites, /Y does not; the last one counts
  std::optional<bool> ascii;  // /A text, /B binary
  std::vector<std::string> sources;
  std::optional<std::string> destination;
  bool joined = false;  // sources joined with '+'
  std::string error;
};
CopySwitches ParseCopySwitches(const std::vector<std::string>& arguments);

// DEL path /P.
struct DelSwitches {
  bool ask = false;  // /P: asks for each file
  std::vector<std::string> paths;
  std::string error;
};
DelSwitches ParseDelSwitches(const std::vector<std::string>& arguments);

}  // namespace machine
