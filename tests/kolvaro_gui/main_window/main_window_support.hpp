#pragma once
// What the main-window tests share: a window over a scratch data folder and
// the program's own installation, stand-in views and commands for the
// screens that are not built yet, and the menu read back as paths.
#include "kolvaro_gui/gui_test_kit.hpp"

#include <FL/Fl_Menu_Item.H>

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "foundation/sentinel.hpp"
#include "kolvaro_engine/book_fixture.hpp"
#include "kolvaro_engine/metadata.hpp"
#include "kolvaro_engine/stored_book_fixture.hpp"
#include "kolvaro_gui/main_window/main_window.hpp"
#include "kolvaro_gui/toolkit/widget_creation.hpp"
#include "remote_backup/uploader.hpp"

namespace sarnik::test {

// The installation as the repository keeps it (the build copies it beside
// the program).
inline std::filesystem::path installation_program() { return KOLVARO_SOURCE_DIR "/installation/kolvaro"; }

// A view of a kind that is not built yet: an empty panel that knows its kind.
class Stand_in_view : public Panel {
 public:
  explicit Stand_in_view(Showing_type kind) : kind(kind) {}
  Showing_type kind;
};

inline Kolvaro_main_window::View_connection stand_in_view(Showing_type kind, Callback save = {}) {
  return {[kind, save] { return Kolvaro_main_window::Built_view{add_widget<Stand_in_view>(kind), save}; }, false};
}

// Every view of a book connected to a stand-in.
inline void connect_stand_in_views(Kolvaro_main_window& window) {
  for (int k = static_cast<int>(Showing_type::metadata); k < showing_type_count; ++k)
    window.connect_view(static_cast<Showing_type>(k), stand_in_view(static_cast<Showing_type>(k)));
}

// Every command that shows no view connected to one that records its label.
inline void connect_stand_in_commands(Kolvaro_main_window& window, std::vector<std::string>& ran) {
  for (const Main_menu_entry& entry : main_menu_entries())
    if (entry.shows == Showing_type::none)
      window.connect_command(entry.command, [&ran, label = std::string(entry.label)] { ran.push_back(label); });
}

// Sets the stored book's "Senest sikkerhedskopieret" and "Senest opdateret"
// on disk (an empty text removes the key); the other keys stay.
inline void set_backup_and_update_times(Stored_books& data, const std::string& name, const std::string& backup,
                                        const std::string& update) {
  const std::filesystem::path path = metadata_file_path(data.files.get_book_folder(name));
  Metadata metadata = Metadata::read(path);
  for (const auto& [key, value] : {std::pair{last_backup_label, backup}, std::pair{last_update_label, update}}) {
    if (value.empty())
      metadata.metadata_map.erase(std::string(key));
    else
      metadata.set(key, value);
  }
  write_metadata_file(metadata, path);
}

// Marks a stored book as backed up at its last change, so opening it gives
// no advice to back it up.
inline void mark_backed_up(Stored_books& data, const std::string& name) {
  const Metadata metadata = Metadata::read(metadata_file_path(data.files.get_book_folder(name)));
  const std::string updated = metadata.value(last_update_label);
  set_backup_and_update_times(data, name, updated, updated);
}

// A new stored book, marked as backed up.
inline void create_backed_up_book(Stored_books& data, const std::string& name, const Layout& chart = Layout{},
                                  const std::vector<Daybook_entry>& daybook = {}) {
  data.create(name, chart, daybook);
  mark_backed_up(data, name);
}

// A book held in memory in one of the states the menu follows.
struct Book_state {
  bool debtors = false;
  bool closed = false;
  bool read_only = false;
  bool post_close_entries = false;
};

inline Book book_in_state(const Book_state& state) {
  Book book;
  fill_test_book(book, state.debtors);
  Book_test_access::set_states(book, state.closed, state.read_only);
  if (state.post_close_entries) Book_test_access::post_close_entries(book).push_back(daybook_line("1", "Efterpost"));
  return book;
}

// One menu item read back: its path ("&Filer/Opret s&ikkerhedskopi/S&ystem"),
// its shortcut, whether it is active, and its user data.
struct Menu_item_seen {
  std::string path;
  int shortcut = 0;
  bool active = false;
  const void* user_data = nullptr;
  int index = 0;  // in the menu bar's array
};

// The items that run something, in menu order.
inline std::vector<Menu_item_seen> menu_items(const Kolvaro_main_window& window) {
  std::vector<Menu_item_seen> seen;
  std::vector<std::string> path;
  const Fl_Menu_Item* items = window.menu_bar()->menu();
  const int count = window.menu_bar()->size();
  for (int i = 0; i < count; ++i) {
    const Fl_Menu_Item& item = items[i];
    if (item.label() == nullptr) {
      if (!path.empty()) path.pop_back();
      continue;
    }
    if (item.submenu() != 0) {
      path.push_back(item.label());
      continue;
    }
    std::string full;
    for (const auto& p : path) full += p + "/";
    seen.push_back({full + item.label(), item.shortcut(), item.active() != 0, item.user_data(), i});
  }
  return seen;
}

// The menu items that debtor accounting switches on.
inline const std::set<std::string> debtor_items = {"&Vis/Fa&kturaer/Kreditnotaer",
                                                   "&Debitormodul/&Varer",
                                                   "&Debitormodul/&Kunder",
                                                   "&Debitormodul/K&undekonto",
                                                   "&Debitormodul/&Ny faktura/kreditnota",
                                                   "&Debitormodul/&Bogfør eksisterende faktura/kreditnota",
                                                   "&Debitormodul/&Redigér faste fakturadata"};

inline std::set<std::string> active_items(const Kolvaro_main_window& window) {
  std::set<std::string> active;
  for (const auto& item : menu_items(window))
    if (item.active) active.insert(item.path);
  return active;
}

// Picks an active menu item as the menu bar does when the user chooses it.
inline void pick_menu_item(Kolvaro_main_window& window, const std::string& path) {
  for (const auto& item : menu_items(window)) {
    if (item.path != path) continue;
    ASSERT_TRUE(item.active) << path << " is inactive";
    window.menu_bar()->picked(window.menu_bar()->menu() + item.index);
    return;
  }
  ADD_FAILURE() << "no menu item " << path;
}

// Chooses a text size in "Større/mindre tekst" as the user does ("&almindelig",
// "&endnu større") and waits for the window to be built anew at it.
inline void choose_text_size(Kolvaro_main_window& w, const char* choice) {
  const Panel* before = w.shown_panel();
  gui_test::Modal_driver driver;
  driver.dialogue("Kolvaro - Større/mindre tekst").press(choice).press("&Gem");
  pick_menu_item(w, "&Indstillinger/Større/mindre &tekst");
  EXPECT_TRUE(driver.finished());
  gui_test::pump_until([&] { return w.shown_panel() != before && w.shown_panel() != nullptr; }, 5.0,
                       "the view built at the new text size");
}

// Takes the upload authority of the data folder, so that an upload thread
// of this process waits for it and sends nothing.
inline std::unique_ptr<Sentinel> hold_upload_authority(const Kolvaro_user_files& files) {
  std::filesystem::create_directories(files.get_upload_folder());
  return Sentinel::lock(files.get_upload_folder() / "owner", 1);
}

// A window over a scratch data folder and the program's own installation,
// with an uploader that starts but sends nothing (its thread never gets the
// upload authority).
class Main_window_fixture : public gui_test::Gui_test {
 protected:
  void TearDown() override {
    window.reset();
    gui_test::Gui_test::TearDown();
  }
  Kolvaro_main_window& make_window(const std::string& start_up_text = {}) {
    window = std::make_unique<Kolvaro_main_window>(installation, data.files, data.general, data.temporary, uploader,
                                                   0, nullptr, start_up_text);
    gui_test::pump_until([&] { return window->shown() && window->visible(); });
    return *window;
  }
  Stand_in_view* shown_stand_in() const { return dynamic_cast<Stand_in_view*>(window->shown_panel()); }

  Stored_books data;
  Kolvaro_installation_files installation{installation_program(), data.folder.path(), "Kolvaro\n", "v1.0.22"};
  Uploader_parameters uploader_parameters;
  std::unique_ptr<Sentinel> upload_authority = hold_upload_authority(data.files);
  Uploader uploader{data.files, uploader_parameters, data.general};
  std::unique_ptr<Kolvaro_main_window> window;
};

}  // namespace sarnik::test
