// The pure rules of DOS names: valid 8.3 names, DOS upper case, wildcard matching, device names. Used by
// the drives (platform/dos_drives.cpp, platform/dos_volume.cpp), the tests and the machine.
#pragma once

#include <string>
#include <string_view>

namespace pc {

namespace dospath {
// True for a valid 8.3 name: 1-8 name characters, optionally '.', 1-3 extension characters. Name
// characters are those both DOS and DOSBox's DOS take in a path: letters, digits,
// ! # $ % & ' ( ) - @ ^ _ ` { } ~ and the bytes A0h BDh E5h F6h FFh (no blank, no CP437 letter such as
// \x8E, which DOSBox refuses).
bool IsValidName(std::string_view name);
// DOS upper case of a CP437 string (a-z only, as DOS does for names).
std::string Upper(std::string_view name);
// Whether an 8.3 name matches an 8.3 wildcard pattern ("*.*", "*.EXE", "A?C.*").
bool Matches(std::string_view pattern, std::string_view name);
// Whether a name (before its last dot) is a DOS device DOSBox opens instead of any file of that name:
// CON, NUL, AUX, PRN, LPT1, COM1-COM4, EMMXXXX0, MSCD001.
bool IsDeviceName(std::string_view name);
// Whether a name (before its last dot) names a device of MS-DOS 6.22 (CON, NUL, PRN, AUX, CLOCK$,
// COM1-COM4, LPT1-LPT3) or of DOSBox's DOS (IsDeviceName): the names no file or directory made through
// DOS may have, and the names the command interpreter treats as devices.
bool IsReservedDeviceName(std::string_view name);
}  // namespace dospath

}  // namespace pc
