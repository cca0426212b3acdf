// The map file reader and every rewrite on arbitrary maps. The first input byte picks the operation
// and whether the rest is written as it is (any bytes) or built into a well formed map (its lines
// become entries of every size, with long lines, markers and code page 437 bytes); the next two bytes
// give the list position.
//
// Always: the reader keeps every field within its width and counts the blocks as the file holds them;
// the working copy is the map line by line as the reader sees it; a rewrite leaves CR LF lines of at
// most 255 characters. For a well formed map: the result is well formed again, every block other than
// the selected one is unchanged, and the selected one changed only where the operation says.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "catalogue/editors.h"
#include "catalogue/map_file.h"
#include "platform/cp437.h"
#include "tests/support/harness.h"

namespace {

using Lines = std::vector<std::string>;
using lumiroad::kBatchHeader;
using lumiroad::kDescriptionHeader;
using lumiroad::kSeparator;

[[noreturn]] void Fail() { std::abort(); }

// The lines of a file as a DOS text reader sees them.
Lines ReadLines(pc::Dos& dos, const std::string& path) {
  Lines lines;
  pc::TextFile f(dos, path);
  if (!f.Reset()) return lines;
  while (!f.Eof()) lines.push_back(f.ReadLine());
  return lines;
}

std::string Join(const Lines& lines) {
  std::string s;
  for (const std::string& line : lines) s += line + "\r\n";
  return s;
}

// Blocks: runs of lines up to and including a separator, or up to the end.
std::vector<Lines> Blocks(const Lines& lines) {
  std::vector<Lines> blocks;
  Lines block;
  for (const std::string& line : lines) {
    block.push_back(line);
    if (line == kSeparator) {
      blocks.push_back(block);
      block.clear();
    }
  }
  if (!block.empty()) blocks.push_back(block);
  return blocks;
}

// Line 7 of every entry is the description header, a batch header follows, the block ends with the
// separator; the title block is the title and the separator.
bool WellFormed(const std::vector<Lines>& blocks) {
  if (blocks.empty() || blocks[0].size() != 2 || blocks[0][1] != kSeparator) return false;
  for (std::size_t b = 1; b < blocks.size(); ++b) {
    const Lines& e = blocks[b];
    if (e.size() < 9 || e.back() != kSeparator || e[6] != kDescriptionHeader) return false;
    bool batch = false;
    for (std::size_t i = 7; i + 1 < e.size(); ++i)
      if (e[i] == kBatchHeader) batch = true;
    if (!batch) return false;
  }
  return true;
}

// Index of the batch header in an entry block.
std::size_t BatchHeaderAt(const Lines& e) {
  for (std::size_t i = 7; i < e.size(); ++i)
    if (e[i] == kBatchHeader) return i;
  Fail();
}

// A well formed map from arbitrary bytes: lines cut at '\n', then taken as title and entry fields;
// each entry's counts of description and batch lines come from the bytes too.
Lines BuildMap(const std::string& bytes) {
  Lines pool;
  std::string line;
  for (char ch : bytes) {
    if (ch == '\n') {
      pool.push_back(line);
      line.clear();
    } else if (ch != '\r' && ch != '\x1A' && line.size() < 255) {
      line += ch;
    }
  }
  pool.push_back(line);
  for (std::string& l : pool)
    if (l == kSeparator || l == kDescriptionHeader || l == kBatchHeader) l += "x";
  std::size_t at = 0;
  auto next = [&]() -> std::string { return at < pool.size() ? pool[at++] : std::string(); };
  auto count = [&](int limit) {
    std::string s = next();
    return s.empty() ? 0 : static_cast<unsigned char>(s[0]) % limit;
  };
  Lines map = {next(), kSeparator};
  while (at < pool.size()) {
    for (int i = 0; i < 6; ++i) map.push_back(next());
    map.emplace_back(kDescriptionHeader);
    for (int i = count(26); i > 0; --i) map.push_back(next());
    map.emplace_back(kBatchHeader);
    for (int i = count(110); i > 0; --i) map.push_back(next());
    map.push_back(kSeparator);
  }
  return map;
}

void CheckCatalogue(const lumiroad::Catalogue& c, const Lines& lines) {
  if (c.MapTitle.size() > lumiroad::kMapTitleWidth) Fail();
  for (int r = 1; r <= lumiroad::kListRows; ++r)
    if (c.RowNames[r].size() > lumiroad::kNameWidth) Fail();
  if (c.Medium.size() > 31 || c.Art.size() > 31 || c.System.size() > 31 || c.Bewertung.size() > 7 ||
      c.Pruefdatei.size() > 77)
    Fail();
  for (int i = 1; i <= lumiroad::kDescriptionLines; ++i)
    if (c.Beschreibung[i].size() > 39) Fail();
  for (int i = 1; i <= lumiroad::kBatchLines; ++i)
    if (c.Batch[i].size() > 77) Fail();
  // The counting pass: one block at least, and one per run ending in a separator or the end.
  std::size_t blocks = std::max<std::size_t>(1, Blocks(lines).size());
  if (static_cast<std::size_t>(c.BlockCount) != blocks) Fail();
}

bool SameExcept(const std::vector<Lines>& a, const std::vector<Lines>& b, std::size_t skipA,
                std::size_t skipB) {
  // a without its block skipA equals b without its block skipB (npos: nothing skipped).
  std::vector<Lines> x, y;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (i != skipA) x.push_back(a[i]);
  for (std::size_t i = 0; i < b.size(); ++i)
    if (i != skipB) y.push_back(b[i]);
  return x == y;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 3) return 0;
  static auto* f = new support::LauncherFixture();
  lumiroad::Launcher& l = f->l();
  const int op = data[0] % 11;
  const bool build = data[0] & 0x80;
  const std::string rest(reinterpret_cast<const char*>(data) + 3, size - 3);

  const std::string mapBytes = build ? Join(BuildMap(rest)) : rest;
  f->drive.Write("MAPS/X.MAP", mapBytes);
  std::string script;
  for (int i = 0; i < 4; ++i) script += "wait 50\nkey Enter\n";
  f->SetScript(script);

  lumiroad::Catalogue& c = l.catalogue;
  c = lumiroad::Catalogue{};
  c.MapName = "X";
  c.TopEntry = static_cast<std::int16_t>(1 + data[1] % 12);
  c.SelectedRow = static_cast<std::uint8_t>(1 + data[2] % 21);
  const Lines in = ReadLines(f->pc->dos, "MAPS\\X.MAP");
  bool returned = f->Run([&] { lumiroad::LoadCatalogue(l); });
  if (!returned) Fail();  // an existing map needs no dialog
  CheckCatalogue(c, in);
  if (build && c.MapTitle != in[0].substr(0, 57)) Fail();

  const std::vector<Lines> before = Blocks(in);
  const bool wellFormed = WellFormed(before);
  const bool emptyRow = lumiroad::SelectedRowIsEmpty(l);
  const std::size_t selected = static_cast<std::size_t>(c.TopEntry - 1 + c.SelectedRow);  // its block
  const std::string value = "Neu \xFF";
  bool changed = false;
  int field = -1;
  int line = 0;
  f->Run([&] {
    switch (op) {
      case 0:
        changed = lumiroad::InsertTemplateEntry(l);
        break;
      case 1:
        changed = lumiroad::RemoveSelectedEntry(l);
        break;
      case 2:
      case 3:
      case 4:
      case 5:
      case 6:
      case 7:
        field = op - 2;
        if (!emptyRow) changed = lumiroad::RewriteField(l, field, value);
        break;
      case 8:
      case 9:
        if (emptyRow) break;
        line = 1 + data[1] % 21;
        c.Beschreibung[line] = op == 8 ? "" : "neu";
        changed = lumiroad::RewriteDescription(l, line);
        break;
      default:
        if (emptyRow) break;
        line = 1 + data[2] % 105;
        c.Batch[line] = data[1] & 1 ? "" : "NEU";
        changed = lumiroad::RewriteBatch(l);
        break;
    }
  });

  const std::string outBytes = f->drive.Read("MAPS/X.MAP");
  if (!changed) {
    if (outBytes != mapBytes) Fail();  // nothing done, nothing written
    return 0;
  }
  // The working copy is the map as it was read.
  if (f->drive.Read("TEMPORY/X.TMP") != Join(in)) Fail();
  const Lines out = ReadLines(f->pc->dos, "MAPS\\X.MAP");
  if (Join(out) != outBytes) Fail();  // CR LF lines, each as read back
  for (const std::string& s : out)
    if (s.size() > 255) Fail();
  CheckCatalogue(c, out);
  if (!wellFormed) return 0;

  const std::vector<Lines> after = Blocks(out);
  if (!WellFormed(after)) Fail();
  switch (op) {
    case 0: {
      std::size_t at = emptyRow ? before.size() : selected;
      if (after.size() != before.size() + 1 || !SameExcept(before, after, std::string::npos, at)) Fail();
      const Lines& t = after[at];
      if (t.size() != 9 || t[0] != "@Name" || t[5] != "@Prüfdatei"_cp) Fail();
      if (!emptyRow && c.RowNames[c.SelectedRow] != "@Name") Fail();
      break;
    }
    case 1:
      if (emptyRow || after.size() + 1 != before.size() ||
          !SameExcept(before, after, selected, std::string::npos))
        Fail();
      break;
    default: {
      if (after.size() != before.size() || !SameExcept(before, after, selected, selected)) Fail();
      const Lines& a = before[selected];
      const Lines& b = after[selected];
      if (field >= 0) {
        Lines expected = a;
        expected[static_cast<std::size_t>(field)] = value;
        if (b != expected) Fail();
        if (field == 0 && c.RowNames[c.SelectedRow] != value) Fail();
        break;
      }
      std::size_t ha = BatchHeaderAt(a), hb = BatchHeaderAt(b);
      if (op <= 9) {
        // The fields and headers and the batch section as they were; at most 21 description lines.
        if (!std::equal(a.begin(), a.begin() + 7, b.begin()) ||
            !std::equal(a.begin() + ha, a.end(), b.begin() + hb, b.end()))
          Fail();
        if (hb - 7 > 21 || hb - 7 < static_cast<std::size_t>(line)) Fail();
        if (b[6 + line] != c.Beschreibung[line]) Fail();
      } else {
        // Everything up to the batch header as it was; the batch lines without gaps, at most 105.
        if (ha != hb || !std::equal(a.begin(), a.begin() + ha + 1, b.begin())) Fail();
        if (b.size() - hb - 2 > 105) Fail();
        for (std::size_t i = hb + 1; i + 1 < b.size(); ++i)
          if (b[i].empty()) Fail();
      }
      break;
    }
  }
  return 0;
}
