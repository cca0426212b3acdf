// The layout of a map file, known here once, and the one reading of its blocks that the launcher, the
// editors, the wizard and `lumiroad find` share.
//
// A map file is a title line, a separator line, then one block per entry: name, medium, kind, system,
// rating, check file, the description header, 0..21 description lines, the batch header, 0..105 batch
// lines and the separator. Lines end in CR LF (reading also takes LF or CR), a Ctrl-Z ends the text and
// a reader keeps the first 255 bytes of a line. The launcher's list and its count take a block up to and
// including the next separator line (or the end); the selected entry is read from its name on
// (EntryReading), so one without batch header reads on into the blocks after it.
#pragma once

#include <array>
#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace pc {
class TextFile;
}

namespace lumiroad {

// The separator line: DB B2 B1 B0 20 B0 B1 B2 ten times (80 bytes).
extern const std::string kSeparator;
inline constexpr std::string_view kDescriptionHeader = "----------Beschreibung----------";
inline constexpr std::string_view kBatchHeader = "----------Batch----------";

// The kinds of line of a map: the fields of an entry block in their order from the name line, the
// sections after them, and the lines ahead of the first separator (Title).
enum class BlockLine : unsigned char {
  Name,
  Medium,
  Art,
  System,
  Bewertung,
  Pruefdatei,
  DescriptionHeader,
  Description,
  BatchHeader,
  Batch,
  Separator,
  Title,
};

// How many lines of the block stand ahead of a line of its head (Name to DescriptionHeader).
constexpr int LinesAhead(BlockLine head) { return static_cast<int>(head); }
// The field lines (Name to Pruefdatei), and the head: the fields and the description header.
inline constexpr int kFieldLines = LinesAhead(BlockLine::DescriptionHeader);
inline constexpr int kHeadLines = kFieldLines + 1;

// The reading of one entry from its name line on, as the launcher reads the selected entry: the six
// field lines, the description header (whatever that line holds), description lines up to the batch
// header, batch lines up to the separator. Only the batch section ends at a separator.
class EntryReading {
 public:
  struct Line {
    BlockLine kind = BlockLine::Name;
    int number = 0;         // of a description or batch line, from 1
    std::size_t width = 0;  // how much of the line the launcher keeps; 0: nothing
  };
  // What the next line of the entry is.
  Line Take(std::string_view line);
  // The separator after the batch lines was taken: the entry is read.
  bool Done() const { return part_ == BlockLine::Separator; }

 private:
  int head_ = 0;  // lines of the head taken
  BlockLine part_ = BlockLine::Name;
  int number_ = 0;
};

// Where the line that starts at `pos` ends (at a CR, an LF, or the end of `text`), and where the line
// after the one ending at `end` starts (past CR LF, LF or CR).
std::size_t MapLineEnd(std::string_view text, std::size_t pos);
std::size_t NextMapLine(std::string_view text, std::size_t end);

// The lines of a map file's bytes as the DOS text reader gives them: the text ends at a Ctrl-Z, lines
// end in CR LF, LF or CR, and each keeps its first 255 bytes. No line is copied.
class MapTextLines {
 public:
  explicit MapTextLines(std::string_view bytes);
  std::string_view text() const { return text_; }  // up to the Ctrl-Z
  bool AtEnd() const { return pos_ >= text_.size(); }
  std::size_t Position() const { return pos_; }  // where the next line starts
  // The next line as the reader keeps it; empty at the end.
  std::string_view Next();

 private:
  std::string_view text_;
  std::size_t pos_ = 0;
};

// The lines of a map's bytes by blocks, as the launcher counts them: each separator line ends a block;
// the lines ahead of the first one are the title's (block 0), and each entry block (from 1) is read as
// the launcher reads an entry (EntryReading) up to its separator.
class MapBlockLines {
 public:
  explicit MapBlockLines(std::string_view bytes) : lines_(bytes) {}
  struct Line {
    std::string_view text;            // as the reader keeps it
    std::size_t begin = 0, next = 0;  // where it starts in text(), and where the line after it starts
    int block = 0;                    // of a separator line: the block it ends
    EntryReading::Line part;          // kind Title in block 0, Separator for a separator line
  };
  // The next line; false at the end.
  bool Next(Line& line);
  std::string_view text() const { return lines_.text(); }
  // The entries the launcher counts in what was read: the blocks after the title's, the last one only
  // when a line stands in it.
  int Entries() const { return block_ - (separatorLast_ ? 1 : 0); }

 private:
  MapTextLines lines_;
  EntryReading entry_;
  int block_ = 0;
  bool separatorLast_ = false;
};

// Whether a separator line starts at `at` of `text`, and where the next one from `from` on starts (npos:
// none). Only the separator lines are looked for.
bool SeparatorLineAt(std::string_view text, std::size_t at);
std::size_t NextSeparatorLine(std::string_view text, std::size_t from);

// The blocks of the open map file as the launcher counts them (the title's included, at least 1), read
// from where the file stands to its end.
int CountBlocks(pc::TextFile& in);

// The lines of an entry block from its name to its separator: the fields in their order (Name to
// Pruefdatei), the description header, the description lines, the batch header and the batch lines.
std::vector<std::string> BlockLines(const std::array<std::string_view, kFieldLines>& fields,
                                    std::span<const std::string> description,
                                    std::span<const std::string> batch);

}  // namespace lumiroad
