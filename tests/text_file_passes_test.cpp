// The passes that skip or copy lines without building them (SkipLine, SkipPast, CopyLinesTo) against
// the line-by-line reading they stand for, with every byte rule of a DOS text file placed across the
// end of the reader's buffer.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "platform/dos.h"

namespace fs = std::filesystem;

namespace {

const std::string kMarker = [] {
  std::string s;
  for (int i = 0; i < 10; ++i) s += "\xDB\xB2\xB1\xB0\x20\xB0\xB1\xB2";
  return s;
}();

// The tricky lines: the marker with each line end, at the end of the data and before a Ctrl-Z is
// tested separately; lines that only look like it; long lines; a CR LF and lone ends.
const std::string kTail = kMarker + "\r\n" + "Name\r\n" + kMarker + "\n" + kMarker + "\r" + "\xDB" + "\r\n" +
                          kMarker + "x\r\n" + "x" + kMarker + "\r\n" + std::string(300, 'L') + "\r\n" +
                          kMarker + std::string(200, 'M') + "\r\n" + std::string(255, 'K') + "\r\n" +
                          std::string(256, 'J') + "\r\n" + "a\rb\nc\r\n\r\n" + "\xDB\xB2\xB1" + "\r\n" +
                          kMarker + "\r\n" + "last";

class TextFilePassesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    base_ = fs::temp_directory_path() / ("lumiroad-passes-" + std::to_string(::getpid()) + "-" +
                                         ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(base_);
    fs::create_directories(base_ / "T");
    ASSERT_TRUE(dos_.Mount({'C', base_}));
    // Commits without a sync to the disk: the test writes many files.
    ASSERT_TRUE(dos_.SetScratchDirectory("C:\\T"));
  }
  void TearDown() override { fs::remove_all(base_); }

  void Put(const std::string& content) { std::ofstream(base_ / "T" / "IN.TXT", std::ios::binary) << content; }
  std::string Out() const {
    std::ifstream in(base_ / "T" / "OUT.TXT", std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }

  // What WriteLine(ReadLine()) until the end writes, and the lines themselves.
  std::vector<std::string> Lines() {
    pc::TextFile in(dos_, "T\\IN.TXT");
    EXPECT_TRUE(in.Reset());
    std::vector<std::string> lines;
    while (!in.Eof()) lines.push_back(in.ReadLine());
    return lines;
  }
  static std::string Written(const std::vector<std::string>& lines) {
    std::string s;
    for (const std::string& line : lines) s += line + "\r\n";
    return s;
  }

  // Copies IN.TXT to OUT.TXT block by block (toMarker) or whole; the number of copy calls.
  int Copy(bool toMarker) {
    pc::TextFile in(dos_, "T\\IN.TXT"), out(dos_, "T\\OUT.TXT");
    EXPECT_TRUE(in.Reset());
    EXPECT_TRUE(out.Rewrite());
    int calls = 0;
    while (!in.Eof()) {
      in.CopyLinesTo(out, kMarker, toMarker);
      ++calls;
    }
    EXPECT_TRUE(out.Close());
    return calls;
  }

  // The first line of every block after the first, as a reader that skips blocks finds them.
  std::vector<std::string> BlockStarts(bool plain) {
    pc::TextFile in(dos_, "T\\IN.TXT");
    EXPECT_TRUE(in.Reset());
    std::vector<std::string> starts;
    for (;;) {
      if (plain) {
        while (!in.Eof())
          if (in.ReadLine() == kMarker) break;
      } else {
        in.SkipPast(kMarker);
      }
      if (in.Eof()) break;
      starts.push_back(in.ReadLine());
    }
    return starts;
  }

  // Compares every pass over IN.TXT with its line-by-line reading.
  void ExpectPassesAsLines(const std::string& where) {
    std::vector<std::string> lines = Lines();
    int blocks = lines.empty() ? 0 : 1;
    for (std::size_t i = 0; i + 1 < lines.size(); ++i) blocks += lines[i] == kMarker;
    Copy(false);
    EXPECT_EQ(Out(), Written(lines)) << where << ": copied whole";
    EXPECT_EQ(Copy(true), blocks) << where;
    EXPECT_EQ(Out(), Written(lines)) << where << ": copied block by block";
    EXPECT_EQ(BlockStarts(false), BlockStarts(true)) << where;
  }

  fs::path base_;
  pc::Dos dos_;
};

// Regular lines of exactly `size` bytes in all.
std::string Filler(std::size_t size) {
  std::string s;
  while (s.size() + 104 < size) s += std::string(50, 'x') + "\r\n";
  s += std::string(size - s.size() - 2, 'y') + "\r\n";
  return s;
}

TEST_F(TextFilePassesTest, EveryByteRuleAcrossTheEndOfTheBuffer) {
  constexpr std::size_t kBuffer = 64 * 1024;
  // The buffer ends just before tail byte i for every i near a line end or near the start or the marker's
  // length into a line.
  std::set<std::size_t> cuts;
  std::size_t lineStart = 0;
  for (std::size_t i = 0; i < kTail.size(); ++i) {
    if (i == lineStart)
      for (std::size_t d : {0, 1, 2, 79, 80, 81, 82}) cuts.insert(i + d);
    if (kTail[i] == '\r' || kTail[i] == '\n') {
      for (std::size_t d : {0, 1, 2}) cuts.insert(i + d);
      lineStart = i + 1;
    }
  }
  for (std::size_t cut : cuts) {
    if (cut > kTail.size() || cut > kBuffer - 2) continue;
    Put(Filler(kBuffer - cut) + kTail);
    ExpectPassesAsLines("buffer ending before tail byte " + std::to_string(cut));
  }
}

TEST_F(TextFilePassesTest, EndsOfTheData) {
  const std::vector<std::pair<const char*, std::string>> files = {
      {"empty", ""},
      {"the marker alone", kMarker},
      {"the marker and a CR at the end", kMarker + "\r"},
      {"the marker before a Ctrl-Z", "T\r\n" + kMarker + "\x1A" + "after\r\n" + kMarker + "\r\n"},
      {"a Ctrl-Z inside a line",
       "T\r\nab\x1A"
       "cd\r\n" +
           kMarker + "\r\n"},
      {"a Ctrl-Z after a CR", "T\r\nab\r\x1A\n" + kMarker + "\r\n"},
      {"a Ctrl-Z first", "\x1A" + kMarker + "\r\n"},
      {"a line longer than the buffer",
       "T\r\n" + std::string(70000, 'a') + kMarker + "\r\n" + kMarker + "\r\nE"},
      {"a line longer than the buffer, ending in the marker's first byte",
       "T\r\n" + std::string(70000, '\xDB') + "\r\n" + kMarker + "\r\nE"},
  };
  for (const auto& [what, content] : files) {
    Put(content);
    ExpectPassesAsLines(what);
  }
}

TEST_F(TextFilePassesTest, SkipLineTakesOneLineWithItsEnd) {
  Put("a\r\nb\rc\nd");
  pc::TextFile in(dos_, "T\\IN.TXT");
  ASSERT_TRUE(in.Reset());
  in.SkipLine();
  EXPECT_EQ(in.ReadLine(), "b");
  in.SkipLine();
  EXPECT_EQ(in.ReadLine(), "d");
  EXPECT_TRUE(in.Eof());
}

TEST_F(TextFilePassesTest, ACopyToAFailedWriterFailsItsCommit) {
  Put(Filler(200000));
  pc::TextFile in(dos_, "T\\IN.TXT"), out(dos_, "T\\OUT.TXT");
  ASSERT_TRUE(in.Reset());
  ASSERT_TRUE(out.Rewrite());
  int writes = 0;
  dos_.faultHook = [&](std::string_view operation, std::string_view) {
    return operation != "write" || ++writes < 2;
  };
  in.CopyLinesTo(out, kMarker, false);
  EXPECT_FALSE(out.Close());
  EXPECT_FALSE(fs::exists(base_ / "T" / "OUT.TXT"));
}

}  // namespace
