// Screenshots as indexed PNG files: the framebuffer's palette indices with the DAC as the palette, or
// the text screen drawn with the 8×16 font in the 16 text colours.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace pc {

class Font;

// Writes width×height indices as a PNG of colour type 3, depth 8, with a 256-entry palette made from
// the 6-bit DAC (each component v becomes (v << 2) | (v >> 4), so 63 → 255). False, with a reason in
// *error, when the file cannot be written.
bool WriteIndexedPng(const std::filesystem::path& file, int width, int height, const std::uint8_t* indices,
                     const std::array<std::uint8_t, 768>& dac6bit, std::string* error = nullptr);

// Reads a palette PNG back: its size, one index per pixel and its palette in 8-bit components (entries
// beyond the file's palette are 0). False for a missing file or one that is not palette-based.
bool ReadIndexedPng(const std::filesystem::path& file, int& width, int& height,
                    std::vector<std::uint8_t>& indices, std::array<std::uint8_t, 768>& palette,
                    std::string* error = nullptr);

// Draws the 80×25 text screen (character and attribute pairs, 4000 bytes) into 640×400 indices:
// foreground the attribute's low nibble, background its bits 4-6 (bit 7, blink, is ignored).
bool RenderTextScreen(const std::uint8_t* textScreen, const Font& font, std::vector<std::uint8_t>& indices);

// The 16 text colours in 6-bit DAC values; entries 16..255 are black.
std::array<std::uint8_t, 768> TextPalette();

}  // namespace pc
