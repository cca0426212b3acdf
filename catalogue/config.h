// LUMIROAD.INI: the two colour codes and the place the user was looking at, kept from run to run.
#pragma once

#include <string>
#include <string_view>

namespace lumiroad {

struct Launcher;
struct Catalogue;

inline constexpr const char* kConfigurationFile = "LUMIROAD.INI";

void ResetConfiguration(Launcher& l);
// Defaults, then the file (positional), then the named map is loaded.
void LoadConfiguration(Launcher& l);
// Writes the file; true when it was created and written.
bool SaveConfiguration(Launcher& l);
// The file's text for these colour codes and this place, as SaveConfiguration writes it.
std::string ConfigurationText(std::string_view baseColour, std::string_view buttonColour, const Catalogue& c);

}  // namespace lumiroad
