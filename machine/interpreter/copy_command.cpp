// COPY: files to a file, a directory or a device, or joined into one (+).
#include "machine/interpreter/command_interpreter.h"
#include "machine/interpreter/command_switches.h"
#include "machine/interpreter/command_text.h"
#include "platform/cp437.h"

namespace machine {

using namespace command_text;

// One COPY: whether it asks before it overwrites, text or binary, and the files its sources name.
struct CommandInterpreter::CopyJob {
  // A file a source names, with its own name.
  struct Source {
    std::string path, name;
    std::optional<std::string> typed;  // COPY CON: what was typed, up to Ctrl-Z or F6
  };
  CommandInterpreter& c;
  bool ask;
  std::optional<bool> ascii;
  std::vector<Source> files;
  bool listed = false;  // names come from wildcards: each file copied is shown

  void Copied(int n) { c.Line(PadLeft(std::to_string(n), 9) + " Datei(en) kopiert"); }

  void Collect(const CopySwitches& s) {
    for (const std::string& source : s.sources) {
      std::string path = source;
      if (IsDevice(path) && s.destination) {
        // A device is read as text: CON gives what is typed, the others give nothing.
        std::string device = DeviceName(path);
        files.push_back({device, device, device == "CON" ? c.ConsoleText() : std::string()});
        if (!ascii) ascii = true;
        continue;
      }
      if (IsBareDrive(path) || path.back() == '\\' || (!HasWildcard(path) && c.host_.IsDirectory(path)))
        path = Join(path, "*.*");
      if (HasWildcard(LastComponent(path))) {
        listed = true;
        auto entries = c.host_.List(path);
        std::size_t before = files.size();
        if (entries)
          for (const pc::DirEntry& e : *entries)
            if (!(e.attributes & pc::kAttrDirectory))
              files.push_back({std::string(DirectoryPart(path)) + e.name, e.name});
        if (files.size() == before && !s.joined) c.Line(std::string(kFileNotFound) + " - " + source);
      } else if (c.host_.IsFile(path)) {
        files.push_back({path, Upper(LastComponent(path))});
      } else if (!s.joined) {
        c.Line(std::string(kFileNotFound) + " - " + source);
      }
    }
  }

  bool Same(const std::string& a, const std::string& b) {
    if (IsDevice(a) || IsDevice(b)) return false;
    auto fa = c.host_.FullPath(a), fb = c.host_.FullPath(b);
    return fa && fb && Upper(*fa) == Upper(*fb);
  }

  // Asks before a file is overwritten: J, N or A (all from now on).
  bool MayOverwrite(const std::string& path) {
    if (!ask || IsDevice(path) || !c.host_.IsFile(path)) return true;
    for (;;) {
      c.Out(std::string("Überschreiben von "_cp) + c.host_.FullPath(path).value_or(path) +
            " (Ja/Nein/Alle)?");
      auto answer = c.InputLine();
      if (!answer) return false;
      std::string a = Upper(Trim(*answer));
      if (a == "J") return true;
      if (a == "N") return false;
      if (a == "A") {
        ask = false;
        return true;
      }
    }
  }

  // A device takes what is written: the console shows it, the others discard it.
  bool Write(const std::string& path, const std::string& bytes) {
    if (IsSink(path)) return true;
    if (IsCon(path)) {
      c.Out(bytes);
      return true;
    }
    if (c.host_.WriteFile(path, bytes, false)) return true;
    c.Line(kAccessDenied);
    return false;
  }

  // Each file to its own target; how many were copied.
  int CopyEach(const std::string& target, bool targetIsDirectory) {
    int count = 0;
    for (const Source& f : files) {
      std::string to = targetIsDirectory ? Join(target, f.name)
                       : HasWildcard(target)
                           ? std::string(DirectoryPart(target)) + MapName(LastComponent(target), f.name)
                           : target;
      if (listed) c.Line(f.path);
      if (Same(f.path, to)) {
        c.Line("Datei kann nicht auf sich selbst kopiert werden");
        continue;
      }
      if (!MayOverwrite(to)) continue;
      auto bytes = f.typed ? f.typed : c.host_.ReadFile(f.path);
      if (!bytes) {
        c.Line(kAccessDenied);
        continue;
      }
      if (ascii.value_or(false)) *bytes = bytes->substr(0, bytes->find('\x1A')) + '\x1A';
      if (!Write(to, *bytes)) break;
      ++count;
    }
    return count;
  }

  // All files joined into one: text (up to each file's Ctrl-Z, with one at the end) unless /B says
  // binary. `intoDirectory`: the target is a directory named, which takes the first file's name.
  int Concatenate(std::string target, bool intoDirectory) {
    bool text = ascii.value_or(true);
    if (intoDirectory) target = Join(target, files.front().name);
    std::string bytes;
    bool appending = Same(files.front().path, target);
    for (std::size_t i = 0; i < files.size(); ++i) {
      if (i > 0 && Same(files[i].path, target)) {
        c.Line("Inhalt der Zieldatei ging vor dem Kopieren verloren");
        continue;
      }
      c.Line(files[i].path);
      auto content = files[i].typed ? files[i].typed : c.host_.ReadFile(files[i].path);
      if (!content) continue;
      if (text) content = content->substr(0, content->find('\x1A'));
      bytes += *content;
    }
    if (text) bytes += '\x1A';
    if (!appending && !MayOverwrite(target)) return 0;
    return Write(target, bytes) ? 1 : 0;
  }
};

void CommandInterpreter::CopyCommand(std::string_view tail, bool fromBatch) {
  CopySwitches s = ParseCopySwitches(Arguments(tail));
  if (!s.error.empty()) {
    Line(s.error);
    return;
  }
  if (s.sources.empty()) {
    Line(kParameterMissing);
    return;
  }
  // COPY asks before it overwrites at the prompt, not in a batch file; COPYCMD and /Y, /-Y say otherwise.
  bool ask = !fromBatch;
  std::string copycmd = Upper(Variable("COPYCMD").value_or(""));
  if (copycmd.find("/-Y") != std::string::npos)
    ask = true;
  else if (copycmd.find("/Y") != std::string::npos)
    ask = false;
  CopyJob job{*this, s.ask.value_or(ask), s.ascii};
  job.Collect(s);
  if (job.files.empty()) {
    job.Copied(0);
    return;
  }
  std::string target = s.destination.value_or("");
  bool targetIsDirectory = !s.destination || IsBareDrive(target) || target.back() == '\\' ||
                           (!HasWildcard(target) && !IsDevice(target) && host_.IsDirectory(target));
  bool concatenate = s.joined || (job.files.size() > 1 && !targetIsDirectory && !HasWildcard(target));
  if (!concatenate) {
    job.Copied(job.CopyEach(target, targetIsDirectory));
    return;
  }
  if (!s.destination) target = job.files.front().path;  // COPY A+B adds B to A
  job.Copied(job.Concatenate(target, targetIsDirectory && s.destination.has_value()));
}

}  // namespace machine
