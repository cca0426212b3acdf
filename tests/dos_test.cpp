/*
 * Drives DOS-style path, search, text file and binary file calls against a real directory tree on
 * the host, and checks both what those calls report and what they leave on disk. The fixture puts
 * drive C: in a subdirectory of a fresh temporary tree, so tests can place entries beside the
 * drive root as well as under it. Its helpers work on two sides: some touch the host directly,
 * others go through the DOS object under test. Current directories, mounts and the fault hook live
 * in that object, so the steps within a test build on one another and their order matters.
 */
#include "platform/dos.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/cp437.h"

namespace fs = std::filesystem;
using pc::Dos;
using pc::DriveMapping;

namespace {

// A fresh host directory per test with drive C: mapped to its "c" subdirectory.
class DosTest : public ::testing::Test {
 protected:
  // The process id keeps parallel runs apart, and the static counter keeps tests within one
  // process apart, since the framework builds a new fixture object per test. A reused id could
  // still meet an old tree, so that is removed first. If the mount assertion fails, the test body
  // is not run.
  void SetUp() override {
    static int counter = 0;
    base_ = fs::temp_directory_path() /
            ("lumiroad-dos-" + std::to_string(::getpid()) + "-" + std::to_string(counter++) + "-" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(base_);
    fs::create_directories(base_ / "c");
    ASSERT_TRUE(dos_.Mount({'C', base_ / "c"}));
  }

  // Files opened in a test body are destroyed, and so committed, before this runs. Errors go to an
  // error code instead of being thrown, so cleanup trouble does not fail a test.
  void TearDown() override {
    // Give write permission back so that the tree can be removed even when not running as root.
    std::error_code ec;
    // A directory gets its owner bits in the loop body, before the increment descends into it, so
    // locked directories can be walked. Links are skipped because changing permissions follows a
    // link and would alter its target.
    for (auto it = fs::recursive_directory_iterator(base_, ec); it != fs::recursive_directory_iterator();
         it.increment(ec))
      if (!it->is_symlink()) fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
    fs::permissions(base_, fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(base_, ec);
  }

  // Paths are relative to the temporary tree, not to drive C:, so "c/X" lies on the drive and
  // "outside/X" beside it.
  fs::path Host(const std::string& rel) const { return base_ / rel; }

  // Binary mode writes line ends and Ctrl-Z bytes exactly as given. An existing file is truncated,
  // and the temporary stream closes at the end of its statement, so the content is complete before
  // the next DOS call.
  void Put(const std::string& rel, const std::string& content) {
    fs::create_directories(Host(rel).parent_path());
    std::ofstream(Host(rel), std::ios::binary) << content;
  }

  // A missing file and an empty one both give an empty string; where the difference matters, tests
  // look at the directory listing or ask the host whether the file exists.
  std::string Get(const std::string& rel) const {
    std::ifstream in(Host(rel), std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }

  // Every host name in a directory, hidden ones included, sorted.
  std::vector<std::string> HostNames(const std::string& rel) const {
    // This asks the host and not the DOS object, so the hidden file of a write not yet committed
    // is counted here although a DOS search leaves it out.
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(Host(rel))) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  // Names are kept in the order the search returns them, so comparing with a list checks the order
  // too. The record carries the search from one call to the next. A failed first search and one
  // without matches both give an empty list.
  std::vector<std::string> Find(std::string_view pattern, std::uint8_t attributes) const {
    std::vector<std::string> names;
    pc::SearchRec rec;
    for (bool ok = dos_.FindFirst(pattern, attributes, rec); ok; ok = dos_.FindNext(rec))
      names.push_back(rec.entry.name);
    return names;
  }

  // The marker line tells a file that would not open from an empty file, which gives no lines.
  // Once the end is reached, one more read must yield an empty string.
  std::vector<std::string> ReadLines(std::string_view path, std::size_t maxLength = 255) {
    pc::TextFile f(dos_, std::string(path));
    std::vector<std::string> lines;
    if (!f.Reset()) return {"<not opened>"};
    while (!f.Eof()) lines.push_back(f.ReadLine(maxLength));
    EXPECT_EQ(f.ReadLine(), "");
    return lines;
  }

  fs::path base_;
  Dos dos_;
};

using Strings = std::vector<std::string>;

TEST_F(DosTest, MountAndInitialDrive) {
  // A separate object is used because the fixture's own already has C: mapped, and the choice of
  // the first current drive could not be seen there.
  Dos dos;
  std::string error;
  EXPECT_FALSE(dos.Mount({'E', base_ / "missing"}, &error));
  EXPECT_FALSE(error.empty());
  fs::create_directories(base_ / "d");
  Put("plain", "x");
  EXPECT_FALSE(dos.Mount({'E', base_ / "plain"}, &error));

  ASSERT_TRUE(dos.Mount({'D', base_ / "d", true}));
  EXPECT_EQ(dos.CurrentDrive(), 'D');
  ASSERT_TRUE(dos.Mount({'c', base_ / "c"}));  // C: wins once it is mapped
  EXPECT_EQ(dos.CurrentDrive(), 'C');
  EXPECT_EQ(dos.CurrentDirectory(), "C:\\");
  EXPECT_EQ(dos.CurrentDirectory('D'), "D:\\");
  // The earlier refusals left text in this string; without clearing it, the check after the second
  // mount of D: would pass on the old message.
  error.clear();
  EXPECT_FALSE(dos.Mount({'D', base_ / "c"}, &error));
  EXPECT_FALSE(error.empty());
  // Drives are listed by letter, not in mount order: D: was mapped before C:.
  EXPECT_EQ(dos.Drives(), (std::vector<char>{'C', 'D'}));
  ASSERT_NE(dos.Drive('d'), nullptr);
  EXPECT_TRUE(dos.Drive('D')->cdrom);
  EXPECT_FALSE(dos.HasDrive('E'));
}

TEST_F(DosTest, ChangeDirectoryForms) {
  fs::create_directories(Host("c/launch/sub/deep"));
  fs::create_directories(Host("c/A/B"));
  fs::create_directories(Host("d/X/SUB"));
  Put("c/launch/file.txt", "");
  ASSERT_TRUE(dos_.Mount({'D', Host("d")}));

  struct Step {
    const char* path;
    bool ok;
    const char* currentC;  // C:'s current directory afterwards
  };
  // The steps run in order on one object, each starting where the last one ended, and a refused
  // step must leave the directory as it was. "C:sub" works because the step before it ended in
  // C:\LAUNCH, while "\LONGNAMEDIR" has eleven characters where a DOS name allows eight.
  const Step steps[] = {
      {"LAUNCH", true, "C:\\LAUNCH"},
      {"sub\\Deep", true, "C:\\LAUNCH\\SUB\\DEEP"},
      {"..", true, "C:\\LAUNCH\\SUB"},
      {"..\\..", true, "C:\\"},
      {"..", false, "C:\\"},           // ChDir ".." at a root is an error
      {"\\..\\..\\A", true, "C:\\A"},  // inside a path ".." stops at the root
      {"/A/B", true, "C:\\A\\B"},
      {"\\", true, "C:\\"},
      {"\\LAUNCH\\NOPE\\..", true, "C:\\LAUNCH"},  // "." and ".." apply to the text first
      {"C:sub", true, "C:\\LAUNCH\\SUB"},
      {"\\LAUNCH\\FILE.TXT", false, "C:\\LAUNCH\\SUB"},  // a file
      {"\\NOPE", false, "C:\\LAUNCH\\SUB"},
      {"\\LONGNAMEDIR", false, "C:\\LAUNCH\\SUB"},
      {"", false, "C:\\LAUNCH\\SUB"},
      {"E:\\", false, "C:\\LAUNCH\\SUB"},
      {"E:", false, "C:\\LAUNCH\\SUB"},
      {".", true, "C:\\LAUNCH\\SUB"},
  };
  for (const Step& s : steps) {
    EXPECT_EQ(dos_.ChangeDirectory(s.path), s.ok) << s.path;
    EXPECT_EQ(dos_.CurrentDirectory(), s.currentC) << s.path;
    EXPECT_EQ(dos_.CurrentDrive(), 'C') << s.path;
  }

  // A path with a drive changes that drive's directory only; a bare drive switches drives.
  EXPECT_TRUE(dos_.ChangeDirectory("D:\\x"));
  // Giving D: a new directory does not make it current. The bare "d:" below does, and finds D:
  // still in the directory set in the meantime, so every drive has to remember its own.
  EXPECT_EQ(dos_.CurrentDrive(), 'C');
  EXPECT_EQ(dos_.CurrentDirectory('D'), "D:\\X");
  EXPECT_TRUE(dos_.ChangeDirectory("D:SUB"));
  EXPECT_EQ(dos_.CurrentDirectory('D'), "D:\\X\\SUB");
  EXPECT_TRUE(dos_.ChangeDirectory("d:"));
  EXPECT_EQ(dos_.CurrentDrive(), 'D');
  EXPECT_EQ(dos_.CurrentDirectory(), "D:\\X\\SUB");
  EXPECT_EQ(dos_.CurrentDirectory('C'), "C:\\LAUNCH\\SUB");
  // Relative paths use the current directory of their drive.
  Put("c/launch/sub/HERE.TXT", "here");
  EXPECT_EQ(dos_.HostPath("C:HERE.TXT"), Host("c/launch/sub/HERE.TXT"));
  // The full path is worked out from text alone: C:\LAUNCH\SUB joined with "..\x.txt" gives
  // C:\LAUNCH\X.TXT although no such file exists. D: is current here, yet C:'s directory is the
  // one used.
  EXPECT_EQ(dos_.FullPath("C:..\\x.txt"), "C:\\LAUNCH\\X.TXT");
}

TEST_F(DosTest, FullPath) {
  fs::create_directories(Host("c/GAMES"));
  ASSERT_TRUE(dos_.ChangeDirectory("GAMES"));
  struct Case {
    const char* path;
    std::optional<std::string> full;
  };
  // Relative cases start from C:\GAMES. ".\a\..\b.txt" drops "." and cancels "a" against "..",
  // leaving C:\GAMES\B.TXT. A trailing slash or final dot disappears. There is no full path for an
  // unmapped drive, a nine-character base name such as LONGNAMEX, or a wildcard.
  const Case cases[] = {
      {"run.exe", "C:\\GAMES\\RUN.EXE"},
      {".\\a\\..\\b.txt", "C:\\GAMES\\B.TXT"},
      {"\\..\\..\\x", "C:\\X"},
      {"..", "C:\\"},
      {"c:/new/", "C:\\NEW"},
      {"README.", "C:\\GAMES\\README"},
      {"E:\\X", std::nullopt},
      {"LONGNAMEX.TXT", std::nullopt},
      {"A*.TXT", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(dos_.FullPath(c.path), c.full) << c.path;
}

TEST_F(DosTest, NamesResolveCaseInsensitively) {
  Put("c/Launch/ReadMe.Txt", "hello");
  EXPECT_EQ(dos_.HostPath("launch\\README.TXT"), Host("c/Launch/ReadMe.Txt"));
  EXPECT_EQ(dos_.HostPath("C:\\LAUNCH\\readme.txt"), Host("c/Launch/ReadMe.Txt"));
  EXPECT_EQ(dos_.GetAttributes("LAUNCH"), pc::kAttrDirectory);
  EXPECT_EQ(dos_.GetAttributes("LAUNCH\\README.TXT"), pc::kAttrArchive);
  // The root has no directory entry of its own on a DOS volume, yet it must still answer as a
  // directory.
  EXPECT_EQ(dos_.GetAttributes("\\"), pc::kAttrDirectory);
  EXPECT_EQ(dos_.GetAttributes("LAUNCH\\NOPE"), std::nullopt);
  // A file in the middle of a path ends the lookup; it must not be taken for a directory.
  EXPECT_EQ(dos_.GetAttributes("LAUNCH\\README.TXT\\X"), std::nullopt);
  // A missing last name resolves to its upper-case host name; a missing directory does not resolve.
  EXPECT_EQ(dos_.HostPath("launch\\new.txt"), Host("c/Launch/NEW.TXT"));
  EXPECT_EQ(dos_.HostPath("nope\\new.txt"), std::nullopt);
}

// The root of C: is the "c" directory, and the files that must stay out of reach lie right beside
// it, so a single ".." too many on the host would find them.
TEST_F(DosTest, NothingOutsideTheRootIsReachable) {
  Put("secret.txt", "secret");
  Put("outside/inner.txt", "secret");
  Put("c/inside/ok.txt", "ok");
  // Upper-case host names, so that the link is exactly what a DOS name would create or open.
  fs::create_symlink(Host("secret.txt"), Host("c/LEAK.TXT"));
  fs::create_symlink(Host("outside"), Host("c/LEAKDIR"));
  // A relative link resolves from the directory that holds it: from c/inside, two steps up lead to
  // the temporary tree, and so to "outside".
  fs::create_symlink("../../outside", Host("c/inside/up"));
  // The target would lie inside the root but does not exist. Creating a file through such a link
  // would make the target, so the name has to be refused for writing as well as for reading.
  fs::create_symlink(Host("c/missing"), Host("c/DANGLE"));
  fs::create_symlink(Host("c/inside/ok.txt"), Host("c/good.txt"));
  fs::create_symlink("inside", Host("c/alsoin"));
  ASSERT_TRUE(dos_.ChangeDirectory("INSIDE"));

  // The current directory is C:\INSIDE, which is where the relative attempts start. Two strings
  // are built with explicit lengths because they hold a NUL in the middle; without a length they
  // would end there and the part behind it would not be tested.
  const std::string attempts[] = {
      "..\\..\\..\\secret.txt",
      "..\\..\\..\\etc\\passwd",
      "\\..\\secret.txt",
      "/../outside/inner.txt",
      "..\\outside\\inner.txt",
      "C:\\LEAK.TXT",
      "\\LEAKDIR\\INNER.TXT",
      "UP\\INNER.TXT",
      "\\DANGLE",
      std::string("\\..\\secret.txt\0.x", 18),
      std::string("OK.TXT\0/../../secret.txt", 24),
      "..\\..\\..\\" + Host("secret.txt").string(),
      Host("secret.txt").string(),
      "\\...\\secret.txt",
  };
  for (const std::string& path : attempts) {
    SCOPED_TRACE(path);
    pc::TextFile f(dos_, path);
    EXPECT_FALSE(f.Reset());
    EXPECT_EQ(dos_.GetAttributes(path), std::nullopt);
    // "..\..\..\secret.txt" stops at the root and so means C:\SECRET.TXT, a free name that may
    // resolve to a path under "c". A result is therefore allowed, provided it lies inside the root
    // and nothing exists there.
    if (auto host = dos_.HostPath(path)) {  // only a would-be name inside the root
      // Searching backwards from position 0 is a test for a prefix. The added "/" keeps a sibling
      // whose name merely begins with "c" from matching. Both sides are made canonical in case the
      // temporary directory is itself reached through a link, and the weak form accepts a path
      // that does not exist yet.
      EXPECT_EQ(fs::weakly_canonical(*host).string().rfind(fs::canonical(Host("c")).string() + "/", 0), 0u);
      EXPECT_FALSE(fs::exists(*host));
    }
  }
  // Links leading out are invisible, cannot be replaced through DOS, and do not list.
  for (const char* path : {"\\LEAK.TXT", "\\LEAKDIR", "\\DANGLE"}) {
    EXPECT_EQ(dos_.HostPath(path), std::nullopt) << path;
    pc::TextFile f(dos_, path);
    EXPECT_FALSE(f.Rewrite()) << path;
    EXPECT_FALSE(dos_.MakeDirectory(path)) << path;
  }
  EXPECT_FALSE(dos_.ChangeDirectory("\\LEAKDIR"));
  EXPECT_EQ(Find("\\*.*", pc::kAttrDirectory), (Strings{"ALSOIN", "GOOD.TXT", "INSIDE"}));
  // The relative pattern lists INSIDE, where the link "up" is left out because it leads outside
  // the root. The dot entries show up here but not in the root listing above.
  EXPECT_EQ(Find("*.*", pc::kAttrDirectory), (Strings{".", "..", "OK.TXT"}));
  EXPECT_EQ(Get("secret.txt"), "secret");

  // Links that stay inside work like the entries they lead to.
  EXPECT_EQ(ReadLines("\\GOOD.TXT"), Strings{"ok"});
  EXPECT_EQ(ReadLines("\\ALSOIN\\OK.TXT"), Strings{"ok"});
  EXPECT_TRUE(dos_.ChangeDirectory("\\ALSOIN"));
}

TEST_F(DosTest, HiddenHostEntriesDoNotExist) {
  Put("c/.hidden", "x");
  Put("c/.git/config", "x");
  Put("c/VISIBLE.TXT", "x");
  EXPECT_EQ(Find("*.*", pc::kAttrDirectory), Strings{"VISIBLE.TXT"});
  for (const char* path : {".hidden", "\\.HIDDEN", ".git\\config", "\\.GIT"}) {
    EXPECT_EQ(dos_.GetAttributes(path), std::nullopt) << path;
    // A missing ordinary name would resolve to the path it could be created at; a name with a
    // leading dot gives nothing at all, so it cannot be created either.
    EXPECT_EQ(dos_.HostPath(path), std::nullopt) << path;
  }
  EXPECT_FALSE(dos_.ChangeDirectory(".git"));
}

// Host names get DOSBox's short names, numbered in readdir order (dos_host_names_test.cpp has the rules);
// names DOSBox cannot reach are not offered.
TEST_F(DosTest, HostNamesFollowReaddirOrderAndOnlyReachableOnesAreOffered) {
  // Each file holds its own host name as content, so reading a file by its short name shows which
  // host entry that short name stands for.
  for (const char* name : {"readme.txt", "README.TXT", "ReadMe.txt", "Long Name.text", "Long Named.txt",
                           "café.txt", "日本.txt", "a b", "x.y.z", "con.txt", "Müll/INNEN.TXT"})
    Put(std::string("c/") + name, name);
  // The host names in the order the directory lists them.
  Strings order;
  // Listing order depends on the host file system, so the expected numbers are worked out from the
  // real order. It is read after the last entry is created, since adding one could change it.
  for (const auto& e : fs::directory_iterator(Host("c"))) order.push_back(e.path().filename().string());
  auto rank = [&](const std::string& name) {
    return std::find(order.begin(), order.end(), name) - order.begin();
  };
  Strings readmes = {"readme.txt", "README.TXT", "ReadMe.txt"};
  std::sort(readmes.begin(), readmes.end(), [&](auto& a, auto& b) { return rank(a) < rank(b); });
  // Both long names lose their blanks and shorten to LONGNA, and they draw from one sequence
  // despite different extensions. If the ".text" file is listed first, the results are
  // LONGNA~1.TEX and LONGNA~2.TXT; otherwise the numbers swap.
  const bool textFirst = rank("Long Name.text") < rank("Long Named.txt");

  // The first of the names that differ in case keeps the plain name; the long names share their
  // numbers, in the order listed. UTF-8 names (é, 日本, ü), "x.y.z" and the device CON are not offered.
  Strings expected = {"README.TXT",
                      "README~1.TXT",
                      "README~2.TXT",
                      textFirst ? "LONGNA~1.TEX" : "LONGNA~2.TEX",
                      textFirst ? "LONGNA~2.TXT" : "LONGNA~1.TXT",
                      "AB~1"};
  // Numbers follow listing order, but a search returns names sorted, so the expected list is
  // sorted before comparing.
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(Find("*.*", pc::kAttrDirectory), expected);
  const std::pair<std::string, std::string> owners[] = {
      {"README.TXT", readmes[0]},
      {"README~1.TXT", readmes[1]},
      {"README~2.TXT", readmes[2]},
      {textFirst ? "LONGNA~1.TEX" : "LONGNA~2.TEX", "Long Name.text"},
      {"AB~1", "a b"},
  };
  for (const auto& [dosName, hostName] : owners) EXPECT_EQ(ReadLines(dosName), Strings{hostName}) << dosName;
  for (const std::string& path :
       {std::string("CON.TXT"), std::string("CAF\x82.TXT"), std::string("M\x81LL\\INNEN.TXT")})
    EXPECT_EQ(dos_.GetAttributes(path), std::nullopt) << path;
  // The same names from a second instance.
  Dos other;
  // A fresh object has no earlier lookups to lean on, so the numbering must come from the
  // directory alone.
  ASSERT_TRUE(other.Mount({'C', Host("c")}));
  EXPECT_EQ(other.HostPath("README~2.TXT"), Host("c/" + readmes[2]));
}

TEST_F(DosTest, SearchOrderAttributesAndNesting) {
  Put("c/SUB/b.txt", "12345");
  Put("c/SUB/A.EXE", "");
  Put("c/SUB/NOEXT", "");
  Put("c/SUB/INNER/X.DAT", "");
  Put("c/ROOT.EXE", "");
  fs::create_directories(Host("c/SUB/DIR.EXE"));
  // Leaving out the owner's write permission is what makes the file read-only in the attributes
  // checked below.
  fs::permissions(Host("c/SUB/A.EXE"), fs::perms::owner_read | fs::perms::group_read);

  struct Case {
    const char* pattern;
    std::uint8_t attributes;
    Strings names;
  };
  // Directories appear when their attribute is asked for, while ordinary files appear whatever is
  // asked. "*" without a dot matches names that have no extension, hence INNER and NOEXT but not
  // A.EXE. "?.*" takes one-character base names, so A.EXE and B.TXT match and NOEXT does not.
  const Case cases[] = {
      {"SUB\\*.*", pc::kAttrDirectory, {".", "..", "A.EXE", "B.TXT", "DIR.EXE", "INNER", "NOEXT"}},
      {"SUB\\*.*", 0, {"A.EXE", "B.TXT", "NOEXT"}},
      {"SUB\\*.*", pc::kAttrHidden | pc::kAttrSystem | pc::kAttrVolume, {"A.EXE", "B.TXT", "NOEXT"}},
      {"C:\\SUB\\*.EXE", pc::kAttrDirectory, {"A.EXE", "DIR.EXE"}},
      {"sub/*", pc::kAttrDirectory, {".", "..", "INNER", "NOEXT"}},
      {"SUB\\?.*", 0, {"A.EXE", "B.TXT"}},
      {"SUB\\B.TXT", 0, {"B.TXT"}},
      {"*.*", pc::kAttrDirectory, {"ROOT.EXE", "SUB"}},  // a root has no "." and ".."
      {"C:*.EXE", 0, {"ROOT.EXE"}},
      {"NOPE\\*.*", 0, {}},
      {"SUB\\B.TXT\\*.*", 0, {}},
      {"SUB\\", 0, {}},
  };
  for (const Case& c : cases) EXPECT_EQ(Find(c.pattern, c.attributes), c.names) << c.pattern;

  pc::SearchRec rec;
  ASSERT_TRUE(dos_.FindFirst("SUB\\*.*", pc::kAttrDirectory, rec));
  // The first entry is ".", so it must carry the directory attribute. The loop tests at its end
  // because this entry is already in the record.
  EXPECT_EQ(rec.entry.attributes, pc::kAttrDirectory);
  std::map<std::string, pc::DirEntry> byName;
  do {
    byName[rec.entry.name] = rec.entry;
    // A search inside a search keeps its own state.
    if (rec.entry.name == "INNER") {
      EXPECT_EQ(Find("SUB\\INNER\\*.*", 0), Strings{"X.DAT"});
    }
  } while (dos_.FindNext(rec));
  // The seven are the two dot entries, A.EXE, B.TXT, DIR.EXE, INNER and NOEXT; a nested search
  // that disturbed the outer one would change this count.
  EXPECT_EQ(byName.size(), 7u);
  EXPECT_EQ(byName["B.TXT"].size, 5u);
  EXPECT_EQ(byName["B.TXT"].attributes, pc::kAttrArchive);
  EXPECT_EQ(byName["A.EXE"].attributes, pc::kAttrArchive | pc::kAttrReadOnly);
  EXPECT_EQ(byName["INNER"].attributes, pc::kAttrDirectory);
  EXPECT_FALSE(dos_.FindNext(rec));
}

TEST_F(DosTest, SearchSnapshotAllowsErasing) {
  for (const char* name : {"A.TMP", "B.TMP", "C.TMP"}) Put(std::string("c/TEMPORY/") + name, "x");
  pc::SearchRec rec;
  Strings erased;
  for (bool ok = dos_.FindFirst("TEMPORY\\*.*", 0, rec); ok; ok = dos_.FindNext(rec)) {
    // A found entry holds the bare name without its directory, so the path has to be put in front
    // again.
    EXPECT_TRUE(dos_.Erase("TEMPORY\\" + rec.entry.name));
    erased.push_back(rec.entry.name);
  }
  EXPECT_EQ(erased, (Strings{"A.TMP", "B.TMP", "C.TMP"}));
  EXPECT_TRUE(HostNames("c/TEMPORY").empty());
}

TEST_F(DosTest, CreatedNamesAreUpperCaseOnTheHost) {
  fs::create_directories(Host("c/Sub"));
  pc::TextFile f(dos_, "sub\\new.txt");
  ASSERT_TRUE(f.Rewrite());
  f.WriteLine("x");
  ASSERT_TRUE(f.Close());
  // Names DOSBox could not reach by the same name are refused: a CP437 letter, a byte above 7Fh (as
  // UTF-8 on the host it would be another name there), a device.
  for (const std::string& name :
       {std::string("\\ÄNDERN.dat"_cp), std::string("\\\xA0.TXT"), std::string("CON.TXT")}) {
    pc::TextFile g(dos_, name);
    EXPECT_FALSE(g.Rewrite()) << name;
  }
  EXPECT_TRUE(dos_.MakeDirectory("sub\\newdir"));
  // Besides proving that the refused names were not created, this shows that their failed opens
  // left no hidden file behind.
  EXPECT_EQ(HostNames("c"), (Strings{"Sub"}));
  EXPECT_EQ(HostNames("c/Sub"), (Strings{"NEW.TXT", "NEWDIR"}));
  EXPECT_EQ(Get("c/Sub/NEW.TXT"), "x\r\n");

  EXPECT_FALSE(dos_.MakeDirectory("sub\\newdir"));   // exists
  EXPECT_FALSE(dos_.MakeDirectory("sub\\new.txt"));  // a file has the name
  EXPECT_FALSE(dos_.MakeDirectory("nope\\dir"));     // no parent
  EXPECT_FALSE(dos_.MakeDirectory("sub\\toolongname"));
  EXPECT_FALSE(dos_.MakeDirectory("\\"));
  pc::TextFile bad(dos_, "sub\\bad name.txt");
  EXPECT_FALSE(bad.Rewrite());

  // The removals depend on order: NEWDIR can go once the current directory has moved back to the
  // root, and SUB once both NEWDIR and NEW.TXT are gone.
  ASSERT_TRUE(dos_.ChangeDirectory("SUB\\NEWDIR"));
  EXPECT_FALSE(dos_.RemoveDirectory("\\SUB\\NEWDIR"));  // the current directory
  EXPECT_FALSE(dos_.RemoveDirectory("\\SUB"));          // holds the current directory (and is not empty)
  ASSERT_TRUE(dos_.ChangeDirectory("\\"));
  EXPECT_FALSE(dos_.RemoveDirectory("SUB\\NEW.TXT"));
  EXPECT_TRUE(dos_.RemoveDirectory("SUB\\NEWDIR"));
  EXPECT_FALSE(dos_.RemoveDirectory("SUB"));  // not empty
  EXPECT_FALSE(dos_.Erase("SUB"));            // a directory
  EXPECT_TRUE(dos_.Erase("SUB\\NEW.TXT"));
  EXPECT_FALSE(dos_.Erase("SUB\\NEW.TXT"));
  EXPECT_TRUE(dos_.RemoveDirectory("SUB"));
}

// No file or directory is made with a device's name, of DOS or of DOSBox, with or without an extension,
// in any directory: not by a write, not by MakeDirectory, not by Rename.
TEST_F(DosTest, NothingIsMadeWithADevicesName) {
  fs::create_directories(Host("c/SUB"));
  Put("c/A.TXT", "a");
  Put("c/SUB/B", "");
  for (const char* device : {"CON", "NUL", "PRN", "AUX", "CLOCK$", "COM1", "COM4", "LPT1", "LPT2", "LPT3",
                             "EMMXXXX0", "MSCD001"}) {
    for (const std::string& name :
         {std::string(device), std::string(device) + ".TXT", "C:\\SUB\\" + std::string(device) + ".X"}) {
      SCOPED_TRACE(name);
      pc::TextFile f(dos_, name);
      EXPECT_FALSE(f.Rewrite());
      EXPECT_FALSE(dos_.MakeDirectory(name));
      // Both rename sources exist and can be renamed, so the target name is the sole reason for a
      // refusal. A rename that went through would also show in the listings after the loop.
      EXPECT_FALSE(dos_.Rename("A.TXT", name));
      EXPECT_FALSE(dos_.Rename("SUB", name));
    }
  }
  EXPECT_EQ(HostNames("c"), (Strings{"A.TXT", "SUB"}));
  EXPECT_EQ(HostNames("c/SUB"), (Strings{"B"}));
  // Names that only begin like one are names.
  EXPECT_TRUE(dos_.MakeDirectory("LPT4"));
  EXPECT_TRUE(dos_.Rename("A.TXT", "CLOCK.TXT"));
}

// Read-only comes from the mode bits (the tests may run as root, where the host would allow anything).
TEST_F(DosTest, ReadOnlyFilesAndDirectories) {
  Put("c/RO.TXT", "old");
  Put("c/LOCKED/IN.TXT", "in");
  fs::permissions(Host("c/RO.TXT"), fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  fs::permissions(Host("c/LOCKED"), fs::perms::owner_read | fs::perms::owner_exec);

  EXPECT_EQ(dos_.GetAttributes("RO.TXT"), pc::kAttrArchive | pc::kAttrReadOnly);
  EXPECT_EQ(ReadLines("RO.TXT"), Strings{"old"});
  EXPECT_FALSE(dos_.Erase("RO.TXT"));
  EXPECT_EQ(dos_.Open("RO.TXT", Dos::Access::ReadWrite), nullptr);
  pc::TextFile ro(dos_, "RO.TXT");
  EXPECT_FALSE(ro.Rewrite());
  EXPECT_FALSE(ro.Append());
  pc::BinaryFile bin(dos_, "RO.TXT");
  // Without a mode, Reset asks for reading and writing, which a read-only file refuses; the
  // explicit read mode on the next line opens the same file.
  EXPECT_FALSE(bin.Reset(1));
  EXPECT_TRUE(bin.Reset(1, pc::BinaryFile::Mode::Read));
  EXPECT_TRUE(bin.Close());
  EXPECT_EQ(Get("c/RO.TXT"), "old");

  // A directory without write bits: its files may be read and written in place, nothing created or erased.
  EXPECT_EQ(dos_.GetAttributes("LOCKED\\IN.TXT"), pc::kAttrArchive);
  EXPECT_FALSE(dos_.Erase("LOCKED\\IN.TXT"));
  EXPECT_FALSE(dos_.MakeDirectory("LOCKED\\NEW"));
  pc::TextFile create(dos_, "LOCKED\\NEW.TXT");
  EXPECT_FALSE(create.Rewrite());
  pc::TextFile replace(dos_, "LOCKED\\IN.TXT");
  // Rewriting puts the new content in a second file beside the old one and renames it into place,
  // so it needs a writable directory even though IN.TXT itself is writable. Opening for reading
  // and writing changes the existing file and does not need that.
  EXPECT_FALSE(replace.Rewrite());
  EXPECT_NE(dos_.Open("LOCKED\\IN.TXT", Dos::Access::ReadWrite), nullptr);
  EXPECT_EQ(HostNames("c/LOCKED"), Strings{"IN.TXT"});
}

TEST_F(DosTest, ReadOnlyAndCdromDrivesRefuseWriting) {
  for (bool cdrom : {false, true}) {
    SCOPED_TRACE(cdrom);
    Dos dos;
    std::string dir = cdrom ? "cd" : "ro";
    Put(dir + "/GAME.EXE", "data");
    DriveMapping m{'D', Host(dir)};
    (cdrom ? m.cdrom : m.readOnly) = true;
    ASSERT_TRUE(dos.Mount(m));
    // The host file is writable, so the read-only attribute comes from the drive's flag and not
    // from the mode bits.
    EXPECT_EQ(dos.GetAttributes("D:\\GAME.EXE"), pc::kAttrArchive | pc::kAttrReadOnly);
    EXPECT_EQ(dos.Open("D:\\GAME.EXE", Dos::Access::Read) != nullptr, true);
    for (auto access : {Dos::Access::ReadWrite, Dos::Access::Create, Dos::Access::Append}) {
      EXPECT_EQ(dos.Open("D:\\GAME.EXE", access), nullptr);
      EXPECT_EQ(dos.Open("D:\\NEW.EXE", access), nullptr);
    }
    EXPECT_FALSE(dos.Erase("D:\\GAME.EXE"));
    EXPECT_FALSE(dos.MakeDirectory("D:\\NEW"));
    EXPECT_FALSE(dos.Rename("D:\\GAME.EXE", "D:\\NEW.EXE"));
    EXPECT_EQ(HostNames(dir), Strings{"GAME.EXE"});
  }
}

TEST_F(DosTest, RenameStaysInsideItsDriveAndNeverReplaces) {
  Put("c/A.TXT", "a");
  Put("c/B.TXT", "b");
  Put("c/SUB/IN.TXT", "in");
  Put("c/RO.TXT", "ro");
  Put("other/X.TXT", "x");
  fs::permissions(Host("c/RO.TXT"), fs::perms::owner_read);
  ASSERT_TRUE(dos_.Mount({'D', Host("other")}));
  EXPECT_TRUE(dos_.Rename("a.txt", "NEU.TXT"));
  // A target without a directory means the current one, here the root, so this rename moves the
  // file up. It leaves SUB empty before SUB itself is renamed.
  EXPECT_TRUE(dos_.Rename("SUB\\IN.TXT", "IN.TXT"));  // moves within the drive
  EXPECT_TRUE(dos_.Rename("SUB", "DIR"));
  EXPECT_FALSE(dos_.Rename("NEU.TXT", "B.TXT")) << "an existing target is never replaced";
  EXPECT_FALSE(dos_.Rename("FEHLT.TXT", "F.TXT"));
  EXPECT_FALSE(dos_.Rename("RO.TXT", "RW.TXT"));
  EXPECT_FALSE(dos_.Rename("B.TXT", "D:\\B.TXT")) << "no rename across drives";
  EXPECT_FALSE(dos_.Rename("B.TXT", "..\\..\\B.TXT")) << "'..' stops at the root: B.TXT itself";
  // A directory cannot be moved into itself.
  EXPECT_FALSE(dos_.Rename("DIR", "DIR\\DEEPER"));
  EXPECT_FALSE(dos_.Rename("B.TXT", "BAD NAME.TXT"));
  EXPECT_EQ(HostNames("c"), (Strings{"B.TXT", "DIR", "IN.TXT", "NEU.TXT", "RO.TXT"}));
  EXPECT_EQ(Get("c/NEU.TXT"), "a");
  EXPECT_EQ(HostNames("other"), Strings{"X.TXT"});
}

TEST_F(DosTest, MediumAbsentFailsEverything) {
  Put("cd/DIR/GAME.EXE", "data");
  ASSERT_TRUE(dos_.Mount({'D', Host("cd"), true}));
  ASSERT_TRUE(dos_.ChangeDirectory("D:\\DIR"));
  // Taking the medium out keeps the mapping and D:'s current directory; access fails in the
  // meantime. Once the medium is back, "D:GAME.EXE" is found in D:\DIR again without another
  // change of directory.
  dos_.SetMediumPresent('D', false);
  EXPECT_FALSE(dos_.ChangeDirectory("D:"));
  EXPECT_FALSE(dos_.ChangeDirectory("D:\\"));
  EXPECT_EQ(dos_.GetAttributes("D:GAME.EXE"), std::nullopt);
  EXPECT_EQ(dos_.HostPath("D:GAME.EXE"), std::nullopt);
  EXPECT_EQ(dos_.Open("D:GAME.EXE", Dos::Access::Read), nullptr);
  EXPECT_TRUE(Find("D:\\DIR\\*.*", pc::kAttrDirectory).empty());
  EXPECT_EQ(dos_.CurrentDrive(), 'C');
  EXPECT_TRUE(dos_.HasDrive('D'));

  dos_.SetMediumPresent('D', true);
  EXPECT_EQ(ReadLines("D:GAME.EXE"), Strings{"data"});
  EXPECT_TRUE(dos_.ChangeDirectory("D:"));
  EXPECT_EQ(dos_.CurrentDirectory(), "D:\\DIR");
}

TEST_F(DosTest, TextLineEndsAndCtrlZ) {
  struct Case {
    std::string content;
    Strings lines;
  };
  // CR, LF and CR LF each end one line, but LF CR does not count as a pair: in "A\n\r\nB" the LF
  // ends A and the CR LF ends an empty line. A line end at the very end starts no further line.
  // Some literals are split after \x1A because a following C or A is a hex digit and would become
  // part of the escape.
  const Case cases[] = {
      {"A\r\nB\r\n", {"A", "B"}},
      {"A\r\nB", {"A", "B"}},
      {"A\nB\n", {"A", "B"}},
      {"A\rB\r", {"A", "B"}},
      {"A\r\rB\n\nC\r\n\r\n", {"A", "", "B", "", "C", ""}},
      {"A\n\r\nB", {"A", "", "B"}},
      {"", {}},
      {"\r\n", {""}},
      {"A\r\nB\x1A"
       "C\r\nD\r\n",
       {"A", "B"}},
      {"A\r\n\x1A\r\n", {"A"}},
      {"\x1A"
       "ABC",
       {}},
      {"A\r\x1A\n", {"A"}},
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    std::string name = "T" + std::to_string(i) + ".TXT";
    Put("c/" + name, cases[i].content);
    EXPECT_EQ(ReadLines(name), cases[i].lines) << testing::PrintToString(cases[i].content);
  }
}

TEST_F(DosTest, LongLinesAreCutAndTheirRestSkipped) {
  // Index 254 is the last character that fits in 255 and index 255 the first one cut, so a result
  // off by one would end in "x" or "z" instead of "y". The line of 255 "w" fits exactly, and its
  // CR must still be consumed, or an extra empty line would follow.
  std::string longLine(300, 'x');
  longLine[254] = 'y';
  longLine[255] = 'z';
  Put("c/LONG.TXT", longLine + "\r\nnext\n" + std::string(255, 'w') + "\rlast");
  EXPECT_EQ(ReadLines("LONG.TXT"), (Strings{longLine.substr(0, 255), "next", std::string(255, 'w'), "last"}));
  EXPECT_EQ(ReadLines("LONG.TXT", 3), (Strings{"xxx", "nex", "www", "las"}));
  // Asking for more does not raise the limit: 255 characters is the most a line gives.
  EXPECT_EQ(ReadLines("LONG.TXT", 1000)[0], longLine.substr(0, 255));
}

// Several megabytes, with line ends split across every read the buffer does.
TEST_F(DosTest, LargeTextFileReadsWhole) {
  std::string content;
  std::vector<std::string> expected;
  // The first lines are "0" with CR LF, "1a" with LF and "2aa" with CR. Every line starts with a
  // digit, so a lone CR is not followed by LF and cannot be mistaken for a pair. At most 96
  // letters are added, which keeps lines well under the 255 limit.
  for (int i = 0; content.size() < 5'000'000; ++i) {
    std::string line = std::to_string(i) + std::string(i % 97, 'a');
    expected.push_back(line);
    content += line + (i % 3 == 0 ? "\r\n" : i % 3 == 1 ? "\n" : "\r");
  }
  Put("c/BIG.TXT", content);
  EXPECT_EQ(ReadLines("BIG.TXT"), expected);
}

TEST_F(DosTest, WritersCommitOnClose) {
  Put("c/CFG.TXT", "old\r\n");
  pc::TextFile f(dos_, "CFG.TXT");
  ASSERT_TRUE(f.Rewrite());
  f.WriteLine("new");
  f.Write("tail");
  EXPECT_EQ(Get("c/CFG.TXT"), "old\r\n");  // nothing visible before the commit
  EXPECT_EQ(HostNames("c").size(), 2u);
  EXPECT_EQ(Find("*.*", 0), Strings{"CFG.TXT"});  // the hidden file does not show
  EXPECT_TRUE(f.Close());
  EXPECT_FALSE(f.IsOpen());
  EXPECT_EQ(Get("c/CFG.TXT"), "new\r\ntail");
  EXPECT_EQ(HostNames("c"), Strings{"CFG.TXT"});

  // Append keeps the content, and new text replaces a final Ctrl-Z.
  Put("c/LOG.TXT", "one\r\n\x1A");
  pc::TextFile log(dos_, "log.txt");
  // Text behind a Ctrl-Z would not be read back, so the marker has to go before "two" is added.
  ASSERT_TRUE(log.Append());
  log.WriteLine("two");
  EXPECT_TRUE(log.Close());
  EXPECT_EQ(Get("c/LOG.TXT"), "one\r\ntwo\r\n");
  pc::TextFile absent(dos_, "NONE.TXT");
  EXPECT_FALSE(absent.Append());

  // The destructor commits too.
  {
    pc::TextFile g(dos_, "AUTO.TXT");
    ASSERT_TRUE(g.Rewrite());
    g.Write("auto");
  }
  EXPECT_EQ(Get("c/AUTO.TXT"), "auto");
}

TEST_F(DosTest, FailedCommitKeepsTheOldFile) {
  for (const char* failing : {"write", "flush", "close", "rename"}) {
    SCOPED_TRACE(failing);
    Put("c/CFG.TXT", "old");
    std::vector<std::string> calls;
    // Returning false makes the named operation fail. The hook is given the path as the caller
    // wrote it, "cfg.txt" in lower case, and the check after the loop relies on that.
    dos_.faultHook = [&](std::string_view op, std::string_view path) {
      calls.push_back(std::string(op) + " " + std::string(path));
      return op != failing;
    };
    for (bool append : {false, true}) {
      pc::TextFile f(dos_, "cfg.txt");
      ASSERT_TRUE(append ? f.Append() : f.Rewrite());
      f.WriteLine("new");
      f.WriteLine("more");  // a failed write is not fatal: writing goes on
      EXPECT_FALSE(f.Close());
      EXPECT_EQ(Get("c/CFG.TXT"), "old");
      EXPECT_EQ(HostNames("c"), Strings{"CFG.TXT"});
    }
    // This proves that the chosen step was really reached, so the failed close cannot have come
    // from something earlier.
    EXPECT_NE(std::find(calls.begin(), calls.end(), std::string(failing) + " cfg.txt"), calls.end());
  }
  // The hook refers to variables of the finished loop pass, so it has to be cleared before the
  // next file operation could call it.
  dos_.faultHook = nullptr;

  // A failed write in the middle of a binary file fails the commit the same way.
  Put("c/DATA.BIN", "old");
  int writes = 0;
  // The counter moves for writes alone, because the comparison before it ends the expression for
  // other operations. The second write fails, and though the third succeeds, the commit must be
  // refused, or the file would hold "abcghi" with a gap.
  dos_.faultHook = [&](std::string_view op, std::string_view) { return op != "write" || ++writes != 2; };
  pc::BinaryFile b(dos_, "DATA.BIN");
  ASSERT_TRUE(b.Rewrite(1));
  EXPECT_EQ(b.BlockWrite("abc", 3), 3u);
  EXPECT_EQ(b.BlockWrite("def", 3), 0u);
  EXPECT_EQ(b.BlockWrite("ghi", 3), 3u);
  EXPECT_FALSE(b.Close());
  EXPECT_EQ(Get("c/DATA.BIN"), "old");
  EXPECT_EQ(HostNames("c"), (Strings{"CFG.TXT", "DATA.BIN"}));
}

// Scratch files skip only the sync to the disk: they still commit whole or not at all.
TEST_F(DosTest, ScratchDirectoryWritersStillCommitAtomically) {
  // The directory has to exist before it can be named as scratch; the same request succeeds once
  // it is made, even written with a trailing ".".
  EXPECT_FALSE(dos_.SetScratchDirectory("TEMPORY"));
  fs::create_directories(Host("c/TEMPORY"));
  ASSERT_TRUE(dos_.SetScratchDirectory("TEMPORY\\."));
  Put("c/TEMPORY/BAND.TMP", "old");
  // The failing pass comes first because it leaves "old" in place, which the second pass needs for
  // its check before closing.
  for (bool failFlush : {true, false}) {
    dos_.faultHook = [&](std::string_view op, std::string_view) { return !(failFlush && op == "flush"); };
    pc::BinaryFile b(dos_, "C:\\TEMPORY\\BAND.TMP");
    ASSERT_TRUE(b.Rewrite(1));
    EXPECT_EQ(b.BlockWrite("new", 3), 3u);
    EXPECT_EQ(Get("c/TEMPORY/BAND.TMP"), "old");
    EXPECT_EQ(b.Close(), !failFlush);
    EXPECT_EQ(Get("c/TEMPORY/BAND.TMP"), failFlush ? "old" : "new");
    EXPECT_EQ(HostNames("c/TEMPORY"), Strings{"BAND.TMP"});
  }
  dos_.faultHook = nullptr;
}

TEST_F(DosTest, BinaryFiles) {
  std::string data(300, '\0');
  // Byte i holds i modulo 256, so 300 bytes contain every value, CR, LF and Ctrl-Z among them, and
  // any text translation would show.
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i);
  pc::BinaryFile w(dos_, "DATA.BIN");
  ASSERT_TRUE(w.Rewrite(1));
  EXPECT_EQ(w.BlockWrite(data.data(), data.size()), data.size());
  ASSERT_TRUE(w.Close());
  EXPECT_EQ(Get("c/DATA.BIN"), data);

  // Records of 128 bytes: only whole records count.
  pc::BinaryFile r(dos_, "data.bin");
  ASSERT_TRUE(r.Reset(128, pc::BinaryFile::Mode::Read));
  std::string buffer(3 * 128, '\0');
  // 300 bytes hold two whole records of 128, 256 bytes in all. The remaining 44 do not make a
  // third, so the next read returns 0.
  EXPECT_EQ(r.BlockRead(buffer.data(), 3), 2u);
  EXPECT_EQ(buffer.substr(0, 256), data.substr(0, 256));
  EXPECT_EQ(r.BlockRead(buffer.data(), 1), 0u);
  EXPECT_EQ(r.BlockWrite(buffer.data(), 1), 0u);  // not open for writing
  EXPECT_TRUE(r.Close());
  EXPECT_FALSE(r.Close());  // not open

  // ReadWrite writes in place where reading stopped.
  pc::BinaryFile rw(dos_, "DATA.BIN");
  ASSERT_TRUE(rw.Reset(1));
  char two[2];
  // Reading two bytes moves the position to 2, so "XY" replaces bytes 2 and 3 and byte 4 keeps its
  // value. The expected string needs an explicit length because it begins with a NUL.
  EXPECT_EQ(rw.BlockRead(two, 2), 2u);
  EXPECT_EQ(rw.BlockWrite("XY", 2), 2u);
  EXPECT_FALSE(rw.Erase());  // still open
  EXPECT_TRUE(rw.Close());
  EXPECT_EQ(Get("c/DATA.BIN").substr(0, 5), std::string("\0\1XY\4", 5));

  // Opened to test writability, closed, erased.
  EXPECT_TRUE(rw.Reset(1));
  EXPECT_TRUE(rw.Close());
  EXPECT_TRUE(rw.Erase());
  EXPECT_FALSE(fs::exists(Host("c/DATA.BIN")));
  EXPECT_FALSE(rw.Reset(1));
  EXPECT_FALSE(rw.Reset(1, pc::BinaryFile::Mode::Read));
  EXPECT_FALSE(rw.Erase());

  fs::create_directories(Host("c/DIR"));
  pc::BinaryFile dir(dos_, "DIR");
  EXPECT_FALSE(dir.Reset(1, pc::BinaryFile::Mode::Read));
  EXPECT_FALSE(dir.Rewrite(1));
}

}  // namespace
