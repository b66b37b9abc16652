#pragma once
// Whole-file operations on the files of a book that are not written as text:
// copying a voucher file in or out, renaming one, removing one. Every change
// goes through the file layer (foundation/file_system.hpp), so a failure at
// any step can be injected in tests, and each operation either happens whole
// or leaves the target as it was.
#include <filesystem>
#include <set>
#include <string>

namespace sarnik {

// Copies the bytes of `source` to `target`. The copy is written under a
// temporary name beside the target and made durable first; only then does it
// take the target's name. With std::filesystem::copy_options::none an
// existing target (of any kind) is refused and left alone; with
// overwrite_existing it is replaced in one step. Unless `sync_folder` is
// false the target's folder is made durable before returning; a caller
// copying many files into one folder may pass false and call
// sync_folder_entries once at the end.
// Throws std::filesystem::filesystem_error "copy_file" with both paths and
// the reason (file_exists for a refused target); the target is then as it
// was and no temporary file is left behind. A failure that is no system
// error (no memory) leaves nothing behind either and travels on as it is; a
// removal that fails on the way is logged, never told in its place. A source
// that is no regular file is refused at once with open_regular_file's
// Open_error.
void copy_file_safely(const std::filesystem::path& source, const std::filesystem::path& target,
                      std::filesystem::copy_options options, bool sync_folder = true);

// Gives the file `source` the second name `target`, refusing an existing
// target, when both lie on one file system; otherwise copies it with
// copy_file_safely. Meant for a file whose content is already durable and
// that is about to lose its old name: no byte is copied or synced again.
// `sync_folder` and the failures as for copy_file_safely.
void link_or_copy_file(const std::filesystem::path& source, const std::filesystem::path& target,
                       bool sync_folder = true);

// Gives the file `from` the name `to` in the same folder, refusing to replace
// anything that exists at `to`; the folder is made durable afterwards.
// Throws std::filesystem::filesystem_error "rename" with both paths; `from`
// then keeps its name.
void rename_file_no_clobber(const std::filesystem::path& from, const std::filesystem::path& to);

// Removes the file. A file that does not exist is no error.
// Throws std::filesystem::filesystem_error "remove" with the path.
void remove_file(const std::filesystem::path& path);

// remove_file for clearing up after a failure: an error of its own is
// logged beside the first failure, never thrown in its place.
void remove_file_quietly(const std::filesystem::path& path) noexcept;

// The names of every entry of the folder, listed through the file layer.
// Throws std::filesystem::filesystem_error
// "directory_iterator::directory_iterator" with the folder.
std::set<std::string> folder_entry_names(const std::filesystem::path& folder);

// The names of every entry of a folder that a book cannot be read without
// (its voucher folders), listed through the file layer, for reading it: a
// folder that is missing or cannot be listed is damage to the book, told in
// Danish and naming the folder: "<noun> \"<folder>\" mangler", or "<noun>
// \"<folder>\" kunne ikke læses:\n<reason>\n<what to do>" (with_danish_reason,
// danish_remedy); `noun` is "Bilagsmappen" or the like.
std::set<std::string> book_folder_entry_names(const std::filesystem::path& folder, const std::string& noun);

// Makes the entries of `folder` (files created, renamed or removed in it)
// durable. Throws std::filesystem::filesystem_error "sync_folder".
void sync_folder_entries(const std::filesystem::path& folder);

// Whether anything at all (a file, a folder, a dangling link) has this name,
// by a look through the file layer: false only where the system says no
// such entry exists. Throws std::filesystem::filesystem_error "exists"
// (with the system's error) when that cannot be told.
bool path_exists(const std::filesystem::path& path);

}  // namespace sarnik
