// The run log on arbitrary INSPECT.TMP and INSPECT.LOG: the input is split at its first NUL byte into
// the pending record and the log (no NUL: there is no log). LogRun must append exactly one line made of
// the record's two lines to a log that exists and keep everything the log held; the inspector's pages
// must cover the log four lines to a page.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/dos.h"
#include "runlog/run_log.h"
#include "tests/support/harness.h"

namespace {

std::size_t CountLines(pc::Dos& dos, const std::string& path) {
  pc::TextFile f(dos, path);
  if (!f.Reset()) return 0;
  std::size_t n = 0;
  while (!f.Eof()) {
    f.ReadLine();
    ++n;
  }
  return n;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // One launcher for the whole run, never destroyed (libFuzzer ends the process with exit).
  static auto* f = new support::LauncherFixture();
  std::string bytes(reinterpret_cast<const char*>(data), size);
  std::size_t nul = bytes.find('\0');
  const std::string pending = bytes.substr(0, nul);
  const bool haveLog = nul != std::string::npos;
  const std::string log = haveLog ? bytes.substr(nul + 1) : std::string();
  f->drive.Write("INSPECT.TMP", pending);
  std::filesystem::remove(f->drive.path() / "INSPECT.LOG");
  if (haveLog) f->drive.Write("INSPECT.LOG", log);

  std::string name, start;
  {
    pc::TextFile t(f->pc->dos, "INSPECT.TMP");
    if (!t.Reset()) std::abort();
    name = t.ReadLine(255);
    start = t.ReadLine(255);
  }
  std::string script;
  for (int i = 0; i < 6; ++i) script += "wait 50\nkey Enter\n";
  f->SetScript(script);
  f->Run([&] { lumiroad::LogRun(f->l()); });

  if (f->drive.Exists("INSPECT.TMP")) std::abort();  // a writable record is always consumed
  if (!haveLog) {
    if (f->drive.Exists("INSPECT.LOG")) std::abort();  // the run log is never created
    return 0;
  }
  // The old log up to a Ctrl-Z in its last 128 bytes, then the one new line.
  std::string kept = log;
  std::size_t from = log.size() > 128 ? log.size() - 128 : 0;
  std::size_t z = log.find('\x1A', from);
  if (z != std::string::npos) kept.resize(z);
  const std::string now = f->drive.Read("INSPECT.LOG");
  const std::string line = "\xAF" + name + "\xAE von " + start + " bis ";
  if (now.size() != kept.size() + line.size() + 10) std::abort();
  if (now.compare(0, kept.size(), kept) != 0) std::abort();
  if (now.compare(kept.size(), line.size(), line) != 0) std::abort();
  if (now.compare(now.size() - 2, 2, "\r\n") != 0) std::abort();

  auto pages = lumiroad::ReadLogPages(f->l());
  if (!pages) std::abort();
  std::size_t lines = CountLines(f->pc->dos, "INSPECT.LOG");
  std::size_t expected = lines == 0 ? 1 : (lines + 3) / 4;
  if (pages->size() != expected) std::abort();
  for (const auto& page : *pages)
    for (const std::string* text : {&page.text1, &page.text2})
      if (text->size() > 65 * 2 + 1) std::abort();
  return 0;
}
