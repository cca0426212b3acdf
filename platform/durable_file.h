// Writing host files so that a crash or a full disk leaves the old content or the new one, never a torn
// file: the bytes go to a hidden file beside the target, which is synced and renamed over it, and the
// folder is synced so that the new name lasts too.
#pragma once

#include <filesystem>
#include <string_view>

namespace pc {

// All of `bytes` to `fd` (a write cut short is carried on; EINTR is retried).
bool WriteAll(int fd, std::string_view bytes);

// Syncs a folder, so that a name made or renamed in it survives a crash.
void SyncDirectory(const std::filesystem::path& dir);

// `bytes` as the whole of `target`, by way of `temp` (a hidden name in the same folder, removed when the
// write fails, with errno saying why): written, synced, renamed over the target, the folder synced.
bool ReplaceFile(const std::filesystem::path& target, const std::filesystem::path& temp,
                 std::string_view bytes);

}  // namespace pc
