#pragma once
// Copying a folder tree that came from outside (an unpacked backup) into the
// user's data: only plain files and folders are copied, links are never
// followed, and every file is written through the file layer and made durable
// before the copy reports success.
#include <filesystem>

namespace sarnik {

// Copies everything inside `from` into the existing, empty folder `to`:
// folders are made, files copied byte for byte and synchronised, every folder
// made durable. Throws std::runtime_error
// "Sikkerhedskopien indeholder en henvisning eller en speciel fil: \"<path>\""
// for a link or anything else that is neither a file nor a folder (whatever
// was copied before stays; the caller removes `to`),
// "Kunne ikke læse filen \"<path>\"", "Kunne ikke kopiere filen \"<path>\""
// and "Kunne ikke kopiere mappen \"<path>\"" (with the reason after ": "),
// and the filesystem errors of the listing and "create_directory".
void copy_folder_contents(const std::filesystem::path& from, const std::filesystem::path& to);

// Checks that the tree below `folder` holds only plain files and folders:
// throws the error copy_folder_contents gives for the first link or special
// file, and the listing's filesystem errors. Reads no file data.
void check_plain_tree(const std::filesystem::path& folder);

}  // namespace sarnik
