#pragma once
// Files and folders the user chooses for the program to write to. The data
// folder holds the books: nothing chosen may lie inside it, or a book's file
// could be replaced behind the book's lock and without its checksum file.
#include <filesystem>
#include <string>

namespace sarnik {

// Whether `target` (a file or a folder to write to, existing or not) lies in
// the data folder `data_folder`, or in a folder that a link standing in the
// data folder leads to (a book moved to another disk). Both are taken as
// resolved_place gives them (links followed, a target that does not exist
// yet by its folder) and as the folders themselves are (lies_in_any_folder:
// another mount of the data folder is the data folder too). An empty data
// folder holds nothing.
bool lies_in_data_folder(const std::filesystem::path& target, const std::filesystem::path& data_folder);

// The refusal of such a target: "Filen \"<target>\"" (or "Mappen" for a
// folder) "\nligger i Kolvaros datamappe \"<data folder>\", som rummer
// regnskaberne.\nIntet må gemmes her, da det kan overskrive et regnskab.\n\n
// Vælg venligst en anden mappe."
std::string data_folder_refusal_text(const std::filesystem::path& target, const std::filesystem::path& data_folder,
                                     bool is_folder);

}  // namespace sarnik
