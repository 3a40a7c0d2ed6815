#pragma once

#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace didid {

// Saving a file so that it appears complete or not at all, and survives a crash once the
// call returned: the bytes go into a temporary file in the target's folder, which is
// given `mode` (exactly, whatever the umask), flushed to disk, and then takes the name.
// Failures throw std::filesystem::filesystem_error naming the path; no temporary file is
// left behind.
namespace DurableSave {

// Renames the saved file over `path`: readers see the old bytes or the new ones.
void replace(const std::filesystem::path& path, std::string_view bytes, mode_t mode);
// Like replace(), asking `stillWanted` once the bytes are on disk, the moment before the
// rename: false leaves `path` as it is (and returns false). A writer that opens `path` after
// that answer and before the rename would write into a file about to go: with `untouched`,
// where the file system swaps two names in one step, the new file takes the name by a swap,
// the replaced one lies under the temporary name, and `untouched(thatName)` is asked; false
// swaps them back, so the writer's file has its name again (and returns false). Elsewhere
// the plain rename is used.
bool replaceIf(const std::filesystem::path& path, std::string_view bytes, mode_t mode,
               const std::function<bool()>& stillWanted,
               const std::function<bool(const std::filesystem::path& replaced)>& untouched = {});

// replace() and replaceIf() with `path` below `root`: its folder is opened as
// Beneath::openFolder() opens it (no link below `root`), and every name is made in that
// folder's descriptor, so a folder swapped for a link meanwhile is not written through.
// A folder that is a link (or not below `root`) throws, with ELOOP (EXDEV).
void replaceBelow(const std::filesystem::path& root, const std::filesystem::path& path, std::string_view bytes,
                  mode_t mode);
bool replaceIfBelow(const std::filesystem::path& root, const std::filesystem::path& path, std::string_view bytes,
                    mode_t mode, const std::function<bool()>& stillWanted,
                    const std::function<bool(const std::filesystem::path& replaced)>& untouched = {});

// Gives the saved file the name `path` only when nothing has that name yet (a hard link,
// which never replaces): false when the name is taken; nothing is written then.
bool createNew(const std::filesystem::path& path, std::string_view bytes, mode_t mode);

// Like createNew(), trying the names `nameFor(1)`, `nameFor(2)` … in `folder` until one
// is free; the bytes are written once. Returns the path taken. Throws once `attempts`
// names were all taken.
std::filesystem::path createNewNamed(const std::filesystem::path& folder, std::string_view bytes, mode_t mode,
                                     const std::function<std::string(int n)>& nameFor, int attempts = 10000);

} // namespace DurableSave

} // namespace didid
