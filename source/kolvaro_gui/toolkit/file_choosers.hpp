#pragma once
// The four file choosers. Each reaches the native chooser through one
// replaceable function per kind, so tests can answer them. While a chooser
// runs, open_chooser_count is above 0 and the main window's menu is ignored.
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace sarnik {

enum class Chooser_kind { save_file, open_file, folder, open_files };

// What the native chooser is asked.
struct Chooser_request {
  Chooser_kind kind = Chooser_kind::open_file;
  std::string title;
  std::string filter;        // "description\tpattern"; empty: none
  std::string preset_file;   // save chooser only
  std::filesystem::path start_folder;  // empty: none; FLTK's chooser starts in $HOME
  bool new_folder_option = false;
};

// What it answers. Names are the chooser's bytes, meant to be UTF-8.
struct Chooser_reply {
  enum class Outcome { chosen, cancelled, failed };
  Outcome outcome = Outcome::cancelled;
  std::vector<std::string> names;
  std::string error_text;
};

using Native_chooser = std::function<Chooser_reply(const Chooser_request&)>;

// Replaces the native chooser of one kind; an empty function restores FLTK's
// Fl_Native_File_Chooser (whose own chooser, where no desktop chooser is
// found, speaks Danish, use_danish_fltk_texts, is laid out for the
// program's text size, fit_fltk_chooser_window, and keeps its file-name
// field within what it can hold, Fltk_chooser_file_name_limit).
void set_native_chooser(Chooser_kind kind, Native_chooser chooser);

// Number of chooser functions running now; 0 when none.
extern int open_chooser_count;

// The data folder, which holds the books: a file chosen to save to, or a
// folder chosen to write into, that lies in it (lies_in_data_folder) is
// refused with data_folder_refusal_text under the title "Vælg en anden
// mappe", and the chooser is shown again. The main window sets it; empty (as
// at start): nothing is refused.
void set_data_folder_closed_to_output(std::filesystem::path data_folder);

// A path to save to, empty when the user cancelled or declined to overwrite.
// A chosen name without any extension gets `default_extension` (".pdf")
// appended; a name in the data folder is refused and asked again; an
// existing file is confirmed by a question first (the file is not removed).
// A chooser failure throws std::runtime_error "Fejl ved valg af fil: " and
// the chooser's text. A start folder that is no folder, or cannot be looked
// at, is passed over, as in every chooser here.
std::filesystem::path choose_file_to_save(const std::string& title, const std::string& filter,
                                          const std::string& suggested_name,
                                          const std::string& default_extension,
                                          const std::filesystem::path& start_folder);

// The chosen file; empty when cancelled or the chooser failed. A start folder
// that is no folder, or cannot be looked at, is passed over.
std::filesystem::path choose_file_to_open(const std::string& title, const std::string& filter,
                                          const std::filesystem::path& start_folder);

// The chosen folder to write into; empty when cancelled or the chooser
// failed. A folder in the data folder is refused and asked again.
std::filesystem::path choose_folder(const std::string& title, const std::filesystem::path& start_folder);

// The chosen files in the chooser's order; empty when cancelled or failed.
std::vector<std::filesystem::path> choose_files_to_open(const std::string& title, const std::string& filter,
                                                        const std::filesystem::path& start_folder);

}  // namespace sarnik
