// The search over the text of maps that `lumiroad find` and the shelf share: CP437 text compared without
// regard to case or accents, umlauts and ß matched to either spelling ("raetsel", "ratsel" and "rätsel"
// find "Rätsel"; "spass" finds "Spaß"), and the entries of a map file a text is found in, read as the
// launcher reads them (MapBlockLines, catalogue/map_block.h: fields cut to the widths it keeps, Ctrl-Z
// the end).
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace lumiroad {

// CP437 text folded for searching: ASCII in lower case, Ä Ö Ü as ä ö ü, the other accented letters as
// their base letter, ß kept. Folded text is searched as the text it came from; folding it again keeps it.
std::string FoldForSearch(std::string_view cp437);

// A query (CP437, folded or not) as what it matches. Each letter matches its upper and lower case and
// its accented forms; an umlaut also matches its base letter followed by e ("ä": "a", "ä", "ae"); ß
// matches "s" and "ss"; "ae", "oe" and "ue" also match ä, ö and ü; "ss" also matches ß.
class TextPattern {
 public:
  explicit TextPattern(std::string_view query);

  struct Hit {
    std::size_t begin = 0, end = 0;  // the bytes matched
    std::size_t resume = 0;          // where Next goes on for the following hit
  };
  // The next match in `text` from `from` (0, or the resume of the previous hit); false when none. Every
  // match is found once, in the order of the text.
  bool Next(std::string_view text, std::size_t from, Hit& hit) const;
  bool empty() const { return elements_.empty(); }

 private:
  struct Element {
    enum Kind : unsigned char { Letter, Umlaut, Eszett, Pair } kind = Letter;
    unsigned char base = 0;    // Letter: the folded byte; Umlaut, Pair: the base letter ('a', 'o', 'u', 's')
    unsigned char second = 0;  // Umlaut, Pair: 'e' or 's'
    unsigned char single = 0;  // Pair: the one byte that stands for both (ä, ö, ü, ß)
  };
  // Whether an element matches `width` (1 or 2) bytes at `at`.
  bool Matches(const Element& e, const unsigned char* at, std::size_t width) const;
  bool Forward(std::string_view text, std::size_t k, std::size_t at, std::size_t& end) const;
  bool Backward(std::string_view text, std::size_t k, std::size_t at, std::size_t& begin) const;

  std::vector<Element> elements_;
  std::size_t anchor_ = 0;  // a Letter element looked for sixteen bytes at a time
  bool anchored_ = false;
  unsigned char anchorByte_ = 0;
  bool anchorLetter_ = false;
  std::size_t minBefore_ = 0,
              minAfter_ = 0;  // the fewest bytes the elements before and after the anchor take
};

// One entry found in a map.
struct FoundEntry {
  int entry = 0;             // from 1
  std::string name, medium;  // CP437, as the launcher shows them
};
// The entries of the bytes of one map file whose name, medium, kind or description lines (as far as
// the launcher shows them) hold the pattern.
std::vector<FoundEntry> SearchMapText(std::string_view map, const TextPattern& pattern);

// A whole file into `buffer` (its memory reused from call to call); false when it cannot be opened.
bool ReadWholeFile(const std::filesystem::path& file, std::string& buffer);

}  // namespace lumiroad
