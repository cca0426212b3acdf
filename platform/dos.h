// DOS over host directories: drive letters mapped to host directories (or ISO 9660 disc images, read
// only), one current directory per drive, 8.3 names, attributes, directory search, text and untyped files.
//
// Path rules: a DOS path (CP437 bytes, '\' or '/' between components) resolves component by component
// inside its drive's root; ".." stops at the root and no host link leads outside it. Each name is a valid
// 8.3 name (dospath::IsValidName), taken in upper case, and the path below the root ("DIR\FILE.EXT") is
// at most 78 characters long, as DOSBox's DOS takes them (a search pattern too).
//
// Names are those DOSBox gives the same drive, so that a DOS path names the same file here and in
// DOSBox. A host directory's entries get the short names of DOSBox's own mount (dos_host_names.cpp): in
// the directory's readdir order, upper-cased byte by byte (ASCII letters only, so a UTF-8 name keeps its
// bytes), blanks removed; a long name, one that lost blanks or one whose short form is taken gets an alias
// such as LONGNA~1.TXT, numbered as DOSBox numbers it. The numbers therefore follow readdir order, which
// stays the same only while the directory is unchanged. An entry is offered only where DOSBox reaches it
// by that name too: not when its short name is no valid 8.3 name (a UTF-8 name, for one), names a device
// (CON.TXT), or belongs to an earlier entry as well (DOSBox then opens that one). Hidden host files (a
// leading dot) count for the numbering but do not exist for DOS. A disc image shows the ISO 9660 names of
// its primary volume (not Joliet, not Rock Ridge), as MSCDEX and DOSBox show them (dos_image.cpp). A host
// file without any write permission bit is read-only, and so is every file of a read-only or CD-ROM
// drive. Names created through DOS are upper case on the host; a name with a byte above 7Fh cannot be
// created (no host name would give DOSBox the same name), nor a file or directory named like a device of
// DOS or DOSBox (dospath::IsReservedDeviceName), by a write, MakeDirectory or Rename.
//
// Every writer commits on Close: Rewrite and Append write to a hidden file beside the target, and Close
// flushes it and renames it over the target, so that a failed write or a crash leaves the old file whole.
// Close reports whether everything written reached the file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos_path.h"

namespace pc {

enum DosAttribute : std::uint8_t {
  kAttrReadOnly = 0x01,
  kAttrHidden = 0x02,
  kAttrSystem = 0x04,
  kAttrVolume = 0x08,
  kAttrDirectory = 0x10,
  kAttrArchive = 0x20,
};

struct DriveMapping {
  char letter = 'C';               // 'A'..'Z'
  std::filesystem::path hostRoot;  // an existing host directory, or an ISO 9660 image file (read-only)
  bool cdrom = false;              // a CD-ROM drive (read-only; the tray decides whether a medium is in)
  bool readOnly = false;
  // Host programs (Linux executables) may be started from this drive; it is read-only to DOS as well.
  bool native = false;
  // For a CD-ROM drive over a real drive: its host device (such as /dev/sr0), whose tray the CD-ROM
  // extension really opens and closes; hostRoot is then where its disc is mounted. Empty: the tray is
  // simulated.
  std::string device;
  // A CD-ROM changer: Mount takes hostRoot as a folder of disc images (disc_images.h), kept here, and
  // puts the first of them into the drive; from then on hostRoot is the disc in the drive (the folder
  // itself, with no medium, while the folder holds none). Dos::InsertDisc changes the disc.
  bool changer = false;
  std::filesystem::path changerFolder;
};

// One entry found by a directory search.
struct DirEntry {
  std::string name;  // DOS name, up to 12 characters ("GAME.EXE", ".", "..")
  std::uint8_t attributes = 0;
  std::uint32_t size = 0;
};

// The state of one directory search (each caller keeps its own, so searches nest).
struct SearchRec {
  DirEntry entry;  // the match found by the last successful FindFirst/FindNext
  std::vector<DirEntry> pending;
  std::size_t next = 0;
};

class Dos {
 public:
  Dos();
  ~Dos();
  Dos(const Dos&) = delete;
  Dos& operator=(const Dos&) = delete;

  // Maps a drive; false (with a reason) when the host directory does not exist or the letter is taken.
  bool Mount(const DriveMapping& mapping, std::string* error = nullptr);
  bool HasDrive(char letter) const;
  // Whether the drive stands on a disc image (its files then have no host paths).
  bool IsImageDrive(char letter) const;
  const DriveMapping* Drive(char letter) const;
  std::vector<char> Drives() const;
  // Whether a CD-ROM drive has a medium in it (its tray is closed). Set by the CD-ROM extension; a
  // drive without a medium fails every file and directory operation, as an empty drive does. An empty
  // changer stays empty.
  void SetMediumPresent(char letter, bool present);
  bool HasMedium(char letter) const;

  // The changer: InsertDisc puts a disc image of the changer's folder (or one of its subfolders) into
  // the changer drive in place of the one it held, at its root, the medium present; Drive(letter) and
  // IsImageDrive then tell of the new disc. False, with the reason, for a drive that is no changer, an
  // image outside its folder or one that cannot be read (the drive keeps its disc then).
  bool InsertDisc(char letter, const std::filesystem::path& image, std::string* error = nullptr);
  // For DOSBox: the cue sheet to mount for the disc in a drive when it is a BIN/CUE (it carries the
  // audio tracks); nothing for other drives, which mount Drive(letter)->hostRoot.
  std::optional<std::filesystem::path> CueSheet(char letter) const;

  // Which directory a DOS path names, for walks that must not enter one twice (a damaged image can
  // make a directory its own descendant): its first block on a disc image, its device and inode on a
  // host directory. Nothing when the path names no directory.
  std::optional<std::pair<std::uint64_t, std::uint64_t>> DirectoryIdentity(std::string_view path) const;

  char CurrentDrive() const;
  // The current directory of the current drive, or of the given drive: "C:\", "C:\LAUNCH".
  std::string CurrentDirectory() const;
  std::string CurrentDirectory(char drive) const;
  // ChDir: a path (absolute or relative, with or without a drive), "\", "..", or a bare drive "E:" which
  // only makes that drive current. A path with a drive changes that drive's current directory and does
  // not change the current drive. False when the drive or directory does not exist.
  bool ChangeDirectory(std::string_view path);
  // MkDir: creates one level; false when it exists already, its parent does not, or writing is refused.
  bool MakeDirectory(std::string_view path);
  bool RemoveDirectory(std::string_view path);
  // The attributes of a named file or directory; nothing when it does not exist.
  std::optional<std::uint8_t> GetAttributes(std::string_view path) const;
  bool Erase(std::string_view path);  // a file, not a directory; false when absent or read-only
  // Renames (or moves within its drive) a file or directory; false when the source is absent or read-only,
  // the target exists, the drives differ or writing is refused.
  bool Rename(std::string_view from, std::string_view to);

  // FindFirst/FindNext with a pattern of 8.3 wildcards ("*.*", "*.EXE", "TEMPORY\*.*") and an attribute
  // mask: plain files are always found, directories only with kAttrDirectory in the mask, hidden and
  // system entries never. A subdirectory lists "." and ".." first; a root has neither. Order: then the
  // other names sorted. False when nothing (more) matches.
  bool FindFirst(std::string_view pattern, std::uint8_t attributes, SearchRec& rec) const;
  bool FindNext(SearchRec& rec) const;

  // The host path a DOS path names (existing or not, its parent existing), or nothing when it cannot
  // be resolved inside a mapped drive. For the machine (host programs) and for tests.
  std::optional<std::filesystem::path> HostPath(std::string_view path) const;
  // A DOS path made absolute: "X:\DIR\NAME" in upper case, "." and ".." applied.
  std::optional<std::string> FullPath(std::string_view path) const;

  // Writers of files directly in this directory (the launcher's scratch files, which it deletes at each
  // start) commit without syncing to the disk: their content need not outlive a power cut. False when
  // the path names no directory; none is set then.
  bool SetScratchDirectory(std::string_view path);

  // Removes the hidden working files that writers of an earlier run left in this directory when they
  // were cut off (".lumiroad-NAME-PID-N.tmp", older than this PC's start, their process gone). Returns
  // how many were removed.
  int RemoveStaleWorkingFiles(std::string_view directory);

  // Low-level file handles, used by TextFile and BinaryFile.
  struct OpenFile;
  enum class Access { Read, ReadWrite, Create, Append };
  std::unique_ptr<OpenFile> Open(std::string_view path, Access access);

  // Test hook: called before each write, flush, rename and close of a writer with the operation's name
  // ("write", "flush", "rename", "close") and the DOS path; returning false makes that operation fail.
  std::function<bool(std::string_view operation, std::string_view path)> faultHook;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// An open file as Dos::Open returns it. Close commits a writer (see above); a writer destroyed without
// Close is abandoned and its target left as it was. TextFile and BinaryFile close theirs when they go
// out of scope, except when an exception destroys them.
struct Dos::OpenFile {
  OpenFile();
  ~OpenFile();
  OpenFile(const OpenFile&) = delete;
  OpenFile& operator=(const OpenFile&) = delete;

  std::size_t Read(void* buffer, std::size_t size);  // bytes read; 0 at the end or when not readable
  bool Write(const void* data, std::size_t size);    // false (and Close fails) when the write failed
  bool Close();

 private:
  friend class Dos;
  friend class TextFile;
  friend class BinaryFile;
  struct State;
  std::unique_ptr<State> state_;
};

// A DOS text file (closed, and a writer committed, when it goes out of scope; a writer destroyed by an
// exception is abandoned): lines end in CR LF; reading accepts CR LF, LF or CR, stops at a byte 0x1A
// (Ctrl-Z), and passes every line through a 255-character buffer (the rest of a longer line is skipped).
class TextFile {
 public:
  TextFile(Dos& dos, std::string path);
  ~TextFile();  // closes (and commits) if still open
  TextFile(const TextFile&) = delete;
  TextFile& operator=(const TextFile&) = delete;

  bool Rewrite();  // create or replace (committed on Close)
  bool Reset();    // open for reading
  bool Append();   // open for writing after the existing content (committed on Close)
  bool IsOpen() const;

  // The next line, at most `maxLength` characters (and never more than 255) of it; empty at the end.
  std::string ReadLine(std::size_t maxLength = 255);
  bool Eof();  // at the end of the data or at a Ctrl-Z

  // The passes that only count, skip or copy lines build no line: they scan the buffer.
  // SkipLine reads one line and drops it. SkipPast reads lines up to and including the first that
  // ReadLine would give as `line`, or to the end; true when it was found.
  void SkipLine();
  bool SkipPast(std::string_view line);
  // Copies lines to the writer `out` exactly as out.WriteLine(ReadLine()) would, one after the other:
  // up to and including the first line equal to `marker` when `stopAtMarker`, else to the end. Lines
  // already in that form (at most 255 characters, ended by CR LF) are written as they stand, in blocks.
  struct Copied {
    std::size_t lines = 0;
    bool lastWasMarker = false;  // whether the last line copied equalled `marker`
  };
  Copied CopyLinesTo(TextFile& out, std::string_view marker, bool stopAtMarker);

  void Write(std::string_view text);      // no line end
  void WriteLine(std::string_view text);  // text and CR LF
  // Closes the file; for a writer, true only when every write and the commit succeeded (on false the
  // target keeps its old content). For a reader, true.
  bool Close();

 private:
  bool Open(Dos::Access access);

  Dos& dos_;
  std::string path_;
  std::unique_ptr<Dos::OpenFile> file_;
  bool writing_ = false;
  bool failed_ = false;
};

// A DOS untyped file with records of 1 or 128 bytes.
class BinaryFile {
 public:
  enum class Mode { Read, ReadWrite };
  BinaryFile(Dos& dos, std::string path);
  ~BinaryFile();
  BinaryFile(const BinaryFile&) = delete;
  BinaryFile& operator=(const BinaryFile&) = delete;

  // Opens an existing file; ReadWrite (the default mode of the run-time) fails for a read-only file.
  bool Reset(std::uint16_t recordSize = 128, Mode mode = Mode::ReadWrite);
  bool Rewrite(std::uint16_t recordSize = 128);  // create or replace (committed on Close)
  bool IsOpen() const;
  // Reads or writes up to `records` records; returns the number of whole records moved.
  std::size_t BlockRead(void* buffer, std::size_t records);
  std::size_t BlockWrite(const void* buffer, std::size_t records);
  bool Close();
  // Drops the file without committing a writer: its target keeps what it had.
  void Abandon() { file_.reset(); }
  bool Erase();  // the closed file

 private:
  bool Open(Dos::Access access, std::uint16_t recordSize);

  Dos& dos_;
  std::string path_;
  std::unique_ptr<Dos::OpenFile> file_;
  std::uint16_t recordSize_ = 128;
  bool writing_ = false;
  bool failed_ = false;
};

}  // namespace pc
