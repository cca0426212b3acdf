/*
 * Writes and reads palette PNG files through libpng, and draws a text screen into the same
 * one-byte-per-pixel form. The public functions own the file, buffers and messages; EncodeTo and
 * DecodeFrom do the libpng work on raw pointers. An error inside libpng runs OnPngError, which
 * stores the message and jumps back to the setjmp of the function at work, which cleans up and
 * reports failure. The pixels of RenderTextScreen and the colours of TextPalette are in the form
 * WriteIndexedPng takes.
 */
#include "platform/indexed_png.h"

#include <png.h>

#include <cstdio>
#include <memory>

#include "platform/display.h"
#include "platform/font.h"

namespace pc {

namespace {

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

// libpng reports errors by longjmp; the message is kept here for the caller.
struct ErrorSink {
  char message[256] = "";
};

// libpng requires that an error handler doesn't return, hence the jump. The message is copied
// first, cut to 255 characters if longer.
void OnPngError(png_structp png, png_const_charp msg) {
  auto* sink = static_cast<ErrorSink*>(png_get_error_ptr(png));
  std::snprintf(sink->message, sizeof sink->message, "%s", msg);
  png_longjmp(png, 1);
}

// An empty handler keeps libpng from printing its warnings to stderr.
void OnPngWarning(png_structp, png_const_charp) {}

// Always returns false, so a caller can store the reason and fail in one statement; a null `error`
// just drops the reason.
bool SetError(std::string* error, const std::string& reason) {
  if (error) *error = reason;
  return false;
}

// The libpng calls live in functions that hold no C++ objects with destructors, so that a longjmp
// out of libpng skips nothing.
bool EncodeTo(std::FILE* f, int width, int height, const std::uint8_t* indices, const png_color* palette,
              ErrorSink* sink) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, sink, OnPngError, OnPngWarning);
  if (!png) return false;
  png_infop info = png_create_info_struct(png);
  if (!info) {
    png_destroy_write_struct(&png, nullptr);
    return false;
  }
  // setjmp returns 0 at first; a libpng error in any later call comes back here with 1. The file
  // stays open, since the caller owns it.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_init_io(png, f);
  png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
               PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  // With all 256 entries present, every possible pixel byte is a valid index.
  png_set_PLTE(png, info, palette, 256);
  png_write_info(png, info);
  // Rows are packed without padding, so row y starts at y * width.
  for (int y = 0; y < height; ++y)
    png_write_row(
        png, const_cast<png_bytep>(indices + static_cast<std::size_t>(y) * static_cast<std::size_t>(width)));
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return true;
}

// Reads one index per pixel into `out` and the palette; returns the palette's size, or -1.
int DecodeFrom(std::FILE* f, png_uint_32* width, png_uint_32* height, std::vector<std::uint8_t>* out,
               png_color* palette, ErrorSink* sink) {
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, sink, OnPngError, OnPngWarning);
  if (!png) return -1;
  png_infop info = png_create_info_struct(png);
  if (!info) {
    png_destroy_read_struct(&png, nullptr, nullptr);
    return -1;
  }
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    return -1;
  }
  png_init_io(png, f);
  png_read_info(png, info);
  if (png_get_color_type(png, info) != PNG_COLOR_TYPE_PALETTE) {
    std::snprintf(sink->message, sizeof sink->message, "not a palette image");
    png_destroy_read_struct(&png, &info, nullptr);
    return -1;
  }
  // Indices of 1, 2 or 4 bits are widened to one byte each, as the row size of `width` bytes below
  // expects. This and the interlace setting must come before png_read_update_info.
  if (png_get_bit_depth(png, info) < 8) png_set_packing(png);
  int passes = png_set_interlace_handling(png);
  png_read_update_info(png, info);
  *width = png_get_image_width(png, info);
  *height = png_get_image_height(png, info);
  // The product is taken in 64 bits so that it can't wrap, and is checked before the buffer is
  // allocated. The limit is 67,108,864 pixels: 8192×8192 just passes.
  if (static_cast<std::uint64_t>(*width) * *height > (1u << 26)) {
    std::snprintf(sink->message, sizeof sink->message, "image too large");
    png_destroy_read_struct(&png, &info, nullptr);
    return -1;
  }
  png_colorp plte = nullptr;
  int entries = 0;
  png_get_PLTE(png, info, &plte, &entries);
  // `plte` points into libpng's own storage, so the entries are copied before the read structure
  // is destroyed.
  for (int i = 0; i < entries && i < 256; ++i) palette[i] = plte[i];
  out->assign(static_cast<std::size_t>(*width) * *height, 0);
  // An interlaced file takes seven passes, a plain one a single pass. Each pass fills in more
  // pixels of the same rows, so the buffer must keep its contents between passes.
  for (int pass = 0; pass < passes; ++pass)
    for (png_uint_32 y = 0; y < *height; ++y)
      png_read_row(png, out->data() + static_cast<std::size_t>(y) * *width, nullptr);
  png_read_end(png, nullptr);
  png_destroy_read_struct(&png, &info, nullptr);
  return entries;
}

}  // namespace

bool WriteIndexedPng(const std::filesystem::path& file, int width, int height, const std::uint8_t* indices,
                     const std::array<std::uint8_t, 768>& dac6bit, std::string* error) {
  if (width <= 0 || height <= 0 || !indices) return SetError(error, "empty image");
  png_color palette[256];
  for (int i = 0; i < 256; ++i) {
    // Copying the top two bits into the low end spreads 0..63 over the full 0..255: 21 becomes 84
    // | 1 = 85, and 42 becomes 168 | 2 = 170.
    auto scale = [](std::uint8_t v) {
      v &= 0x3F;
      return static_cast<png_byte>((v << 2) | (v >> 4));
    };
    palette[i] = {scale(dac6bit[i * 3]), scale(dac6bit[i * 3 + 1]), scale(dac6bit[i * 3 + 2])};
  }
  FilePtr f(std::fopen(file.c_str(), "wb"));
  if (!f) return SetError(error, "cannot create " + file.string());
  ErrorSink sink;
  if (!EncodeTo(f.get(), width, height, indices, palette, &sink))
    return SetError(error, "cannot write " + file.string() + ": " + sink.message);
  // Closed by hand because buffered data may only reach the disk now, and the FilePtr deleter
  // would ignore a failure. release() comes first so that the file isn't closed twice.
  if (std::fclose(f.release()) != 0) return SetError(error, "cannot write " + file.string());
  return true;
}

bool ReadIndexedPng(const std::filesystem::path& file, int& width, int& height,
                    std::vector<std::uint8_t>& indices, std::array<std::uint8_t, 768>& palette,
                    std::string* error) {
  FilePtr f(std::fopen(file.c_str(), "rb"));
  if (!f) return SetError(error, "cannot open " + file.string());
  ErrorSink sink;
  png_color plte[256] = {};
  png_uint_32 w = 0, h = 0;
  std::vector<std::uint8_t> pixels;
  // On failure the caller's size, pixels and palette are left untouched, as results are copied out
  // only after a full decode.
  if (DecodeFrom(f.get(), &w, &h, &pixels, plte, &sink) < 0)
    return SetError(error, "cannot read " + file.string() + ": " + sink.message);
  width = static_cast<int>(w);
  height = static_cast<int>(h);
  indices = std::move(pixels);
  for (int i = 0; i < 256; ++i) {
    palette[i * 3] = plte[i].red;
    palette[i * 3 + 1] = plte[i].green;
    palette[i * 3 + 2] = plte[i].blue;
  }
  return true;
}

bool RenderTextScreen(const std::uint8_t* textScreen, const Font& font, std::vector<std::uint8_t>& indices) {
  if (!textScreen) return false;
  constexpr int kWidth = kTextColumns * Font::kWidth;
  indices.assign(static_cast<std::size_t>(kWidth) * kTextRows * Font::kHeight, 0);
  for (int row = 0; row < kTextRows; ++row) {
    for (int col = 0; col < kTextColumns; ++col) {
      const std::uint8_t* cell = textScreen + (row * kTextColumns + col) * 2;
      // For attribute 0x1F the foreground is 15 and the background 1.
      std::uint8_t fg = cell[1] & 0x0F;
      std::uint8_t bg = (cell[1] >> 4) & 0x07;
      for (int r = 0; r < Font::kHeight; ++r) {
        std::uint8_t bits = font.Row(cell[0], r);
        // The first pixel of this cell's line r: for row 1, column 2, r 3 it is (16 + 3) * 640 +
        // 16 = 12176.
        std::uint8_t* out = indices.data() + (row * Font::kHeight + r) * kWidth + col * Font::kWidth;
        // The top bit of the font byte is the leftmost pixel.
        for (int b = 0; b < Font::kWidth; ++b) out[b] = (bits & (0x80 >> b)) ? fg : bg;
      }
    }
  }
  return true;
}

std::array<std::uint8_t, 768> TextPalette() {
  // Colour 6 has its green halved, which gives the usual brown instead of dark yellow. Values stay
  // in 0..63 because WriteIndexedPng does the scaling to 8 bits.
  static constexpr std::uint8_t kColours[16][3] = {{0, 0, 0},    {0, 0, 42},   {0, 42, 0},   {0, 42, 42},
                                                   {42, 0, 0},   {42, 0, 42},  {42, 21, 0},  {42, 42, 42},
                                                   {21, 21, 21}, {21, 21, 63}, {21, 63, 21}, {21, 63, 63},
                                                   {63, 21, 21}, {63, 21, 63}, {63, 63, 21}, {63, 63, 63}};
  std::array<std::uint8_t, 768> palette{};
  for (int i = 0; i < 16; ++i)
    for (int c = 0; c < 3; ++c) palette[i * 3 + c] = kColours[i][c];
  return palette;
}

}  // namespace pc
