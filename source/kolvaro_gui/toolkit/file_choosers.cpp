#include "kolvaro_gui/toolkit/file_choosers.hpp"

#include <FL/Fl.H>
#include <FL/Fl_Native_File_Chooser.H>
#include <FL/Fl_Window.H>

#include <array>
#include <climits>
#include <stdexcept>
#include <system_error>

#include "foundation/environment.hpp"
#include "foundation/logging.hpp"
#include "foundation/utf_convert.hpp"
#include "kolvaro_engine/output_target.hpp"
#include "kolvaro_gui/toolkit/choice_dialogue.hpp"
#include "kolvaro_gui/toolkit/fltk_chooser_layout.hpp"
#include "kolvaro_gui/toolkit/fltk_texts.hpp"
#include "kolvaro_gui/toolkit/look_and_feel.hpp"

namespace fs = std::filesystem;

namespace sarnik {

int open_chooser_count = 0;

namespace {

fs::path& data_folder_closed_to_output() {
  static fs::path folder;
  return folder;
}

// Whether the chosen file or folder may be written; a refusal is shown.
bool may_write_to(const fs::path& chosen, bool is_folder) {
  const fs::path& data_folder = data_folder_closed_to_output();
  if (!lies_in_data_folder(chosen, data_folder)) return true;
  logging::log_warning() << "chosen output \"" << chosen.string() << "\" lies in the data folder: refused";
  show_error_message("Vælg en anden mappe", data_folder_refusal_text(chosen, data_folder, is_folder), 0);
  return false;
}

// FLTK's own chooser (used where no desktop chooser is found) sizes its
// texts by FL_NORMAL_SIZE as it makes its widgets: at the program's text
// size meanwhile, it follows that size as every other window does.
class Chooser_text_size {
 public:
  Chooser_text_size() {
    if (look_and_feel.label_size_ > 0) FL_NORMAL_SIZE = static_cast<Fl_Fontsize>(look_and_feel.label_size_);
  }
  Chooser_text_size(const Chooser_text_size&) = delete;
  Chooser_text_size& operator=(const Chooser_text_size&) = delete;
  ~Chooser_text_size() { FL_NORMAL_SIZE = saved_; }

 private:
  Fl_Fontsize saved_ = FL_NORMAL_SIZE;
};

// FLTK's own chooser is made at one fixed size, which its texts outgrow:
// the chooser window is laid out anew as soon as it shows, and its
// file-name field kept within what the chooser holds. Fl_Native_File_Chooser
// hands out no window, so it is found as the modal window it is, from a check
// that runs as the chooser's loop begins to wait (a desktop chooser shows no
// FLTK window and is left alone). Made before the chooser, so that it
// outlives the chooser's window.
class Chooser_fit {
 public:
  Chooser_fit() { Fl::add_check(fit_when_shown, this); }
  Chooser_fit(const Chooser_fit&) = delete;
  Chooser_fit& operator=(const Chooser_fit&) = delete;
  ~Chooser_fit() { Fl::remove_check(fit_when_shown, this); }

 private:
  static void fit_when_shown(void* data) {
    auto* self = static_cast<Chooser_fit*>(data);
    Fl_Window* window = Fl::modal();
    if (self->fitted_ || window == nullptr || !window->shown() || !is_fltk_chooser_window(*window)) return;
    self->fitted_ = true;
    self->file_name_limit_.apply(*window);
    fit_fltk_chooser_window(*window);
  }

  bool fitted_ = false;
  Fltk_chooser_file_name_limit file_name_limit_;
};

// Without a folder of its own the chooser would start in the folder the
// program was started from (a source checkout, wherever a menu starts it):
// the user's home folder is where a new user looks for a file.
fs::path chooser_start_folder(const fs::path& requested) {
  if (!requested.empty()) return requested;
  const fs::path home = get_environment_variable("HOME");
  std::error_code ec;
  return !home.empty() && fs::is_directory(home, ec) ? home : fs::path{};
}

Chooser_reply run_fltk_chooser(const Chooser_request& request) {
  use_danish_fltk_texts();
  const Chooser_text_size text_size;
  Chooser_fit fit;
  Fl_Native_File_Chooser chooser;
  switch (request.kind) {
    case Chooser_kind::save_file: chooser.type(Fl_Native_File_Chooser::BROWSE_SAVE_FILE); break;
    case Chooser_kind::open_file: chooser.type(Fl_Native_File_Chooser::BROWSE_FILE); break;
    case Chooser_kind::folder: chooser.type(Fl_Native_File_Chooser::BROWSE_DIRECTORY); break;
    case Chooser_kind::open_files: chooser.type(Fl_Native_File_Chooser::BROWSE_MULTI_FILE); break;
  }
  chooser.options(request.new_folder_option ? Fl_Native_File_Chooser::NEW_FOLDER
                                            : Fl_Native_File_Chooser::NO_OPTIONS);
  chooser.title(request.title.c_str());
  if (!request.filter.empty()) chooser.filter(request.filter.c_str());
  const fs::path start_folder = chooser_start_folder(request.start_folder);
  const std::string start = start_folder.string();
  if (!request.preset_file.empty()) {
    // FLTK's own chooser opens in the folder of the proposed name, which for
    // a bare name is the working folder: the name goes into the start folder.
    fs::path preset(request.preset_file);
    if (!preset.has_parent_path() && !start.empty()) preset = start_folder / preset;
    chooser.preset_file(preset.string().c_str());
  }
  if (!start.empty()) chooser.directory(start.c_str());
  Chooser_reply reply;
  switch (chooser.show()) {
    case 0:
      reply.outcome = Chooser_reply::Outcome::chosen;
      for (int i = 0; i < chooser.count(); ++i)
        if (const char* name = chooser.filename(i)) reply.names.emplace_back(name);
      break;
    case 1: reply.outcome = Chooser_reply::Outcome::cancelled; break;
    default:
      reply.outcome = Chooser_reply::Outcome::failed;
      reply.error_text = chooser.errmsg() != nullptr ? chooser.errmsg() : "";
      break;
  }
  return reply;
}

std::array<Native_chooser, 4>& choosers() {
  static std::array<Native_chooser, 4> installed;
  return installed;
}

Chooser_reply ask_native(const Chooser_request& request) {
  const auto& chooser = choosers()[static_cast<std::size_t>(request.kind)];
  return chooser ? chooser(request) : run_fltk_chooser(request);
}

// Counts a running chooser, on every way out too.
class Open_chooser {
 public:
  Open_chooser() { ++open_chooser_count; }
  Open_chooser(const Open_chooser&) = delete;
  Open_chooser& operator=(const Open_chooser&) = delete;
  ~Open_chooser() { --open_chooser_count; }
};

fs::path path_of(const std::string& name) { return fs::path(utf_convert::repair_utf8(name, INT_MAX)); }

// The start folder when it is an existing folder. One that cannot be looked
// at (a remembered folder on a drive that fails now) only starts the chooser
// elsewhere: the user chooses where anything goes.
fs::path existing_start_folder(const fs::path& start) {
  if (start.empty()) return {};
  std::error_code error;
  const bool folder = fs::is_directory(start, error);
  if (error && error != std::errc::no_such_file_or_directory && error != std::errc::not_a_directory)
    logging::log_warning() << "chooser start folder \"" << start.string() << "\" could not be looked at: "
                           << error.message();
  return folder ? start : fs::path{};
}

std::vector<fs::path> choose_existing(Chooser_kind kind, const std::string& title, const std::string& filter,
                                      const fs::path& start_folder) {
  Open_chooser counted;
  Chooser_request request;
  request.kind = kind;
  request.title = title;
  request.filter = filter;
  request.new_folder_option = kind == Chooser_kind::folder;
  request.start_folder = existing_start_folder(start_folder);
  for (;;) {
    const Chooser_reply reply = ask_native(request);
    std::vector<fs::path> chosen;
    if (reply.outcome != Chooser_reply::Outcome::chosen) return chosen;
    for (const auto& name : reply.names) chosen.push_back(path_of(name));
    // A folder is chosen to be written into.
    if (kind != Chooser_kind::folder || chosen.empty() || may_write_to(chosen.front(), true)) return chosen;
  }
}

}  // namespace

void set_native_chooser(Chooser_kind kind, Native_chooser chooser) {
  choosers()[static_cast<std::size_t>(kind)] = std::move(chooser);
}

void set_data_folder_closed_to_output(fs::path data_folder) {
  data_folder_closed_to_output() = std::move(data_folder);
}

fs::path choose_file_to_save(const std::string& title, const std::string& filter,
                             const std::string& suggested_name, const std::string& default_extension,
                             const fs::path& start_folder) {
  Open_chooser counted;
  Chooser_request request;
  request.kind = Chooser_kind::save_file;
  request.title = title;
  request.filter = filter;
  request.preset_file = suggested_name;
  request.new_folder_option = true;
  request.start_folder = existing_start_folder(start_folder);
  for (;;) {
    const Chooser_reply reply = ask_native(request);
    if (reply.outcome == Chooser_reply::Outcome::failed)
      throw std::runtime_error("Fejl ved valg af fil: " + reply.error_text);
    if (reply.outcome != Chooser_reply::Outcome::chosen || reply.names.empty()) return {};
    fs::path chosen = path_of(reply.names.front());
    if (!chosen.has_extension()) chosen += default_extension;
    // Refused before the question whether to replace it: a file of the
    // data folder is never the user's to replace from here.
    if (!may_write_to(chosen, false)) continue;
    if (std::error_code ec; fs::exists(chosen, ec)) {
      const std::string question =
          "Filen \"" + chosen.string() + "\" findes allerede\nSkal den eksisterende fil slettes?";
      if (!ask_before_discarding(question, "Nej, fortryd", "Sle&t")) return {};
    }
    return chosen;
  }
}

fs::path choose_file_to_open(const std::string& title, const std::string& filter,
                             const fs::path& start_folder) {
  auto chosen = choose_existing(Chooser_kind::open_file, title, filter, start_folder);
  return chosen.empty() ? fs::path{} : chosen.front();
}

fs::path choose_folder(const std::string& title, const fs::path& start_folder) {
  auto chosen = choose_existing(Chooser_kind::folder, title, "", start_folder);
  return chosen.empty() ? fs::path{} : chosen.front();
}

std::vector<fs::path> choose_files_to_open(const std::string& title, const std::string& filter,
                                           const fs::path& start_folder) {
  return choose_existing(Chooser_kind::open_files, title, filter, start_folder);
}

}  // namespace sarnik
