/*
 * Builds the main window, fills its client area with one view at a time and keeps the menu in step
 * with the view and the open book. A menu item points at its command's slot in commands_; choosing
 * it runs the callable there, and a view command ends in show_view. That function leaves the
 * current view, saving it first, then builds the next one through its connection and adapts menu
 * and title. Going to the book list also drops the open book, handing a changed one to the
 * uploader. The panel pointer and the save and print callables belong to the shown view, so they
 * are reset whenever the client area is emptied.
 */
#include "kolvaro_gui/main_window/main_window.hpp"

#include <FL/Fl.H>
#include <FL/fl_draw.H>

#include <algorithm>
#include <fstream>
#include <source_location>
#include <sstream>
#include <stdexcept>

#include "foundation/contract.hpp"
#include "foundation/internal_error.hpp"
#include "foundation/logging.hpp"
#include "foundation/os_error.hpp"
#include "foundation/regular_file.hpp"
#include "kolvaro_engine/layout_file.hpp"
#include "kolvaro_engine/lock_failure_text.hpp"
#include "kolvaro_engine/standard_charts.hpp"
#include "kolvaro_gui/daybook/daybook_panel.hpp"
#include "kolvaro_gui/toolkit/choice_dialogue.hpp"
#include "kolvaro_gui/toolkit/file_choosers.hpp"
#include "kolvaro_gui/toolkit/hourglass_cursor.hpp"
#include "kolvaro_gui/toolkit/look_and_feel.hpp"
#include "kolvaro_gui/toolkit/print_dialogue.hpp"
#include "kolvaro_gui/toolkit/program_erst_chart.hpp"
#include "kolvaro_gui/toolkit/widget_creation.hpp"

namespace sarnik {
namespace {

// The trace record most operations begin with: the operation, where it is
// written, and a word about it.
void trace_position(std::string_view operation, std::string_view detail = {},
                    std::source_location where = std::source_location::current()) {
  // The default argument is evaluated where the call stands, so the file and line logged are the
  // caller's and not those of this function.
  logging::log_trace() << "sarnik::Kolvaro_main_window::" << operation << ", file " << where.file_name()
                       << ", line " << static_cast<long long>(where.line()) << ' ' << detail;
}

// The one array of menu items, which the menu bar refers to and does not copy.
std::vector<Fl_Menu_Item>& main_menu_items() {
  // Shared by the whole process and refilled by build_window, so a second main window would
  // overwrite the items the first one's menu bar still points to.
  static std::vector<Fl_Menu_Item> items;
  return items;
}

// Ends the program as a failed contract check does, with the stream's text as
// the place.
[[noreturn]] void report_check_failure(std::ostream& message, std::string_view error_text) {
  contract_violation(string_of(message), error_text);
}

}  // namespace

Kolvaro_main_window::Kolvaro_main_window(const Kolvaro_installation_files& installation_files,
                                         Kolvaro_user_files& user_files, const General_settings& general_settings,
                                         Temporary_settings& temporary_settings, Uploader& uploader, int argc,
                                         char** argv, const std::string& start_up_text)
    : Window(look_and_feel.main_window_width_, look_and_feel.main_window_height_, "Kolvaro"),
      installation_files_(installation_files),
      general_settings_(general_settings),
      temporary_settings_(temporary_settings),
      user_files_(user_files),
      uploader_(uploader) {
  // Gives each view entry its command here; entries that show no view are left empty for
  // connect_command. The entry's view type is copied into the default callable, so that one needs
  // no lookup when it runs.
  for (const Main_menu_entry& entry : main_menu_entries()) {
    if (entry.shows == Showing_type::none) continue;
    Callback& command = commands_[static_cast<std::size_t>(entry.command)];
    switch (entry.command) {
      case Menu_command::file_open_handler: command = [this] { file_open_handler(); }; break;
      case Menu_command::show_journal: command = [this] { show_journal(Transaction_or_invoice_number{}); }; break;
      case Menu_command::show_all_vouchers: command = [this] { show_all_vouchers(); }; break;
      default: command = [this, kind = entry.shows] { show_again(kind); }; break;
    }
  }
  connect_screens();
  connect_backup_commands();
  build_window();
  check_standard_charts();
  pdf_output_folder = user_files_.get_folder_setting("pdf_udskrift").string();
  // Lasts beyond this object unless taken back, so the destructor hands over an empty path in its
  // place.
  set_data_folder_closed_to_output(user_files_.get_user_file_dir());
  show_book_select();
  if (argc > 0 && argv != nullptr) {
    // FLTK's show with the command line (the command line was marked read,
    // so it reads no switch) names the window's class after the program, and
    // puts its own base colours back: ours are handed over again.
    Fl_Window::show(argc, argv);
    hand_base_colours_to_fltk(look_and_feel);
    redraw();
  } else {
    Fl_Window::show();
  }
  // The messages wait until the window has been shown, and the remote backup starts after them.
  if (!start_up_text.empty()) show_information_message("Kolvaro", start_up_text, 10.0);
  show_index_messages();
  start_remote_backup();
}

Kolvaro_main_window::~Kolvaro_main_window() {
  // A view may store its state in the window's records as it goes: it goes
  // while they still exist.
  if (client_area_ != nullptr) client_area_->clear();
  // Removed by the exit path; also here for a window that never hid.
  Fl::remove_timeout(upload_problem_timer_callback, this);
  set_data_folder_closed_to_output({});
}

void Kolvaro_main_window::check_standard_charts() const {
  // Comes before the loop because each account is checked against program_erst_chart. An exception
  // from here is outside the try block and leaves the constructor.
  load_program_erst_chart(installation_files_.get_erst_chart_file());
  const Standard_charts charts(installation_files_);
  for (std::size_t i = 0; i < charts.names().size(); ++i) {
    try {
      Regular_ifstream file(charts.get_path(i));
      if (!file) throw std::runtime_error("filen kunne ikke åbnes");
      const Layout layout = read_layout(file);
      for (const auto& [number, account] : layout) check_erst_mapping(program_erst_chart, number, account.type, account.erst_number());
    } catch (const std::exception& e) {
      // The first chart that cannot be opened, read or matched ends the program, with the chart's
      // name as the place and the exception's text as the error.
      std::ostringstream place;
      place << "konsistenscheck af standardkontoplan '" << charts.names()[i] << "'";
      report_check_failure(place, e.what());
    }
  }
}

void Kolvaro_main_window::show_index_messages() {
  std::string text;
  // Joins the messages into one box: "a" and "b" give "a\nb", with no line break before the first.
  // No messages, no box.
  for (const std::string& message : user_files_.take_index_messages())
    text += (text.empty() ? "" : "\n") + message;
  if (!text.empty()) show_error_message("Kolvaro", text, 0);
}

// ---- Connections

void Kolvaro_main_window::connect_view(Showing_type kind, View_connection view) {
  PRECONDITION(kind != Showing_type::none);
  views_[static_cast<std::size_t>(kind)] = std::move(view);
}

bool Kolvaro_main_window::view_connected(Showing_type kind) const {
  const auto index = static_cast<int>(kind);
  // Index 0 counts as no view, and a connection whose build function is empty counts as not
  // connected.
  return index > 0 && index < showing_type_count && static_cast<bool>(views_[static_cast<std::size_t>(index)].build);
}

void Kolvaro_main_window::connect_command(Menu_command command, Callback run) {
  // View entries got their command in the constructor; setting one here would replace the switch
  // to its view.
  PRECONDITION(menu_entry(command).shows == Showing_type::none);
  // The callable changes inside its slot, whose address the menu items hold, so a command
  // connected after the menu was built still runs. Its item becomes active at the next
  // conditionally_activate_menu_items.
  commands_[static_cast<std::size_t>(command)] = std::move(run);
}

bool Kolvaro_main_window::command_available(Menu_command command) const {
  const Main_menu_entry& entry = menu_entry(command);
  // A view entry's slot is filled from the start and so proves nothing; what counts is whether the
  // view can be built.
  if (entry.shows != Showing_type::none) return view_connected(entry.shows);
  return static_cast<bool>(commands_[static_cast<std::size_t>(command)]);
}

const Callback& Kolvaro_main_window::command_callable(Menu_command command) const {
  return commands_[static_cast<std::size_t>(command)];
}

// ---- The menu bar and the client area

void Kolvaro_main_window::build_window() {
  trace_position("build_window");
  // Deletes the child widgets, so every pointer and callable that refers to them is reset below.
  // The save function is dropped without being called: a caller with a view on the screen has to
  // leave it first, or its unsaved content goes.
  clear();
  menu_bar_ = nullptr;
  client_area_ = nullptr;
  shown_panel_ = nullptr;
  save_shown_view_ = {};
  lost_without_save_.clear();
  print_current_view_ = {};
  begin();
  // No larger than the screen takes, at any text size; where the usual
  // height would leave the daybook fewer than ten lines (a large text, a
  // small screen), as tall as the screen's work area.
  const Work_area room = window_room();
  const int width = std::min(look_and_feel.main_window_width_, room.w);
  const int ten_lines = look_and_feel.menu_bar_height_ + Daybook_panel::height_for_lines(10, width);
  // With a usual height of 700, a need of 760 for ten lines and 800 available, the window becomes
  // 800 high. With a need of 650 and only 600 available, the usual 700 is chosen and then cut to
  // 600 below.
  const int height = look_and_feel.main_window_height_ >= ten_lines ? look_and_feel.main_window_height_ : room.h;
  size(width, std::min(height, room.h));

  std::vector<Fl_Menu_Item>& items = main_menu_items();
  // Possible only now that clear() has deleted the old menu bar, which pointed into this array.
  items.clear();
  const Fl_Color label_colour = to_fl_color(look_and_feel.foreground_);
  // An empty text makes the item with a null text that ends a menu level in FLTK. Submenu titles
  // get no callback. The text pointer is stored without a copy, so it must outlive the menu, as
  // the table's literals do.
  auto push = [&](std::string_view text, int shortcut, void* data, int flags) {
    Fl_Menu_Item item{};
    item.text = text.empty() ? nullptr : text.data();
    item.shortcut_ = shortcut;
    item.callback_ = text.empty() || (flags & FL_SUBMENU) != 0 ? nullptr : menu_callback;
    item.user_data_ = data;
    item.flags = flags;
    item.labeltype_ = FL_NORMAL_LABEL;
    item.labelcolor_ = label_colour;
    items.push_back(item);
  };
  std::string_view menu;
  std::string_view submenu;
  for (const Main_menu_entry& entry : main_menu_entries()) {
    // When the menu changes, an open submenu is ended first and then the menu itself, since the
    // levels nest. Resetting submenu makes the test below open the first submenu of the new menu
    // afresh.
    if (entry.menu != menu) {
      if (!submenu.empty()) push({}, 0, nullptr, 0);
      if (!menu.empty()) push({}, 0, nullptr, 0);
      push(entry.menu, 0, nullptr, FL_SUBMENU);
      menu = entry.menu;
      submenu = {};
    }
    // Going from "Opret s&ikkerhedskopi" to "In&dlæs fra sikkerhedskopi" adds one end item and one
    // new title; going on to "&Luk", which has no submenu, adds the end item alone.
    if (entry.submenu != submenu) {
      if (!submenu.empty()) push({}, 0, nullptr, 0);
      if (!entry.submenu.empty()) push(entry.submenu, 0, nullptr, FL_SUBMENU);
      submenu = entry.submenu;
    }
    // The slot's address serves twice: menu_callback runs what it holds, and find_menu_index
    // recognises the item by it. commands_ must therefore not move while the menu exists.
    push(entry.label, entry.shortcut, &commands_[static_cast<std::size_t>(entry.command)], 0);
  }
  if (!submenu.empty()) push({}, 0, nullptr, 0);
  push({}, 0, nullptr, 0);  // the last menu
  push({}, 0, nullptr, 0);  // the whole menu
  for (Fl_Menu_Item& item : items) {
    item.labelfont_ = static_cast<Fl_Font>(look_and_feel.font_);
    item.labelsize_ = static_cast<Fl_Fontsize>(look_and_feel.label_size_);
  }

  menu_bar_ = add_widget<Fl_Menu_Bar>(0, 0, w(), look_and_feel.menu_bar_height_);
  menu_bar_->textfont(look_and_feel.font_);
  menu_bar_->textsize(look_and_feel.label_size_);
  menu_bar_->box(FL_FLAT_BOX);
  // Handed over only when the array is complete, as push_back may move the items and leave an
  // earlier pointer dangling.
  menu_bar_->menu(items.data());
  logging::log_trace() << "main menu textsize: " << static_cast<int>(menu_bar_->textsize());

  client_area_ = add_widget<Tab_corrected_group>(0, look_and_feel.menu_bar_height_, w(),
                                                 h() - look_and_feel.menu_bar_height_);
  client_area_->end();
  // Extra height goes to the client area, and the menu bar keeps its own.
  resizable(client_area_);
  end();
  // Smaller, the menu bar would hide menus and the daybook its buttons.
  int menus_width = Fl::box_dw(menu_bar_->box());
  // next() steps over a submenu's content, so only the titles in the bar are measured.
  for (const Fl_Menu_Item* m = menu_bar_->menu(); m != nullptr && m->text != nullptr; m = m->next())
    menus_width += m->measure(nullptr, menu_bar_) + 16;  // FLTK's menu bar gives each title 16 pixels more
  const auto [daybook_w, daybook_h] = Daybook_panel::minimum_size();
  // Capped by the room on the screen, so the minimum cannot ask for more than fits.
  const int least_w = std::min(std::max(menus_width, daybook_w), room.w);
  const int least_h = std::min(look_and_feel.menu_bar_height_ + daybook_h, room.h);
  size_range(least_w, least_h);
  if (w() < least_w || h() < least_h) size(std::max(w(), least_w), std::max(h(), least_h));
  if (shown()) {
    // Rebuilt at another text size, the window stays on the screen.
    const Work_area screen = screen_work_area();
    // On a screen from 0 to 1920, a window 1000 wide at x = 1200 moves to 920. One wider than the
    // screen would get a negative x from the inner minimum; the outer maximum puts it at the
    // screen's left edge, and likewise at the top.
    position(std::max(std::min(x(), screen.x + screen.w - w()), screen.x),
             std::max(std::min(y(), screen.y + screen.h - h()), screen.y));
  }
}

void Kolvaro_main_window::menu_callback(Fl_Widget*, void* data) {
  // While open_chooser_count is above zero a menu choice is dropped, not kept for later.
  if (open_chooser_count > 0 || data == nullptr) return;
  const Callback& command = *static_cast<const Callback*>(data);
  if (command) command();
}

int Kolvaro_main_window::find_menu_index(Menu_command command) const {
  const void* data = &commands_[static_cast<std::size_t>(command)];
  const Fl_Menu_Item* items = menu_bar_ != nullptr ? menu_bar_->menu() : nullptr;
  const int count = menu_bar_ != nullptr ? menu_bar_->size() : 0;
  // End items and submenu titles carry null data and cannot match. A command without an item ends
  // the program, so an index returned is usable as it stands.
  for (int i = 0; i < count; ++i)
    if (items[i].user_data_ == data) return i;
  fatal_internal_error("find_menu_index");
}

void Kolvaro_main_window::set_menu_item_active(Menu_command command, bool active) {
  // The cast is allowed because the menu bar points at the array of main_menu_items, which is not
  // const. The menu bar must have been built.
  Fl_Menu_Item& item = const_cast<Fl_Menu_Item&>(menu_bar_->menu()[find_menu_index(command)]);
  if (active)
    item.activate();
  else
    item.deactivate();
}

// ---- Menu state and title

void Kolvaro_main_window::deactivate_all_menu_items() {
  trace_position("deactivate_all_menu_items");
  for (const Main_menu_entry& entry : main_menu_entries())
    if (entry.rule != Menu_rule::never_inactive) set_menu_item_active(entry.command, false);
  trace_position("deactivate_all_menu_items", " done");
}

void Kolvaro_main_window::conditionally_activate_menu_items() {
  trace_position("conditionally_activate_menu_items");
  // The loop that follows covers the never_inactive entries too, so even one of those is switched
  // off while its command is unconnected.
  deactivate_all_menu_items();
  // An entry whose view or command is not connected yet stays inactive.
  for (const Main_menu_entry& entry : main_menu_entries())
    set_menu_item_active(entry.command, command_available(entry.command) && rule_allows(entry.rule, book_));
  trace_position("conditionally_activate_menu_items", "done");
}

void Kolvaro_main_window::adapt_menu(Showing_type kind) {
  trace_position("adapt_menu", "now showing " + std::string(log_name(kind)));
  // Must come before the shown view's own entry is switched off, or it would switch that entry on
  // again.
  conditionally_activate_menu_items();
  if (kind == Showing_type::none || static_cast<int>(kind) >= showing_type_count) {
    logging::log_error() << "Adapt menu: unexpected now_showing_type";
  } else {
    for (const Main_menu_entry& entry : main_menu_entries())
      if (entry.shows == kind) set_menu_item_active(entry.command, false);
    const std::string title = view_title(kind, book_.get_name());
    // The title is a local string, so the window needs its own copy. With an empty title the label
    // stays as it was.
    if (!title.empty()) copy_label(title.c_str());
  }
  trace_position("adapt_menu", "done");
}

// ---- View switching

bool Kolvaro_main_window::leave_current_view(Leaving leaving) {
  trace_position("leave_current_view", log_name(now_showing_type_));
  // A view without a save function is left at once. Otherwise the save runs while the panel still
  // exists, and a false return leaves the view and all state about it untouched.
  if (save_shown_view_) {
    try {
      save_shown_view_();
      logging::log_debug() << log_name(now_showing_type_) << " saved";
    } catch (const std::exception& e) {
      logging::log_error() << "saving " << log_name(now_showing_type_) << " failed: " << e.what();
      // Nothing is lost: the view stays with what it holds.
      if (leaving == Leaving::for_another) {
        show_exception_message("Kolvaro", e);
        return false;
      }
      // At close a save that keeps failing (a stick the system remounted
      // read-only) would hold the program for good, and with it the backup
      // at exit of the other books: the user may stay and mend it, or close
      // knowing what is lost. Enter, Esc and the close box stay.
      if (!ask_before_discarding(failure_text_for_user(e) + "\n\nLukker du uden at gemme, mister du " +
                                     lost_without_save_ +
                                     ".\n\nBliver du, forbliver vinduet åbent, og intet går tabt. Kolvaro prøver at "
                                     "gemme igen, når du lukker igen.",
                                 "Bliv i Kolvaro (Esc)", "&Luk uden at gemme", "Kolvaro kan ikke gemme"))
        return false;
      logging::log_error() << log_name(now_showing_type_) << " left without saving: the program closes";
    }
  }
  // Must be noted before the widgets go, since removing them sets the shown type to none.
  previous_showing_type_ = now_showing_type_;
  remove_client_area_widgets();
  fl_cursor(FL_CURSOR_DEFAULT);
  redraw();
  return true;
}

void Kolvaro_main_window::remove_client_area_widgets() {
  trace_position("remove_client_area_widgets");
  if (client_area_ != nullptr) {
    client_area_->clear();
    client_area_->redraw();
  }
  // The panel has just been deleted: this pointer and the print callable that captured it would
  // dangle, and the save function must not run for a view that is gone.
  shown_panel_ = nullptr;
  save_shown_view_ = {};
  lost_without_save_.clear();
  print_current_view_ = {};
  copy_label("Kolvaro");
  now_showing_type_ = Showing_type::none;
}

void Kolvaro_main_window::now_showing(Showing_type kind) {
  trace_position("now_showing", log_name(kind));
  now_showing_type_ = kind;
  adapt_menu(kind);
}

void Kolvaro_main_window::show_view(Showing_type kind) {
  trace_position("show_view", log_name(kind));
  if (kind == Showing_type::metadata && !book_.is_valid()) {
    logging::log_error() << "show_metadata: book not valid!";
    return;
  }
  const View_connection& view = views_[static_cast<std::size_t>(kind)];
  // Tested before the current view is left, so asking for an unconnected view changes nothing on
  // the screen.
  if (!view.build) {
    logging::log_info() << "the " << log_name(kind) << " view is not available yet";
    return;
  }
  if (kind != Showing_type::book_select) check_precondition(book_.is_valid(), "show_view", "book.is_valid()");
  if (!leave_current_view()) return;
  if (kind == Showing_type::book_select) {
    // Follows the save in leave_current_view, so changes made by that save are seen when the book
    // is tested for changes.
    drop_current_book();
    book_names_ = read_book_names();
  }
  // Notes FLTK's current group before it is changed and puts it back on every way out, exceptions
  // included; otherwise widgets made later would land in the client area.
  struct Current_group_restorer {
    Fl_Group* saved = Fl_Group::current();
    ~Current_group_restorer() { Fl_Group::current(saved); }
  } restorer;
  Fl_Group::current(client_area_);
  Built_view built;
  try {
    built = view.build();
  } catch (...) {
    // What the view made before it failed goes with it: the client area
    // stays empty and nothing is printed.
    remove_client_area_widgets();
    // The view that was left is still the previous one, so Esc can bring it back.
    throw;
  }
  PRECONDITION(built.panel != nullptr);
  built.panel->end();
  // The panel is fitted to the client area here, whatever size it was built with.
  built.panel->resize(client_area_->x(), client_area_->y(), client_area_->w(), client_area_->h());
  shown_panel_ = built.panel;
  save_shown_view_ = std::move(built.save);
  lost_without_save_ = std::move(built.lost_without_save);
  client_area_->resizable(built.panel);
  client_area_->end();
  if (view.take_focus) built.panel->take_focus();
  // The captured pointer holds until remove_client_area_widgets, which clears this callable
  // together with the panel.
  print_current_view_ = [panel = built.panel] { panel->print(); };
  now_showing(kind);
}

void Kolvaro_main_window::show_previous() {
  trace_position("show_previous");
  if (previous_showing_type_ == Showing_type::none) return;
  const Showing_type kind = previous_showing_type_;
  // Cleared before the switch, because leaving the current view notes that one as the new
  // previous. With the journal before the account sheet, Esc shows the journal and a second Esc
  // the account sheet.
  previous_showing_type_ = Showing_type::none;
  show_again(kind);
}

void Kolvaro_main_window::show_again(Showing_type kind) {
  switch (kind) {
    case Showing_type::book_select: show_book_select(); return;
    case Showing_type::metadata: show_metadata(); return;
    case Showing_type::daybook: show_daybook(); return;
    case Showing_type::layout: show_layout(); return;
    case Showing_type::journal: show_journal(Transaction_or_invoice_number{}); return;
    case Showing_type::account: show_account(); return;
    case Showing_type::vat_codes: show_vat_codes(); return;
    case Showing_type::balance: show_balance(); return;
    case Showing_type::transaction_numbers: show_transaction_numbers(); return;
    case Showing_type::vouchers: show_all_vouchers(); return;
    case Showing_type::customers: show_customers(); return;
    case Showing_type::customer_account_sheet: show_customer_account_sheet(); return;
    case Showing_type::products: show_products(); return;
    case Showing_type::invoices: show_invoices(); return;
    case Showing_type::journaled_daybook_entries: show_journaled_daybook_entries(); return;
    case Showing_type::none: break;
  }
  // Reached for none or a value outside the enumeration, as every other case returns; with no view
  // to show, the program ends.
  fatal_internal_error("Kolvaro_main_window::show_previous(): " + std::string(log_name(kind)));
}

int Kolvaro_main_window::handle(int event) {
  // Character 27 is Esc. Other events go on to the base class unchanged.
  const bool escape = (event == FL_KEYBOARD || event == FL_SHORTCUT) && Fl::event_text() != nullptr &&
                      Fl::event_text()[0] == 27;
  if (!escape) return Window::handle(event);
  // A shortcut goes to the widgets first; a key press has been offered to the
  // focus widget already.
  if (event == FL_SHORTCUT && Window::handle(event) != 0) return 1;
  // Going back to the book list would drop the open book, so Esc does not do it. The event still
  // counts as handled, since FLTK answers an unhandled Esc by running the window's close callback.
  if (previous_showing_type_ != Showing_type::book_select) show_previous();
  return 1;
}

std::string Kolvaro_main_window::told_failure(const std::exception& e) {
  // Remembered so that read_book_names does not show the same reason a second time.
  told_failure_ = failure_text_for_user(e);
  return told_failure_;
}

std::vector<std::string> Kolvaro_main_window::read_book_names() {
  std::string reason;
  try {
    // When the read throws, the assignment does not take place and the last good list remains for
    // the fallback. After a success the remembered failure is cleared, so the same reason is shown
    // if it comes back later.
    read_names_ = user_files_.get_book_names();
    told_failure_.clear();
    return read_names_;
  } catch (const std::exception& e) {
    reason = failure_text_for_user(e);
  }
  logging::log_error() << "the book list could not be read again: " << reason;
  // A command that failed on the index has told why already.
  if (reason != told_failure_)
    show_error_message("Fejl ved læsning af regnskabsoversigten",
                       "Listen over regnskaber kunne ikke læses på ny:\n" + reason +
                           "\n\nListen viser regnskaberne, som de var, da den sidst blev læst.",
                       0);
  // A repeated failure with the same text is then only logged, while a different text gets a new
  // message.
  told_failure_ = reason;
  return read_names_;
}

void Kolvaro_main_window::drop_current_book() {
  trace_position("drop_current_book");
  if (book_.is_valid()) {
    if (book_.has_changed()) {
      // Must happen before book_ is replaced below, which discards the open book. The set keeps
      // each name once, however often that book is opened and changed.
      hand_to_uploader(book_);
      changed_books_.insert(book_.get_name());
      logging::log_debug() << "drop_current_book, added: " << book_.get_name();
    } else {
      logging::log_debug() << "drop_current_book, did NOT add " << book_.get_name();
    }
  }
  book_ = Book();
  view_states_ = View_states{};
  // leave_current_view has just noted a view of the book now dropped; without this, Esc in the
  // book list would try to show it with no book open.
  previous_showing_type_ = Showing_type::none;
}

}  // namespace sarnik
