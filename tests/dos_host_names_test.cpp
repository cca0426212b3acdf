// The short names of host directory entries, given in readdir order. Every expected name is as DOSBox
// 0.74-3's own mount of a directory with exactly these entries in this readdir order named them (listed
// by tests/dos/LISTER.asm in DOSBox).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/dos_volume.h"

namespace {

using pc::dosvolume::HostNames;

struct Name {
  std::string host;
  std::string dos;
};

TEST(DosHostNamesTest, ShortNamesAsDosBoxGivesThem) {
  struct Case {
    const char* what;
    std::vector<Name> names;  // in readdir order
  };
  const Case cases[] = {
      {"case, blanks, hidden names, UTF-8 and a numbering that counts the first characters only",
       {{".", "."},
        {"..", ".."},
        {"readme.txt", "README.TXT"},
        {"README.TXT", "README~1.TXT"},  // the form is taken by the earlier name
        {"Verzeichnis Müll", "VERZEI~1"},
        {".hidden", "HIDDEN~1"},
        {".hiddenfile", "HIDDEN~2"},
        {"longfilename4.txt", "LONGFI~1.TXT"},
        {"LONGFI~1.TXT", "LONGFI~2.TXT"},   // taken by the alias before it
        {"Ärger.txt", "\xC3\x84RGER.TXT"},  // UTF-8 bytes as they are
        {"a b", "AB~1"},
        {"FILE", "FILE"},
        {"ReadMe.Txt", "README~2.TXT"},
        {"file.", "FILE~1"},  // "FILE" once its final dot is gone
        {"hidden file", "HIDDEN~3"},
        {"x.y.z", "X.Y.Z"},
        {"Long File Name One.txt", "LONGFI~3.TXT"},
        {"A+B.TXT", "A+B.TXT"},
        {"abc.defg", "ABC~2.DEF"},  // "AB~1" covers "ABC" in the numbering
        {"Long File Name Two.txt", "LONGFI~4.TXT"},
        {"LongFileName3.txt", "LONGFI~5.TXT"},
        {"Müll", "M\xC3\xBCLL"},
        {"ab", "AB"},
        {"Sub Dir", "SUBDIR~1"}}},
      {"numbers past 9, dots, and names that take an alias's form",
       {{"Programm Setup", "PROGRA~1"},
        {"Program Version 3.exe", "PROGRA~2.EXE"},
        {"long.name.with.dots.txt", "LONG~1.TXT"},
        {"Haus Boot.txt", "HAUSBO~1.TXT"},
        {"...dots.text", "DOTS~1.TEX"},
        {"PROGRAMMIERUNG.DOC", "PROGRA~3.DOC"},
        {"Program Version 4.exe", "PROGRA~4.EXE"},
        {"Program Version 11.exe", "PROGRA~5.EXE"},
        {"Program Version 10.exe", "PROGRA~6.EXE"},
        {"Program Version 6.exe", "PROGRA~7.EXE"},
        {"Program Version 12.exe", "PROGRA~8.EXE"},
        {"Program Version 5.exe", "PROGRA~9.EXE"},
        {"data file.dat.bak", "DATAFI~1.BAK"},
        {" lead.txt", "LEAD~1.TXT"},
        {"Program Version 2.exe", "PROGR~10.EXE"},
        {"progr~10.exe", "PROGR~11.EXE"},
        {"Program Version 8.exe", "PROGR~12.EXE"},
        {"Prog.exe", "PROG.EXE"},
        {"Program Version 1.exe", "PROGR~13.EXE"},
        {"Program Version 7.exe", "PROGR~14.EXE"},
        {"toolongname.", "TOOLON~1"},
        {"TOOLONGNAME", "TOOLON~2"},
        {"Program Version 9.exe", "PROGR~15.EXE"},
        {"HAUS~1.TXT", "HAUS~1.TXT"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    HostNames names;
    for (const Name& n : c.names) names.Add(n.host);
    ASSERT_EQ(names.Size(), c.names.size());
    for (std::size_t i = 0; i < c.names.size(); ++i) {
      EXPECT_EQ(names.ShortName(i), c.names[i].dos) << c.names[i].host;
      EXPECT_EQ(names.Find(c.names[i].dos), i) << c.names[i].dos;
    }
  }
}

TEST(DosHostNamesTest, OrderDecidesTheNumbers) {
  HostNames one, two;
  for (const char* n : {"Long Name B.txt", "Long Name A.txt"}) one.Add(n);
  for (const char* n : {"Long Name A.txt", "Long Name B.txt"}) two.Add(n);
  EXPECT_EQ(one.ShortName(0), "LONGNA~1.TXT");
  EXPECT_EQ(two.ShortName(0), "LONGNA~1.TXT");
  EXPECT_EQ(one.HostName(*one.Find("LONGNA~1.TXT")), "Long Name B.txt");
  EXPECT_EQ(two.HostName(*two.Find("LONGNA~1.TXT")), "Long Name A.txt");
  EXPECT_EQ(one.Find("LONGNA~3.TXT"), std::nullopt);
}

}  // namespace
