#pragma once
// Folders as the operating system sees them: a private folder made under an
// unpredictable name, whether an entry belongs to this process's user, and
// whether a folder can really be written to.
#include <filesystem>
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

}  // namespace sarnik
