#pragma once
// Folders as the operating system sees them: a private folder made under an
// unpredictable name, whether an entry belongs to this process's user,
// whether a folder can really be written to, and where a path really leads.
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <system_error>

namespace sarnik {

// `length` characters from a-z and 0-9 drawn from the system's random source
// (about 5.2 bits each): a name part nobody can predict.
std::string random_name_part(std::size_t length);

// Makes the folder `path`, which must not exist yet (as mkdtemp does: the
// creation itself is the test, so nobody can slip a link or a folder of
// theirs in between), with access for this process's user only (0700), and
// checks the result: a real folder, not a link, owned by this user. Returns
// the error: file_exists when the name was taken, permission_denied when what
// stands there afterwards is not such a folder (it is then left alone), or
// the creation's own error.
std::error_code make_private_folder(const std::filesystem::path& path);

// Whether the entry `path` (a link is not followed) is this process's user's
// own and not a link: what a clean-up may remove without being led astray.
bool is_own_entry(const std::filesystem::path& path);

// Why nothing can be created in the folder `folder`, tried for real with a
// file that leaves no trace (an unnamed file where the file system allows,
// else a hidden one removed at once); no error when it can. Permission bits,
// read-only mounts, an unchangeable folder and a missing one all show.
std::error_code folder_write_error(const std::filesystem::path& folder);

// Where a write to `path` would land: the path made absolute, a link standing
// as its own name followed to what it names (also when that does not exist
// yet, as a file created through it would be), and links and ".." of the
// folders above resolved as far as they exist. Never throws; what cannot be
// resolved stays as written.
std::filesystem::path resolved_place(const std::filesystem::path& path);

// Whether `path` names a place inside `folder`, or the folder itself, both
// taken as resolved_place gives them.
bool lies_in_folder(const std::filesystem::path& path, const std::filesystem::path& folder);

// Whether `path` (a file or folder, existing or not) lies in one of `folders`
// as the file system sees them, whatever the names: the nearest existing
// folder of the path (the path itself when it is a folder) or one above it
// is one of them, the same device and inode. So a folder reached through
// another mount of it (a bind mount) counts as much as one reached through
// links or "..". A folder in `folders` that cannot be read counts for
// nothing. Never throws.
bool lies_in_any_folder(const std::filesystem::path& path, std::span<const std::filesystem::path> folders);

}  // namespace sarnik
