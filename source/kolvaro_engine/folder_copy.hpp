#pragma once
// Putting a folder tree that came from outside (an unpacked backup) into the
// user's data: only plain files and folders are taken, links are never
// followed. A tree is moved in one rename when it lies on the same file system
// and copied otherwise; either way the caller makes the result durable with
// sync_trees before anything refers to it.
#include <filesystem>
#include <future>
#include <vector>

namespace sarnik {

// Copies everything inside `from` into the existing, empty folder `to`:
// folders are made and files copied byte for byte through the file layer.
// Nothing is synchronised. Throws std::runtime_error
// "Sikkerhedskopien indeholder en henvisning eller en speciel fil: \"<path>\""
// for a link or anything else that is neither a file nor a folder (whatever
// was copied before stays; the caller removes `to`),
// "Kunne ikke læse filen \"<path>\"" and "Kunne ikke kopiere filen \"<path>\""
// (with the reason after ": "), and the filesystem errors of the listing and
// "create_directory".
void copy_folder_contents(const std::filesystem::path& from, const std::filesystem::path& to);

// Gives the folder `from` the name `to` (which must not exist) with one rename
// through the file layer, or, when the two lie on different file systems,
// makes `to` and copies into it (copy_folder_contents). Returns true when it
// moved, false when it copied (and `from` is then unchanged). Throws the file
// layer's rename errors (std::system_error) and the errors of the copy.
bool move_or_copy_folder(const std::filesystem::path& from, const std::filesystem::path& to);

// Puts everything inside `from` into the existing, empty folder `to`: after
// check_plain_tree(from), each entry of `from` is renamed into `to` through
// the file layer, or, when the two lie on different file systems, everything
// is copied (copy_folder_contents). Returns true when it moved, false when it
// copied (`from` then unchanged). A failure part way leaves the entries moved
// so far in `to`; the caller removes both folders. Throws the errors of
// check_plain_tree, the file layer's rename errors and those of the copy.
bool move_or_copy_folder_contents(const std::filesystem::path& from, const std::filesystem::path& to);

// Checks that the tree below `folder` holds only plain files and folders:
// throws the error copy_folder_contents gives for the first link or special
// file, and the listing's filesystem errors. Reads no file data.
void check_plain_tree(const std::filesystem::path& folder);

// Makes the trees below `folders` durable, one after the other, through the
// file layer (File_system::sync_tree): every file and folder in them, the
// folders themselves and their names in their parents, waiting for these
// files alone and not for what other programs write to the same disk
// meanwhile. Throws std::runtime_error "Fejl ved skrivning af mappen
// \"<folder>\": <reason>".
void sync_trees(const std::vector<std::filesystem::path>& folders);
inline void sync_tree(const std::filesystem::path& folder) { sync_trees({folder}); }

// sync_tree of `folder` on a thread of its own, begun at once, so the disk
// writes while the caller goes on (reading what it just put there); when no
// thread can be had, wait() makes it. wait() waits for it and throws its
// error; an object that ends without a wait waits too and drops the error.
class Background_sync {
 public:
  explicit Background_sync(const std::filesystem::path& folder);
  ~Background_sync();
  Background_sync(const Background_sync&) = delete;
  Background_sync& operator=(const Background_sync&) = delete;
  void wait();

 private:
  std::future<void> done_;
};

// Whether both existing paths lie on one file system (false when either
// cannot be looked at).
bool same_file_system(const std::filesystem::path& a, const std::filesystem::path& b);

}  // namespace sarnik
