// The catalogue of the open map file: a window of 21 entry names, the one selected entry in full and
// the count of blocks. The map file on disk is the store; every view change reads it again.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace lumiroad {

inline constexpr int kListRows = 21;
inline constexpr int kDescriptionLines = 21;
inline constexpr int kBatchLines = 105;

// Field widths the reader keeps.
inline constexpr std::size_t kMapNameWidth = 8;
inline constexpr std::size_t kMapTitleWidth = 57;
inline constexpr std::size_t kNameWidth = 36;
inline constexpr std::size_t kFieldWidth = 31;  // Medium, Art, System
inline constexpr std::size_t kBewertungWidth = 7;
inline constexpr std::size_t kPruefdateiWidth = 77;
inline constexpr std::size_t kDescriptionWidth = 39;
inline constexpr std::size_t kBatchWidth = 77;

struct Catalogue {
  std::string MapName;   // up to 8 characters, without directory and extension
  std::string MapTitle;  // up to 57
  std::int32_t BlockCount = 1;
  std::int32_t TopEntry = 1;
  std::uint8_t SelectedRow = 1;                       // 1..21
  std::array<std::string, kListRows + 1> RowNames{};  // [1..21]
  std::uint8_t DetailTab = 1;                         // 1 Beschreibung, 2 Bat-Einträge, 3 Ändern
  std::string System, Art, Medium;                    // up to 31
  std::string Bewertung;                              // up to 7
  std::array<std::string, kDescriptionLines + 1> Beschreibung{};  // [1..21], up to 39
  std::array<std::string, kBatchLines + 1> Batch{};               // [1..105], up to 77
  std::int8_t BatchTop = 1;                                       // 1..84
  std::string Pruefdatei;                                         // up to 77
};

// The text cut to its first `width` characters.
inline std::string Cut(std::string_view text, std::size_t width) {
  return std::string(text.substr(0, width));
}

}  // namespace lumiroad
