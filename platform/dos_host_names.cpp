// The short names of a host directory's entries, given as DOSBox 0.74's own mount gives them, so that a
// DOS path means the same host file in this machine and in DOSBox.
//
// The directory is taken in readdir order, every entry counted ("." and "..", hidden names too). Each
// name is upper-cased byte by byte (ASCII letters only) and its blanks are removed. It keeps that form
// unless blanks were removed, its part before the first dot is longer than 8, what follows the first dot
// is longer than 4 (then leading dots are dropped too), or the form is taken already; otherwise it becomes
// the first characters, "~N" and the first 3 characters after its last dot. N is one more than the number
// of the last alias that matches the name's first characters in a binary search over the aliases kept
// sorted by name, which is how DOSBox numbers them (with the same results where that search misses
// one). A final dot is dropped from every name.
#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/dos_volume.h"
#include "platform/text.h"

namespace pc::dosvolume {

namespace {

constexpr std::size_t npos = std::string_view::npos;

// strcmp and strncmp over names without NUL bytes: bytes compare unsigned, a shorter prefix first.
int Compare(std::string_view a, std::string_view b) { return a.compare(b); }
int CompareFirst(std::string_view a, std::string_view b, std::size_t n) {
  return a.substr(0, n).compare(b.substr(0, n));
}

// A final dot goes, except from "." and "..".
void DropFinalDot(std::string& name) {
  if (name.empty() || name.back() != '.') return;
  if (name == "." || name == "..") return;
  name.pop_back();
}

// Whether an alias covers a name: both agree in the characters before the alias's '~', or in as many
// of the name's first (up to 8) characters as leave room for the alias's number.
int CompareWithAlias(std::string_view name, std::string_view alias) {
  std::size_t tilde = alias.find('~');
  if (tilde == npos) return Compare(name, alias);
  std::size_t count = tilde;
  std::size_t numberLength = std::min(alias.find('.', tilde), alias.size()) - tilde;
  std::size_t nameLength = std::min<std::size_t>(std::min(name.find('.'), name.size()), 8);
  if (nameLength > count + numberLength) count = nameLength - numberLength;
  return CompareFirst(name, alias, count);
}

// The name other systems' DOS layers give a long name (four characters, '~', a hash of three): DOSBox
// also accepts it for an existing entry, so a new name equal to one of them counts as taken.
std::string HashedName(std::string_view name) {
  static constexpr std::string_view kHashChars = "ABCDEFGHIJKLMNOPQRSTUVWXYZ012345";
  static constexpr std::string_view kInvalid = "*?<>|\"+=,;[] ~.";
  // The hash works on the bytes as signed characters, lower-cased (ASCII only).
  auto lower = [](char c) -> std::int32_t {
    auto v = static_cast<std::int32_t>(static_cast<signed char>(c));
    return (v >= 'A' && v <= 'Z') ? v + 32 : v;
  };
  auto mapped = [&](char c) {
    bool bad = static_cast<unsigned char>(c) >= 0x80 || kInvalid.find(c) != npos;
    return bad ? '_' : text::UpperAscii(c);
  };
  std::uint32_t hash = 0xBEEF;
  const std::size_t n = name.size();
  for (std::size_t i = 0; i + 1 < n; ++i)
    hash = ((hash << 3) ^ (hash >> 5) ^ static_cast<std::uint32_t>(lower(name[i])) ^
            (static_cast<std::uint32_t>(lower(name[i + 1])) << 8)) &
           0xFFFF;
  hash = ((hash << 3) ^ (hash >> 5) ^ static_cast<std::uint32_t>(n ? lower(name[n - 1]) : 0)) & 0xFFFF;

  std::size_t ext = npos;  // the last dot, neither the first nor the last character
  for (std::size_t i = 1; i + 1 < n; ++i)
    if (name[i] == '.') ext = i;
  std::string out;
  for (std::size_t i = 0; i < 4 && i < n && i != ext; ++i) out += mapped(name[i]);
  out.resize(5, '~');
  out += kHashChars[(hash >> 10) & 31];
  out += kHashChars[(hash >> 5) & 31];
  out += kHashChars[hash & 31];
  if (ext != npos) {
    out += '.';
    for (std::size_t i = ext + 1; i < n && i < ext + 4; ++i) out += mapped(name[i]);
  }
  return out;
}

// Where DOSBox inserts a name into a list it keeps sorted: before the first larger one, looked for from
// the front. In a list that is sorted (all but rare alias lists, see Add) that is the upper bound.
std::size_t InsertPosition(const std::vector<std::size_t>& list, const std::vector<std::string>& names,
                           std::string_view name, bool sorted) {
  if (list.empty() || Compare(name, names[list.back()]) >= 0) return list.size();
  if (sorted)
    return static_cast<std::size_t>(
        std::upper_bound(list.begin(), list.end(), name,
                         [&](std::string_view n, std::size_t i) { return Compare(n, names[i]) < 0; }) -
        list.begin());
  for (std::size_t i = 0; i < list.size(); ++i)
    if (Compare(name, names[list[i]]) < 0) return i;
  return list.size();
}

}  // namespace

void HostNames::Add(const std::string& hostName) {
  std::string name;
  bool alias = false;
  for (char c : hostName) {
    if (c == ' ')
      alias = true;
    else
      name += text::UpperAscii(c);
  }
  std::size_t length = name.size();  // of the part before the first dot
  bool hasDot = false;
  if (std::size_t dot = name.find('.'); dot != npos) {
    if (name.size() - dot > 4) {  // more than 3 characters after the first dot: leading dots go too
      name.erase(0, std::min(name.find_first_not_of('.'), name.size()));
      alias = true;
    }
    dot = name.find('.');
    hasDot = dot != npos;
    length = hasDot ? dot : name.size();
  }
  alias = alias || length > 8 || Taken(name);

  std::string shortName = name;
  unsigned number = 0;
  std::size_t aliasAt = npos;
  if (alias) {
    number = NextNumber(name);
    std::string digits = std::to_string(number);
    std::size_t keep = length + digits.size() + 1 > 8 ? (digits.size() <= 7 ? 7 - digits.size() : 0) : length;
    shortName = name.substr(0, keep) + "~" + digits;
    if (hasDot) {
      shortName += std::string_view(name).substr(name.rfind('.'), 4);
      if (shortName.size() > 12) shortName.resize(12);
    }
    // Placed among the aliases before its final dot is dropped, as DOSBox does; where that leaves the
    // list out of order, later places are looked for as DOSBox looks for them.
    aliasAt = InsertPosition(aliases_, short_, shortName, aliasesSorted_);
    aliases_.insert(aliases_.begin() + static_cast<std::ptrdiff_t>(aliasAt), short_.size());
  }
  DropFinalDot(shortName);
  const std::size_t index = short_.size();
  host_.push_back(hostName);
  short_.push_back(std::move(shortName));
  numbers_.push_back(number);
  sorted_.insert(
      sorted_.begin() + static_cast<std::ptrdiff_t>(InsertPosition(sorted_, short_, short_[index], true)),
      index);
  if (aliasAt != npos && aliasesSorted_) {
    const std::string& now = short_[index];
    if ((aliasAt > 0 && Compare(short_[aliases_[aliasAt - 1]], now) > 0) ||
        (aliasAt + 1 < aliases_.size() && Compare(now, short_[aliases_[aliasAt + 1]]) > 0))
      aliasesSorted_ = false;
  }
}

std::optional<std::size_t> HostNames::Find(std::string_view dosName) const {
  std::string name(dosName);
  DropFinalDot(name);
  return Search(name);
}

std::optional<std::size_t> HostNames::Search(std::string_view name) const {
  std::ptrdiff_t low = 0;
  std::ptrdiff_t high = static_cast<std::ptrdiff_t>(sorted_.size()) - 1;
  while (low <= high) {
    std::ptrdiff_t mid = (low + high) / 2;
    int c = Compare(name, short_[sorted_[static_cast<std::size_t>(mid)]]);
    if (c > 0)
      low = mid + 1;
    else if (c < 0)
      high = mid - 1;
    else
      return sorted_[static_cast<std::size_t>(mid)];
  }
  return std::nullopt;
}

bool HostNames::Taken(std::string_view name) const {
  if (sorted_.empty()) return false;
  std::string n(name);
  DropFinalDot(n);
  if (Search(n)) return true;
  if (n.size() < 8 || n[4] != '~' || n[5] == '.' || n[6] == '.' || n[7] == '.') return false;
  return std::any_of(host_.begin(), host_.end(), [&](const std::string& h) { return HashedName(h) == n; });
}

unsigned HostNames::NextNumber(std::string_view name) const {
  if (aliases_.empty()) return 1;
  unsigned found = 0;
  std::ptrdiff_t low = 0;
  std::ptrdiff_t high = static_cast<std::ptrdiff_t>(aliases_.size()) - 1;
  while (low <= high) {
    std::ptrdiff_t mid = (low + high) / 2;
    auto at = [&](std::ptrdiff_t i) -> const std::string& {
      return short_[aliases_[static_cast<std::size_t>(i)]];
    };
    int c = CompareWithAlias(name, at(mid));
    if (c > 0) {
      low = mid + 1;
    } else if (c < 0) {
      high = mid - 1;
    } else {
      // The last of the aliases after this one that match too.
      do {
        found = numbers_[aliases_[static_cast<std::size_t>(mid)]];
        ++mid;
      } while (static_cast<std::size_t>(mid) < aliases_.size() && CompareWithAlias(name, at(mid)) == 0);
      break;
    }
  }
  return found + 1;
}

}  // namespace pc::dosvolume
