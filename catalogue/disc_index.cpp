#include "catalogue/disc_index.h"

#include <unistd.h>

#include <charconv>
#include <fstream>
#include <sstream>

#include "platform/cp437.h"

namespace lumiroad {

namespace fs = std::filesystem;

namespace {

std::string Escape(std::string_view s) {
  std::string out;
  for (char c : s) {
    switch (c) {
      case '\t':
        out += "%09";
        break;
      case '\n':
        out += "%0A";
        break;
      case '\r':
        out += "%0D";
        break;
      case '%':
        out += "%25";
        break;
      default:
        out += c;
    }
  }
  return out;
}

std::string Unescape(std::string_view s) {
  if (s.find('%') == std::string_view::npos) return std::string(s);
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    unsigned value = 0;
    if (s[i] == '%' && i + 2 < s.size() &&
        std::from_chars(s.data() + i + 1, s.data() + i + 3, value, 16).ptr == s.data() + i + 3) {
      out += static_cast<char>(value);
      i += 2;
    } else {
      out += s[i];
    }
  }
  return out;
}

std::vector<std::string> Fields(std::string_view line) {
  std::vector<std::string> fields;
  std::size_t from = 0;
  for (;;) {
    std::size_t tab = line.find('\t', from);
    fields.push_back(Unescape(line.substr(from, tab == std::string_view::npos ? line.npos : tab - from)));
    if (tab == std::string_view::npos) return fields;
    from = tab + 1;
  }
}

}  // namespace

const IndexedDisc* DiscIndex::OfMap(std::string_view map) const {
  for (const IndexedDisc& d : discs)
    if (d.map == map) return &d;
  return nullptr;
}

const IndexedDisc* DiscIndex::WithFingerprint(std::string_view fingerprint) const {
  for (const IndexedDisc& d : discs)
    if (d.fingerprint == fingerprint) return &d;
  return nullptr;
}

void DiscIndex::Put(IndexedDisc disc) {
  for (IndexedDisc& d : discs)
    if (d.map == disc.map && d.fingerprint == disc.fingerprint) {
      d = std::move(disc);
      return;
    }
  discs.push_back(std::move(disc));
}

std::string FormatDiscIndex(const DiscIndex& index) {
  std::string out;
  for (const IndexedDisc& d : index.discs) {
    out += "disc\t" + Escape(pc::Cp437ToUtf8(d.map)) + "\t" + std::string(1, d.driveLetter) + "\t" +
           Escape(d.fingerprint) + "\t" + std::to_string(d.bytes) + "\t" + Escape(d.label) + "\t" +
           Escape(d.image.string()) + "\n";
    for (const std::string& f : d.checkFiles)
      out += "file\t" + Escape(pc::Cp437ToUtf8(d.map)) + "\t" + Escape(d.fingerprint) + "\t" +
             Escape(pc::Cp437ToUtf8(f)) + "\n";
  }
  return out;
}

DiscIndex ParseDiscIndex(std::string_view text) {
  DiscIndex index;
  std::size_t from = 0;
  while (from < text.size()) {
    std::size_t end = text.find('\n', from);
    if (end == std::string_view::npos) end = text.size();
    auto f = Fields(text.substr(from, end - from));
    from = end + 1;
    if (f.size() == 7 && f[0] == "disc" && f[2].size() == 1) {
      IndexedDisc d;
      d.map = pc::Utf8ToCp437(f[1]);
      d.driveLetter = f[2][0];
      d.fingerprint = f[3];
      std::from_chars(f[4].data(), f[4].data() + f[4].size(), d.bytes);
      d.label = f[5];
      d.image = f[6];
      index.discs.push_back(std::move(d));
    } else if (f.size() == 4 && f[0] == "file") {
      const std::string map = pc::Utf8ToCp437(f[1]);
      // A disc's files follow its line: the last disc is theirs unless the file was edited by hand.
      if (!index.discs.empty() && index.discs.back().map == map && index.discs.back().fingerprint == f[2]) {
        index.discs.back().checkFiles.push_back(pc::Utf8ToCp437(f[3]));
        continue;
      }
      for (IndexedDisc& d : index.discs)
        if (d.map == map && d.fingerprint == f[2]) d.checkFiles.push_back(pc::Utf8ToCp437(f[3]));
    }
  }
  return index;
}

DiscIndex ReadDiscIndex(const fs::path& mapsDirectory) {
  std::ifstream in(mapsDirectory / kDiscIndexFile, std::ios::binary);
  if (!in) return {};
  std::stringstream text;
  text << in.rdbuf();
  return ParseDiscIndex(text.str());
}

bool WriteDiscIndex(const fs::path& mapsDirectory, const DiscIndex& index, std::string& error) {
  const fs::path target = mapsDirectory / kDiscIndexFile;
  const fs::path temp =
      mapsDirectory / (std::string(kDiscIndexFile) + "-" + std::to_string(::getpid()) + ".tmp");
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    out << FormatDiscIndex(index);
    out.flush();
    if (!out) {
      error = "cannot write " + target.string();
      out.close();
      std::error_code ec;
      fs::remove(temp, ec);
      return false;
    }
  }
  std::error_code ec;
  fs::rename(temp, target, ec);
  if (ec) {
    error = "cannot write " + target.string() + ": " + ec.message();
    fs::remove(temp, ec);
    return false;
  }
  return true;
}

}  // namespace lumiroad
