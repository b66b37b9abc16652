// The daybook view driven as a user drives it, on books stored in a scratch
// data folder: the book's state messages and the footer, the balance text,
// saving when the view is left, dropped voucher files, checking (F8) and
// posting (F10) with their messages and dialogues, a closed book's lines for
// the next period, failures injected while posting and while saving, and the
// print of posted lines read back from its PDF.
#include "kolvaro_gui/gui_test_kit.hpp"

#include <FL/Fl_Box.H>
#include <FL/Fl_Check_Button.H>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "foundation/fault_injection.hpp"
#include "foundation/file_system.hpp"
#include "kolvaro_engine/book_fixture.hpp"
#include "kolvaro_engine/daybook_entry.hpp"
#include "kolvaro_engine/lineage.hpp"
#include "kolvaro_engine/stored_book_fixture.hpp"
#include "kolvaro_engine/voucher_fixture.hpp"
#include "kolvaro_gui/daybook/daybook_panel.hpp"
#include "kolvaro_gui/main_window/main_window_support.hpp"
#include "kolvaro_gui/printing_test_support.hpp"
#include "kolvaro_gui/recorded_requests.hpp"
#include "kolvaro_gui/toolkit/windows.hpp"
#include "support/no_thread.hpp"

namespace sarnik {
namespace {

namespace fs = std::filesystem;
using test::folder_picture;

const std::string warnings_title = "Kolvaro fandt mulige fejltagelser i kassekladden";
const std::string warnings_ok = "&Ja, det er meningen!";
const std::string check_title = "Kassekladden kunne ikke posteres";
const std::string commit_title = "Kassekladden kunne ikke bogføres";

Account_description account(int number, const std::string& name, Account_type type, bool shown = false,
                            const std::string& shortcut = "") {
  return Account_description(Account_number{number}, name, type, shortcut, "", Account_number{}, shown,
                             ERST_account_number{});
}

// Sales, rent (an expense), bank and cash (both shown in the daybook) and,
// unless left out, the carried result "&or".
Layout chart(bool carried_result = true) {
  Layout layout;
  layout.add_account(account(1000, "Salg", Account_type::income));
  layout.add_account(account(2000, "Husleje", Account_type::expense));
  layout.add_account(account(5600, "Bank", Account_type::asset, true, "bk"));
  layout.add_account(account(5700, "Kasse", Account_type::asset, true));
  if (carried_result) layout.add_account(account(7900, "Overført resultat", Account_type::liability, false, "&or"));
  return layout;
}

// Rent paid from the bank in 2023.
Daybook_entry rent(const std::string& voucher, const std::string& text = "Husleje", const std::string& amount = "100,00") {
  return Daybook_entry{voucher, "2023-06-01", text, "2000", "", amount, "", "5600"};
}

std::vector<Daybook_entry> read_post_close_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return read_daybook(in);
}

std::size_t occurrences(const std::string& text, const std::string& part) {
  std::size_t n = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

// The texts of the labels of a group and its subgroups, in widget order.
void collect_labels(Fl_Group& group, std::vector<Fl_Box*>& labels) {
  for (int i = 0; i < group.children(); ++i) {
    Fl_Widget* child = group.child(i);
    if (auto* box = dynamic_cast<Fl_Box*>(child); box != nullptr && box->label() != nullptr && box->visible())
      labels.push_back(box);
    if (Fl_Group* inner = child->as_group()) collect_labels(*inner, labels);
  }
}

// Presses the button that closes whichever message or question is open: "Luk"
// for a message, "&Nej" for the print question.
gui_test::Modal_driver::Action answer_any() {
  return [](Fl_Window& dialogue, const gui_test::Dialogue_snapshot& seen) {
    const std::string label = seen.title == "Kolvaro" ? "&Nej" : "Luk";
    Fl_Button* button = gui_test::find_button(dialogue, label);
    ASSERT_NE(button, nullptr) << seen.title;
    button->do_callback();
  };
}

// The real file layer, but the first rename made off the user-interface
// thread (a save written on its own thread) is held until the
// user-interface thread has put files of its own in place (a folder synced),
// or 0.3 s at most: a save caught in the middle of its write while the view
// goes on.
class Held_background_rename final : public File_system {
 public:
  bool holding() const {
    const std::lock_guard lock(mutex_);
    return holding_;
  }

  std::unique_ptr<Writable_file> open_for_writing(const fs::path& path) override {
    return base_.open_for_writing(path);
  }
  std::unique_ptr<Writable_file> open_for_appending(const fs::path& path) override {
    return base_.open_for_appending(path);
  }
  void rename(const fs::path& from, const fs::path& to) override {
    if (std::this_thread::get_id() != user_interface_) {
      std::unique_lock lock(mutex_);
      if (!held_) {
        held_ = holding_ = true;
        ui_wrote_.wait_for(lock, std::chrono::milliseconds(300), [&] { return ui_synced_; });
        holding_ = false;
      }
    }
    base_.rename(from, to);
  }
  void link(const fs::path& existing, const fs::path& new_name) override { base_.link(existing, new_name); }
  void remove(const fs::path& path) override { base_.remove(path); }
  void sync_folder(const fs::path& folder) override {
    base_.sync_folder(folder);
    if (std::this_thread::get_id() != user_interface_) return;
    const std::lock_guard lock(mutex_);
    if (holding_) ui_synced_ = true;
    ui_wrote_.notify_all();
  }

 private:
  File_system& base_ = real_file_system();
  const std::thread::id user_interface_ = std::this_thread::get_id();
  mutable std::mutex mutex_;
  std::condition_variable ui_wrote_;
  bool held_ = false;
  bool holding_ = false;
  bool ui_synced_ = false;
};

// What the user is promised: a change is saved no later than two seconds
// after the first change not yet saved, so a killed program loses at most
// the last two seconds of typing. Stated here as the number it is, not as
// the code's own constant, so that a save put off longer fails.
constexpr double promised_save_seconds = 2.0;
// The latest the view's timer takes a change for its save, in seconds after
// the last key. A change typed into an open cell is seen at the timer's next
// look (every half second) and counts as made anew at each look until it is
// saved, so it is saved the promised time after it was first seen; a second
// more for the timer's steps between.
const double save_bound = 0.5 + promised_save_seconds + 1.0;
// How long a write on its own thread may take before a test calls it hung:
// long, as a loaded machine stretches it; it bounds no promise of the view.
constexpr double write_wait = 30.0;

class Daybook_panel_test : public gui_test::Gui_test {
 protected:
  void SetUp() override {
    Gui_test::SetUp();
    data.general.old_voucher_days = 10000;  // the books of 2023 are not old
  }
  void TearDown() override {
    window.reset();
    book = Book();
    Gui_test::TearDown();
  }

  // A new book of financial year 2023 under a new name.
  Book& create(const std::vector<Daybook_entry>& daybook, const Layout& layout = chart()) {
    Vat_codes codes;
    test::add_vat_spec(codes, "S", "1000", 25.0f, 1.0f);
    book = Book();
    book = Book::create_new_book(data.files, data.general, data.temporary, "Værksted " + std::to_string(++books),
                                 Simple_date(2023, 1, 1), Simple_date(2023, 12, 31), layout, codes, daybook,
                                 Customers{}, {}, Invoices{}, Debtor_accounting_data{}, {});
    return book;
  }
  // Posts the lines as the book does, without the view.
  void post(const std::vector<Daybook_entry>& lines) {
    bool posted = false;
    std::set<Transaction_or_invoice_number> moved;
    book.commit_daybook_and_vouchers(lines, book.get_daybook_vouchers(), posted, moved);
    ASSERT_TRUE(posted);
  }

  // The view in a window of the main window's size; the state messages are
  // answered by whatever driver the test armed.
  void build() {
    window.reset();
    window = std::make_unique<Window>(look_and_feel.main_window_width_, look_and_feel.main_window_height_, "Kolvaro");
    panel = new Daybook_panel(requests, data.temporary, book, context);
    panel->end();
    window->resizable(panel);
    window->end();
    gui_test::show_and_draw(*window);
    panel->table().take_focus();
  }
  int key(int keysym, int state = 0) { return gui_test::press_key(*window, keysym, state); }
  // Types the text into the cell and ends the edit with Enter.
  void type_in(std::int64_t row, std::int64_t column, const std::string& text) {
    panel->table().cursor_to(row, column);
    gui_test::type_text(*window, text + "\n");
  }
  std::pair<std::int64_t, std::int64_t> cursor() {
    const Table_selection s = panel->table().internal_get_selection();
    return {s.sr, s.sc};
  }
  std::string journal_file() { return testing::read_bytes(book.get_folder() / "posteringer.csv"); }

  // The view's timer takes the last changes for a save (the table's lines
  // and what an open cell holds) within save_bound of the last key, told
  // by a timer of the same event loop, and the write then gives `written`.
  // The save's promise is kept in the loop's time, which a loaded machine
  // stretches alike for both timers; the write runs on a thread of its own,
  // and only a hang of it fails. A write that started before the changes
  // holds them back until it ends: the bound then counts from its end.
  ::testing::AssertionResult saved_in_time(const std::function<bool()>& written, const std::string& what) {
    const auto taken = [&] { return (!panel->table().dirty && !panel->table().edit_unsaved()) || written(); };
    if (panel->save_running() &&
        !gui_test::pump_until([&] { return !panel->save_running() || taken(); }, write_wait, what))
      return ::testing::AssertionFailure() << what << ": the write before the changes did not end";
    if (!gui_test::pump_until_before_timer(taken, save_bound, what))
      return ::testing::AssertionFailure() << what << ": the changes were not taken for a save within " << save_bound
                                           << " s of the last key";
    if (!gui_test::pump_until(written, write_wait, what))
      return ::testing::AssertionFailure() << what << ": the changes were taken for a save, its write did not end";
    return ::testing::AssertionSuccess();
  }

  test::Stored_books data;
  int books = 0;
  Book book;
  Daybook_panel_context context;
  testing::Recorded_requests requests;
  std::unique_ptr<Window> window;
  Daybook_panel* panel = nullptr;
};

// ---- The book's state

TEST_F(Daybook_panel_test, StateMessagesFooterAndReadOnlyView) {
  const std::string post_close_title = "Efterposteringer skal overføres!";
  const std::string read_only_title = "Regnskabet er skrivebeskyttet";
  const std::string closed_title = "Regnskabet er afsluttet";
  const std::string long_closed = "sætte flueben ved \"Tillad posteringer i afsluttet regnskab\"";
  const std::string short_closed = "Du kan bogføre poster i regnskabet, men vær opmærksom på,";
  const struct {
    const char* name;
    bool post_close = false;
    bool read_only = false;
    bool closed = false;
    bool allowed = false;
    std::vector<std::pair<std::string, std::string>> messages;  // title, part of the text
    std::vector<std::string> labels;                           // the footer's state labels
  } cases[] = {
      {"an open book", false, false, false, false, {}, {}},
      {"post-close entries come first", true, false, true, true,
       {{post_close_title, "VIGTIGT!\n\nDette regnskab indeholder efterposteringer"}, {closed_title, short_closed}},
       {}},
      {"closed, postings not allowed", false, false, true, false, {{closed_title, long_closed}}, {closed_title}},
      {"read-only", false, true, false, false,
       {{read_only_title, "Dette regnskab er skrivebeskyttet.\nDu kan derfor ikke ændre i kassekladden."}},
       {read_only_title}},
      {"read-only and closed: only the read-only message", false, true, true, true,
       {{read_only_title, "stamdata\n(\"Vis\"->\"Stamdata for regnskab\")."}}, {read_only_title, closed_title}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A stored empty line at the end: a save would leave it out, and so
    // rewrite kassekladde.csv.
    create({rent("1"), Daybook_entry{}});
    if (c.post_close) book.append_post_close_daybook_entries({rent("1", "Efterpost")});
    if (c.closed) book.set_closed();
    if (c.read_only) book.set_read_only(true);
    data.temporary.allow_closed_book_postings = c.allowed;
    const bool view_read_only = c.read_only || (c.closed && !c.allowed);

    gui_test::Modal_driver driver;
    for (const auto& [title, text] : c.messages) {
      driver.dialogue(title).expect_text(text).then([&, title = title](Fl_Window&, const gui_test::Dialogue_snapshot& s) {
        if (title == closed_title && c.allowed) {
          EXPECT_EQ(s.text().find(long_closed), std::string::npos);
        }
      });
      driver.press("Luk");
    }
    const auto before = folder_picture(book.get_folder());
    build();
    EXPECT_TRUE(driver.finished());
    EXPECT_EQ(panel->read_only(), view_read_only);

    std::vector<Fl_Box*> labels;
    collect_labels(*panel, labels);
    std::vector<std::string> state_labels;
    std::vector<Fl_Box*> state_boxes;
    for (Fl_Box* label : labels)
      if (label->label() == read_only_title || label->label() == closed_title) {
        state_labels.push_back(label->label());
        state_boxes.push_back(label);
      }
    EXPECT_EQ(state_labels, c.labels);
    if (state_boxes.size() == 2) {
      EXPECT_GT(state_boxes.back()->y(), state_boxes.front()->y()) << "one under the other";
    }
    for (const char* button : {"Vis/tilføj/fjern bilagsfiler (F4)", "Check kladden og simulér bogføring (F8)",
                               "Bogfør kladden (F10)"})
      EXPECT_EQ(gui_test::find_button(*panel, button) != nullptr, !view_read_only) << button;
    EXPECT_EQ(panel->propose_same_account_button() != nullptr, !view_read_only);

    if (view_read_only) {
      // No key posts (a dialogue would fail the test), and the view writes
      // nothing, even when its table reports a change.
      for (int k : {FL_F + 4, FL_F + 8, FL_F + 10}) key(k);
      gui_test::pump(0.05);
      panel->table().dirty = true;
      panel->save();
      EXPECT_EQ(folder_picture(book.get_folder()), before);
      EXPECT_TRUE(requests.calls.empty());
    }
  }
}

// ---- The text under the table

TEST_F(Daybook_panel_test, BalanceTextFollowsTheLines) {
  create({});
  post({Daybook_entry{"1", "2023-02-01", "Kontantsalg", "1000", "", "", "500,00", "5700"}});
  book.update_daybook({rent("2", "Husleje", "125,00"), Daybook_entry{"3", "2023-06-02", "Ubalance", "2000", "", "100,00", "", ""}});
  build();
  const std::string accounts = "5600, Bank: K 125,00\n5700, Kasse: D 500,00\n";
  EXPECT_EQ(panel->balance_text(), "Kladden er ikke i balance; ubalancen er D 100,00\n" + accounts);
  // Both amounts on one line: posting refuses it, and it counts as typed.
  type_in(1, Daybook_table::credit, "100,00");
  EXPECT_EQ(panel->balance_text(),
            "Kladden er i balance\n"
            "1 linje med fejl er medregnet med beløbene som indtastet - ret den før bogføring\n" +
                accounts);
  panel->table().cursor_to(1, Daybook_table::debit);
  key(FL_Delete);
  EXPECT_EQ(panel->balance_text(), "Kladden er ikke i balance; ubalancen er K 100,00\n" + accounts);
}

// A line that posting refuses for its account, its VAT code or its bank/cash
// account is counted with its amount as typed: the daybook is not shown in
// balance while such a line is out of the figures, the bank/cash balance
// comes from the same lines, and the text says how many lines with errors
// it counts. A line refused for its date keeps its figures and is counted
// all the same. Mended, the line balances itself again.
TEST_F(Daybook_panel_test, LinesWithErrorsCountInTheImbalanceAsTyped) {
  const std::string note = "1 linje med fejl er medregnet med beløbene som indtastet - ret den før bogføring\n";
  const std::string balanced = "Kladden er i balance\n5600, Bank: K 100,00\n5700, Kasse: 0,00\n";
  const std::string with_error =
      "Kladden er ikke i balance; ubalancen er D 100,00\n" + note + "5600, Bank: 0,00\n5700, Kasse: 0,00\n";
  const std::string balanced_with_error = "Kladden er i balance\n" + note + "5600, Bank: K 100,00\n5700, Kasse: 0,00\n";
  const struct {
    const char* name;
    std::int64_t column;
    const char* typed;
    const char* mended;
    const std::string& text;
  } cases[] = {
      {"an unknown account", Daybook_table::account, "9999", "2000", with_error},
      {"an unknown VAT code", Daybook_table::vat_code, "X", "", with_error},
      {"the account itself as bank/cash account", Daybook_table::bank, "2000", "5600", with_error},
      {"a date that does not read", Daybook_table::date, "110-12-2026", "2023-01-10", balanced_with_error},
  };
  create({Daybook_entry{"4", "2023-01-10", "Test", "2000", "", "100,00", "", "5600"}});
  build();
  ASSERT_EQ(panel->balance_text(), balanced);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    type_in(0, c.column, c.typed);
    EXPECT_EQ(panel->table().get_display_text(0, c.column, true), c.typed);
    EXPECT_EQ(panel->balance_text(), c.text);
    if (*c.mended != '\0') {
      type_in(0, c.column, c.mended);
    } else {
      panel->table().cursor_to(0, c.column);
      key(FL_Delete);
    }
    EXPECT_EQ(panel->balance_text(), balanced);
  }
  // Two lines with errors that offset each other: in balance as typed, and
  // still said.
  type_in(0, Daybook_table::account, "9999");
  type_in(1, Daybook_table::account, "9998");
  type_in(1, Daybook_table::credit, "100,00");
  EXPECT_EQ(panel->balance_text(),
            "Kladden er i balance\n"
            "2 linjer med fejl er medregnet med beløbene som indtastet - ret dem før bogføring\n"
            "5600, Bank: 0,00\n5700, Kasse: 0,00\n");
}

// Every line that posting refuses counts as a line with errors, also one
// holding only a voucher number and a date, or a bank/cash account besides
// (refused for its missing text); only lines at the end that posting leaves
// out do not count. The text under the table agrees with what F8 finds.
TEST_F(Daybook_panel_test, EveryLinePostingRefusesCountsAsALineWithErrors) {
  const Daybook_entry number_and_date{"3", "2023-06-01", "", "", "", "", "", ""};
  const Daybook_entry with_bank{"3", "2023-06-01", "", "", "", "", "", "5600"};
  const std::string note = "1 linje med fejl er medregnet med beløbene som indtastet - ret den før bogføring\n";
  const struct {
    const char* name;
    std::vector<Daybook_entry> lines;
    int refused_line;  // 0: F8 refuses nothing
  } cases[] = {
      {"number, date and bank/kasse in the middle", {rent("1"), with_bank, rent("2")}, 2},
      {"number and date in the middle", {rent("1"), number_and_date, rent("2")}, 2},
      {"number, date and bank/kasse at the end", {rent("1"), rent("2"), with_bank}, 3},
      {"number and date at the end: left out", {rent("1"), rent("2"), number_and_date}, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    create(c.lines);
    build();
    const std::string text = panel->balance_text();
    EXPECT_EQ(text.find(note) != std::string::npos, c.refused_line != 0) << text;
    EXPECT_EQ(text.rfind("Kladden er i balance\n", 0), 0u) << text;
    gui_test::Modal_driver driver;
    if (c.refused_line != 0) {
      driver.dialogue(check_title)
          .expect_text("Kassekladde linje " + std::to_string(c.refused_line) + ": Tekst mangler")
          .press("Luk");
    } else {
      driver.dialogue(warnings_title).press(warnings_ok);
      driver.dialogue("Kolvaro - " + book.get_name() + " - Kassekladde posteret").press("Luk (Esc)");
    }
    key(FL_F + 8);
    EXPECT_TRUE(driver.finished());
  }
}

// ---- Saving when the view is left

TEST_F(Daybook_panel_test, SavesOnlyWhatChangedAndOnce) {
  create({rent("1")});
  build();
  const auto unchanged = folder_picture(book.get_folder());
  const std::size_t rows = book.get_lineage().size();
  panel->save();
  EXPECT_EQ(folder_picture(book.get_folder()), unchanged) << "nothing changed: nothing written";

  type_in(1, Daybook_table::text, "Kaffe");
  panel->save();
  EXPECT_EQ(book.get_lineage().size(), rows + 1);
  ASSERT_EQ(book.get_daybook().size(), 2u);
  EXPECT_EQ(book.get_daybook()[1].text, "Kaffe");
  const auto saved = folder_picture(book.get_folder());
  EXPECT_NE(saved, unchanged);
  panel->save();
  EXPECT_EQ(folder_picture(book.get_folder()), saved) << "saved once";
}

// The line the view proposes on reaching a new line (a voucher number and a
// date, and the bank/cash account of the line above when asked to) is not
// stored while it holds nothing else, so nothing stands in front of lines
// the book adds to its daybook later (an import), and the book is not saved
// for it; typed over, it is stored.
TEST_F(Daybook_panel_test, AProposedLineIsNotSaved) {
  for (const bool same_account : {false, true}) {
    SCOPED_TRACE(same_account ? "with the bank/cash account of the line above" : "number and date");
    create({rent("1")});
    context = Daybook_panel_context{};
    context.propose_same_account = same_account;
    build();
    panel->table().cursor_to(0, Daybook_table::bank);
    key(FL_Enter);  // on to the new line's voucher cell: the proposal
    ASSERT_EQ(cursor(), (std::pair<std::int64_t, std::int64_t>{1, Daybook_table::voucher}));
    ASSERT_NE(panel->table().get_display_text(1, Daybook_table::voucher, true), "");
    EXPECT_EQ(panel->table().get_display_text(1, Daybook_table::bank, true), same_account ? "5600" : "");
    // The table's next event (the mouse passing over it) does not make the
    // proposal a change to save.
    gui_test::hover(panel->table());
    EXPECT_FALSE(panel->table().dirty) << "the proposal alone is nothing to save";
    const auto unchanged = folder_picture(book.get_folder());
    panel->save();
    EXPECT_EQ(folder_picture(book.get_folder()), unchanged);
    EXPECT_EQ(book.get_daybook(), std::vector<Daybook_entry>{rent("1")});

    // A voucher number of the user's own makes it a line of the user's.
    gui_test::type_text(*window, "7\n");
    panel->save();
    ASSERT_EQ(book.get_daybook().size(), 2u);
    EXPECT_EQ(book.get_daybook()[1].voucher, "7");
  }
}

// Every change is stored shortly after it is made, from the view's timer,
// text typed into a cell not yet taken in too. A failed save is shown once,
// naming the book, and tried again at the next change.
TEST_F(Daybook_panel_test, SavesWhileTheUserTypes) {
  create({rent("1")});
  build();
  auto saved_text = [&] { return book.get_daybook().at(0).text; };

  type_in(0, Daybook_table::text, "Kaffe");
  EXPECT_TRUE(saved_in_time([&] { return saved_text() == "Kaffe"; }, "the save"));
  EXPECT_EQ(read_post_close_file(book.get_folder() / "kassekladde.csv").at(0).text, "Kaffe");

  // Text typed into a cell counts as Enter would store it and is saved with
  // the other changes, its editor left open; what the user types on in it,
  // which only the editor sees, is saved as well.
  type_in(0, Daybook_table::debit, "5,00");
  panel->table().cursor_to(0, Daybook_table::text);
  gui_test::type_text(*window, "Te");
  EXPECT_TRUE(saved_in_time([&] { return saved_text() == "Te"; }, "the save of the open cell"));
  EXPECT_EQ(book.get_daybook().at(0).debit, "5,00");
  EXPECT_TRUE(panel->table().editing()) << "the user types on";
  gui_test::type_text(*window, "a");
  EXPECT_TRUE(saved_in_time([&] { return saved_text() == "Tea"; }, "the save of the typing"));
  EXPECT_EQ(panel->table().get_display_text(0, Daybook_table::text, true), "Kaffe") << "the cell is not taken in yet";
  key(FL_Enter);
  EXPECT_EQ(panel->table().get_display_text(0, Daybook_table::text, true), "Tea");

  // The book folder cannot be written: one message, however many changes.
  Fault_injecting_file_system faults;
  {
    Scoped_file_system scope(faults);
    faults.fail_call(File_operation::open, 1);
    gui_test::Modal_driver driver;
    driver.dialogue("Kassekladden kunne ikke gemmes")
        .expect_text("Kassekladden i regnskabet \"" + book.get_name() + "\" kunne ikke gemmes")
        .press("Luk");
    type_in(0, Daybook_table::text, "Saft");
    EXPECT_TRUE(saved_in_time([&] { return driver.finished(); }, "the message"));
    faults.reset();
    faults.fail_call(File_operation::open, 1);
    type_in(0, Daybook_table::text, "Vand");
    EXPECT_TRUE(saved_in_time([&] { return faults.calls(File_operation::open) > 0 && !panel->save_running(); },
                              "the save that fails again"));
    EXPECT_EQ(saved_text(), "Tea");
  }
  // Written again: the next change is stored.
  type_in(0, Daybook_table::text, "Mælk");
  EXPECT_TRUE(saved_in_time([&] { return saved_text() == "Mælk"; }, "the save after the failure"))
      << saved_text() << " " << panel->table().get_result(false).at(0).text;
}

// With no thread to be had (a process limit reached), the lines the timer
// takes are written when it looks for the end of their write, and stored.
TEST_F(Daybook_panel_test, SavesWithNoThreadToBeHad) {
  create({rent("1")});
  build();
  testing::No_thread_to_be_had no_thread;
  type_in(0, Daybook_table::text, "Kaffe");
  EXPECT_TRUE(saved_in_time([&] { return book.get_daybook().at(0).text == "Kaffe"; }, "the save"));
  EXPECT_FALSE(panel->save_running());
  EXPECT_EQ(read_post_close_file(book.get_folder() / "kassekladde.csv").at(0).text, "Kaffe");
}

// The timer only takes the lines; they are written on a thread of their
// own. Whatever the view does to the book while such a write runs waits for
// it, so the later files are never overwritten by the earlier write and the
// book in memory stays the book on disk, every lineage row kept.
TEST_F(Daybook_panel_test, ASaveStillBeingWrittenIsAwaitedFirst) {
  const struct {
    const char* name;
    std::function<void()> act;
    std::string text;  // of the stored line; empty: the daybook is empty
    std::size_t new_rows;
  } cases[] = {
      {"the view is left", [this] { panel->save(); }, "Kaffe", 2},
      {"posting",
       [this] {
         gui_test::Modal_driver driver;
         driver.dialogue(warnings_title).press(warnings_ok);
         driver.dialogue("Kolvaro").expect_text("Udskriv den bogførte kassekladde?").press("&Nej");
         key(FL_F + 10);
         EXPECT_TRUE(driver.finished());
         EXPECT_NE(journal_file().find("Kaffe"), std::string::npos) << "what the table held is posted";
       },
       // The held save, the lines posted stored first, the posting.
       "", 3},
      // Only the running write is kept: the view's end saves nothing itself.
      {"the view ends", [this] { window.reset(); }, "Saft", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    create({rent("1")});
    build();
    const std::size_t rows = book.get_lineage().size();
    Held_background_rename held;
    {
      Scoped_file_system scope(held);
      type_in(0, Daybook_table::text, "Saft");
      ASSERT_TRUE(saved_in_time([&] { return held.holding(); }, "the write"));
      type_in(0, Daybook_table::text, "Kaffe");
      c.act();
      if (window != nullptr)
        gui_test::pump_until([&] { return !panel->save_running(); }, write_wait, "the end of the write");
    }
    const std::vector<Daybook_entry> stored = read_post_close_file(book.get_folder() / "kassekladde.csv");
    EXPECT_EQ(stored, book.get_daybook()) << "the book holds what is on disk";
    ASSERT_EQ(stored.size(), c.text.empty() ? 0u : 1u);
    if (!c.text.empty()) {
      EXPECT_EQ(stored[0].text, c.text);
    }
    EXPECT_EQ(read_lineage_file(book.get_folder() / "slægtslinje.csv"), book.get_lineage());
    EXPECT_EQ(book.get_lineage().size(), rows + c.new_rows);
  }
}

// A save shares the lines that did not change since the save before and
// copies them on its own thread: whatever the user does between saves
// (typing, inserting and removing lines, erasing the last lines and typing
// new ones, going back with ctrl+z), and while a save is still being
// written, every save stores the lines as the table shows them, the book
// holds what is on disk, and leaving the view stores the last of them.
TEST_F(Daybook_panel_test, EverySaveStoresTheLinesAsTheTableShowsThem) {
  create({rent("1", "Husleje januar"), rent("2", "Husleje februar"), rent("3", "Husleje marts")});
  build();
  Daybook_table& table = panel->table();
  // What the table shows, less a last line it proposed and the user left
  // untouched (a voucher number and a date alone): that line is not stored.
  auto shown = [&](bool proposed) {
    std::vector<Daybook_entry> lines = table.get_result(false);
    if (!proposed) return lines;
    EXPECT_FALSE(lines.empty());
    if (lines.empty()) return lines;
    Daybook_entry untouched;
    untouched.voucher = lines.back().voucher;
    untouched.date = lines.back().date;
    EXPECT_EQ(lines.back(), untouched) << "the proposed line";
    EXPECT_FALSE(untouched.voucher.empty());
    lines.pop_back();
    return lines;
  };
  auto saved = [&](const std::string& step, bool proposed = false) {
    EXPECT_TRUE(saved_in_time([&] { return !table.dirty && !panel->save_running(); }, step));
    const std::vector<Daybook_entry> stored = read_post_close_file(book.get_folder() / "kassekladde.csv");
    EXPECT_EQ(stored, book.get_daybook()) << step << ": the book holds what is on disk";
    EXPECT_EQ(stored, shown(proposed)) << step << ": what the table shows is stored";
  };
  type_in(1, Daybook_table::text, "Husleje feb.");
  saved("a text changed");
  table.cursor_to(1, Daybook_table::text);
  key('i', FL_CTRL);
  type_in(1, Daybook_table::text, "Indskudt");
  type_in(1, Daybook_table::debit, "5,00");
  saved("a line inserted");
  table.cursor_to(2, Daybook_table::text);
  key('f', FL_CTRL);
  saved("a line removed");
  // The last lines erased (and so removed), then new ones typed where they
  // stood, each on the line Enter opens after the last.
  table.set_selection(2, 0, table.rows() - 1, 7);
  key(FL_Delete);
  ASSERT_EQ(table.rows(), 2);
  saved("the last lines erased");
  for (const char* text : {"Ny linje", "Endnu en"}) {
    table.cursor_to(table.rows() - 1, Daybook_table::bank);
    key(FL_Enter);
    type_in(table.rows() - 1, Daybook_table::text, text);
  }
  saved("new lines where the erased ones stood");
  // Going back is a change like any other: it is stored too.
  key('z', FL_CTRL);
  EXPECT_EQ(table.get_result(false).at(1).text, "Husleje februar");
  saved("back to the lines the view was filled with");
  {
    // Changes made while a save is being written wait for the next one.
    Held_background_rename held;
    Scoped_file_system scope(held);
    type_in(0, Daybook_table::text, "Under skrivning");
    ASSERT_TRUE(saved_in_time([&] { return held.holding(); }, "the write"));
    type_in(1, Daybook_table::text, "Mens der skrives");
    // The last line removed: the cursor lands on the empty line after the
    // others, which the table fills with a proposal.
    table.cursor_to(2, Daybook_table::text);
    key('f', FL_CTRL);
    saved("typed while a save was written", true);
  }
  type_in(0, Daybook_table::text, "Til sidst");
  panel->save();
  EXPECT_EQ(read_post_close_file(book.get_folder() / "kassekladde.csv"), shown(true));
  EXPECT_EQ(book.get_daybook().at(0).text, "Til sidst");
}

// Leaving by the menu, and closing by the close box and by Filer > Luk,
// while kassekladde.csv cannot be written, or while memory runs out as it is
// written: the error is shown in Danish (at close with what closing without
// saving loses, and Enter stays) and the view keeps its lines.
TEST_F(Daybook_panel_test, FailedSaveOnLeavingKeepsTheViewAndItsLines) {
  test::create_backed_up_book(data, "Bog", chart(), {test::daybook_line("1", "Salg")});
  Kolvaro_installation_files installation{test::installation_program(), data.folder.path(), "Kolvaro\n", "v1.0.22"};
  const Uploader_parameters parameters;
  const auto authority = test::hold_upload_authority(data.files);
  Uploader uploader(data.files, parameters, data.general);
  Kolvaro_main_window w(installation, data.files, data.general, data.temporary, uploader, 0, nullptr, {});
  gui_test::pump_until([&] { return w.shown() && w.visible(); });
  w.open_book("Bog");
  ASSERT_EQ(w.now_showing_type(), Showing_type::daybook);
  // Away to the journal and back with Alt+2.
  gui_test::press_shortcut(w, FL_ALT + '5');
  ASSERT_TRUE(gui_test::pump_until([&] { return w.now_showing_type() == Showing_type::journal; }));
  gui_test::press_shortcut(w, FL_ALT + '2');
  ASSERT_TRUE(gui_test::pump_until([&] { return w.now_showing_type() == Showing_type::daybook; }));
  auto* shown = dynamic_cast<Daybook_panel*>(w.shown_panel());
  ASSERT_NE(shown, nullptr);
  EXPECT_TRUE(shown->table().contains(Fl::focus())) << "the user types into the table first";
  shown->table().cursor_to(0, Daybook_table::text);
  gui_test::type_text(w, "Ændret\n");
  const std::vector<Daybook_entry> typed = shown->table().get_result(false);
  ASSERT_EQ(typed.size(), 1u);
  EXPECT_EQ(typed[0].text, "Ændret");

  // Closing writes the settings file first (a failure there passes quietly);
  // the daybook comes next.
  Fault_injecting_file_system faults;
  {
    Scoped_file_system scope(faults);
    data.files.save_settings();
  }
  // The daybook's file cannot be made (its writer names it), or memory runs
  // out while the old file is replaced (the failure comes up as it is).
  struct Failure {
    const char* name;
    File_operation operation;
    std::exception_ptr thrown;  // null: the call fails with the system's EIO
    const char* told;
  };
  const Failure failures[] = {
      {"the file cannot be made", File_operation::open, nullptr, "Fejl ved skrivning af kassekladde"},
      {"memory runs out", File_operation::rename, std::make_exception_ptr(std::bad_alloc()),
       "Der er ikke nok hukommelse"},
  };
  std::map<File_operation, int> settings_calls;
  for (const Failure& failure : failures) {
    settings_calls[failure.operation] = faults.calls(failure.operation);
    ASSERT_GT(settings_calls[failure.operation], 0);
  }
  struct Way {
    const char* name;
    const char* menu;  // null: the close box
    bool closes;
  };
  const Way ways[] = {
      {"Åbn", "&Filer/Åbn &eksisterende regnskab", false},
      {"close box", nullptr, true},
      {"Luk", "&Filer/&Luk", true},
  };
  for (const Failure& failure : failures) {
    for (const Way& way : ways) {
      SCOPED_TRACE(std::string(failure.name) + ", " + way.name);
      gui_test::Modal_driver driver;
      if (way.closes)
        driver.dialogue("Kolvaro kan ikke gemme")
            .expect_text(failure.told)
            .expect_text(
                "Lukker du uden at gemme, mister du de linjer i kassekladden, der er skrevet eller rettet, "
                "siden den sidst blev gemt.")
            .key(FL_Enter);
      else
        driver.dialogue("Kolvaro").expect_text(failure.told).press("Luk");
      {
        Scoped_file_system scope(faults);
        faults.reset();
        const int n = (way.closes ? settings_calls[failure.operation] : 0) + 1;
        if (failure.thrown)
          faults.throw_at_call(failure.operation, n, failure.thrown);
        else
          faults.fail_call(failure.operation, n);
        if (way.menu != nullptr)
          gui_test::pick_menu(*w.menu_bar(), way.menu);
        else
          w.do_callback();
      }
      EXPECT_TRUE(driver.finished());
      EXPECT_TRUE(w.shown());
      EXPECT_EQ(w.shown_panel(), shown);
      EXPECT_EQ(w.now_showing_type(), Showing_type::daybook);
      EXPECT_EQ(shown->table().get_result(false), typed);
      EXPECT_EQ(w.book().get_daybook()[0].text, "Salg");
    }
  }
  w.do_callback();
  EXPECT_FALSE(w.shown());
  EXPECT_EQ(data.open("Bog").get_daybook(), typed);
}

// ---- Dropped voucher files

TEST_F(Daybook_panel_test, DroppedFilesAreAttachedAndReported) {
  create({rent("17"), Daybook_entry{"", "2023-06-02", "Uden bilag", "2000", "", "5,00", "", "5600"}});
  build();
  const fs::path outside = data.folder / "hentet";
  fs::create_directories(outside);
  const auto file = [&](const std::string& name, const std::string& bytes) {
    return testing::make_file(outside, name, bytes).string();
  };
  const std::string receipt = file("kvittering.pdf", testing::pdf_bytes("kvittering"));
  const std::string invoice = file("faktura.pdf", testing::pdf_bytes("faktura"));
  const std::string text = file("noter.txt", "ingen pdf");
  const std::string later = file("senere.pdf", testing::pdf_bytes("senere"));
  Daybook_table& table = panel->table();
  const auto drop_on = [&](std::int64_t row, const std::vector<std::string>& files) {
    const Table_rectangle r = table.cell_rectangle({row, Daybook_table::text, 3});
    Fl::e_x = r.x + r.w / 2;
    Fl::e_y = r.y + r.h / 2;
    table.handle(FL_DND_RELEASE);
    static std::string list;
    list.clear();
    for (const std::string& f : files) list += "file://" + f + "\n";
    Fl::e_text = list.data();
    Fl::e_length = static_cast<int>(list.size());
    table.handle(FL_PASTE);
  };

  gui_test::Modal_driver driver;
  driver.dialogue("Bilagsfiler tilføjet")
      .expect_text("\"kvittering.pdf\" tilføjet til bilag 17\n\"faktura.pdf\" tilføjet til bilag 17")
      .press("OK");
  drop_on(0, {receipt, invoice});
  driver.dialogue("Bilagsfiler tilføjet").expect_text("\"kvittering.pdf\" tilføjet  uden bilagsnummer").press("OK");
  drop_on(1, {receipt});
  // The first failure stops the drop; what was attached before it stays.
  driver.dialogue("Fejl ved tilføjelse af bilag").expect_text("er ikke af typen pdf, tiff, jpg, png eller webp").press("Luk");
  driver.dialogue("Bilagsfiler tilføjet").then([](Fl_Window&, const gui_test::Dialogue_snapshot& s) {
    EXPECT_EQ(occurrences(s.text(), "tilføjet"), 1u) << s.text();
    EXPECT_NE(s.text().find("\"faktura.pdf\" tilføjet til bilag 17"), std::string::npos);
  });
  driver.press("OK");
  drop_on(0, {invoice, text, later});
  EXPECT_TRUE(driver.finished());

  const Daybook_vouchers& files = book.get_daybook_vouchers();
  EXPECT_EQ(files.count(Transaction_or_invoice_number("17")), 3);
  EXPECT_EQ(files.count(Transaction_or_invoice_number{}), 1);
}

// ---- Refusals of F8 and F10

TEST_F(Daybook_panel_test, RefusalsOfCheckAndPosting) {
  std::vector<Daybook_entry> seven;
  for (int n = 1; n <= 6; ++n) seven.push_back(rent(std::to_string(n)));
  seven.push_back(Daybook_entry{"7", "2023-06-01", "Ukendt", "4444", "", "1,00", "", "5600"});
  const std::string reused_advice =
      "Kassekladde linje 1: Bilagsnummer 1 er allerede benyttet.\n"
      "Det er oftest en fejl at lave nye posteringer for et eksisterende bilag.\n"
      "Hvis du ved, hvad du gør, kan du åbne for denne type posteringer\n"
      "under menupunktet \"Indstillinger\" -> \"Midlertidige indstillinger\".";
  const struct {
    const char* name;
    std::vector<Daybook_entry> lines;
    bool posted_first = false;  // voucher 1 is in the journal already
    bool read_only = false;     // the book turns read-only while shown
    int keysym;
    std::string title;
    std::string text;
    std::int64_t cursor_to_row = -1;  // -1: the cursor stays
  } cases[] = {
      {"empty daybook, F8", {}, false, false, FL_F + 8, check_title,
       "Fejl ved postering af kassekladde:\nIngen kladdeposter eller bilagsfiler fundet"},
      {"empty daybook, F10", {}, false, false, FL_F + 10, commit_title,
       "Fejl ved bogføring af kassekladde:\nIngen kladdeposter eller bilagsfiler fundet"},
      {"read-only book, F10", {rent("1")}, false, true, FL_F + 10, commit_title,
       "Fejl ved bogføring af kassekladde:\nRegnskabet er skrivebeskyttet"},
      {"reused number, F8", {rent("1")}, true, false, FL_F + 8, check_title,
       "Fejl ved postering af kassekladde:\n" + reused_advice},
      {"reused number, F10", {rent("1")}, true, false, FL_F + 10, commit_title,
       "Fejl ved bogføring af kassekladde:\n" + reused_advice},
      {"line 7, F8: the cursor goes there", seven, false, false, FL_F + 8, check_title,
       "Fejl ved postering af kassekladde:\nKassekladde linje 7: ", 6},
      {"line 7, F10: the cursor stays", seven, false, false, FL_F + 10, commit_title,
       "Fejl ved bogføring af kassekladde:\nKassekladde linje 7: "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    create(c.posted_first ? std::vector<Daybook_entry>{} : c.lines);
    if (c.posted_first) {
      post({rent("1", "Først")});
      book.update_daybook(c.lines);
    }
    build();
    if (c.read_only) book.set_read_only(true);
    const std::string journal = journal_file();
    panel->table().cursor_to(1, 3);
    const auto cursor_before = cursor();
    gui_test::Modal_driver driver;
    // Voucher 1 has no file: its warning comes first when the check passes.
    if (c.read_only) driver.dialogue(warnings_title).press(warnings_ok);
    driver.dialogue(c.title).expect_text(c.text).press("Luk");
    key(c.keysym);
    EXPECT_TRUE(driver.finished());
    EXPECT_EQ(journal_file(), journal);
    const std::pair<std::int64_t, std::int64_t> expected_cursor =
        c.cursor_to_row < 0 ? cursor_before : std::pair<std::int64_t, std::int64_t>{c.cursor_to_row, 0};
    EXPECT_EQ(cursor(), expected_cursor);
    EXPECT_TRUE(panel->table().contains(Fl::focus()));
  }
}

// ---- Warnings, F8's posting and the state reset

TEST_F(Daybook_panel_test, WarningsAbandonedOrConfirmedOnce) {
  create({rent("1"), rent("2")});
  context = {1, 3, true};
  build();
  ASSERT_NE(panel->propose_same_account_button(), nullptr);
  EXPECT_EQ(panel->propose_same_account_button()->value(), 1);
  const std::string journal = journal_file();
  {
    gui_test::Modal_driver driver;
    driver.dialogue(warnings_title).expect_text("Der er ingen bilagsfil for bilag 1").key(FL_Escape);
    key(FL_F + 10);
    EXPECT_TRUE(driver.finished());
  }
  gui_test::pump(0.05);
  EXPECT_EQ(journal_file(), journal) << "nothing posted";
  EXPECT_EQ(panel->table().get_result(true).size(), 2u);
  EXPECT_TRUE(context.propose_same_account) << "nothing posted: the user's choice stays";
  EXPECT_EQ(panel->propose_same_account_button()->value(), 1);
  EXPECT_TRUE(requests.calls.empty()) << "no post-close entries wait";

  // F8: the warnings once, the postings, and posting from there.
  gui_test::Modal_driver driver;
  driver.dialogue(warnings_title).press(warnings_ok);
  driver.dialogue("Kolvaro - " + book.get_name() + " - Kassekladde posteret").press("Bogfør kladden (F10)");
  driver.dialogue("Kolvaro").expect_text("Udskriv den bogførte kassekladde?").press("&Nej");
  key(FL_F + 8);
  EXPECT_TRUE(driver.finished());
  std::vector<std::string> titles;
  for (const auto& seen : driver.seen()) titles.push_back(seen.title);
  EXPECT_EQ(std::count(titles.begin(), titles.end(), warnings_title), 1);
  EXPECT_TRUE(book.get_journal().transaction_exists(Transaction_or_invoice_number("2")));
  EXPECT_TRUE(book.get_daybook().empty());
  EXPECT_EQ(panel->table().rows(), 1) << "the table shows the emptied daybook";
  EXPECT_EQ(panel->table().print_headings, (std::vector<std::string>{"Kassekladde", book.get_name()}));
  EXPECT_TRUE(panel->table().contains(Fl::focus()));
  EXPECT_FALSE(context.propose_same_account) << "a posting resets the view state";
  EXPECT_EQ(panel->propose_same_account_button()->value(), 0) << "and the check box shows it";
}

// The line the view proposes under a whole line, with the bank/cash account
// of the line above as the user asked, is no line of the user's: F8 and F10
// leave it out as saving does, so nothing is refused for it, and the user's
// choice stays ticked until a posting went through.
TEST_F(Daybook_panel_test, TheProposedBankLineIsLeftOutOfCheckingAndPosting) {
  create({});
  build();
  gui_test::click(*panel->propose_same_account_button());
  ASSERT_TRUE(context.propose_same_account);
  panel->table().cursor_to(0, Daybook_table::voucher);
  gui_test::type_text(*window, "10\n10.6.2023\nKontorstol til kontoret\n2000\n\n1.000,00\n\n5600\n");
  ASSERT_EQ(cursor(), (std::pair<std::int64_t, std::int64_t>{1, Daybook_table::voucher}));
  ASSERT_EQ(panel->table().get_display_text(1, Daybook_table::bank, true), "5600") << "the proposal";
  ASSERT_NE(panel->table().get_display_text(1, Daybook_table::voucher, true), "");
  const std::string journal = journal_file();
  const std::string posted_title = "Kolvaro - " + book.get_name() + " - Kassekladde posteret";
  auto ticked = [&] {
    return context.propose_same_account && panel->propose_same_account_button()->value() == 1;
  };
  {
    gui_test::Modal_driver driver;
    driver.dialogue(warnings_title).expect_text("bilag 10").press(warnings_ok);
    driver.dialogue(posted_title).press("Luk (Esc)");
    key(FL_F + 8);
    EXPECT_TRUE(driver.finished());
  }
  EXPECT_TRUE(ticked()) << "after F8";
  {
    gui_test::Modal_driver driver;
    driver.dialogue(warnings_title).key(FL_Escape);
    key(FL_F + 10);
    EXPECT_TRUE(driver.finished());
  }
  EXPECT_EQ(journal_file(), journal);
  EXPECT_TRUE(ticked()) << "after an F10 that posted nothing";
  {
    gui_test::Modal_driver driver;
    driver.dialogue(warnings_title).press(warnings_ok);
    driver.dialogue("Kolvaro").expect_text("Udskriv den bogførte kassekladde?").press("&Nej");
    key(FL_F + 10);
    EXPECT_TRUE(driver.finished());
  }
  EXPECT_EQ(occurrences(journal_file(), "Kontorstol til kontoret"), 2u) << journal_file();
  EXPECT_TRUE(book.get_journal().transaction_exists(Transaction_or_invoice_number("10")));
  EXPECT_TRUE(book.get_daybook().empty()) << "the proposal is not left behind";
  EXPECT_FALSE(context.propose_same_account) << "a posting resets the view state";
  EXPECT_EQ(panel->propose_same_account_button()->value(), 0);
}

// ---- A closed book

TEST_F(Daybook_panel_test, ClosedBookWithoutCarriedResultAccountChangesNothing) {
  data.temporary.allow_closed_book_postings = true;
  create({rent("1")}, chart(false));
  book.set_closed();
  gui_test::Modal_driver driver;
  driver.dialogue("Regnskabet er afsluttet").press("Luk");
  build();
  const auto before = folder_picture(book.get_folder());
  driver.dialogue(warnings_title).press(warnings_ok);
  driver.dialogue(commit_title)
      .expect_text("Fejl i kontoplan: Konto med navn \"&or\" eller \"årets resultat\" findes ikke")
      .press("Luk");
  key(FL_F + 10);
  EXPECT_TRUE(driver.finished());
  EXPECT_EQ(folder_picture(book.get_folder()), before);
  gui_test::pump(0.05);
  EXPECT_TRUE(requests.calls.empty());
}

TEST_F(Daybook_panel_test, ClosedBookLeavesLinesForTheNextPeriod) {
  data.temporary.allow_closed_book_postings = true;
  create({rent("5", "Husleje juni"), Daybook_entry{"6", "2023-06-02", "Nul", "2000", "", "0,00", "", "5600"}});
  book.set_closed();
  gui_test::Modal_driver driver;
  driver.dialogue("Regnskabet er afsluttet").press("Luk");
  build();
  driver.dialogue(warnings_title).press(warnings_ok);
  driver.dialogue("Kolvaro").press("&Nej");
  key(FL_F + 10);
  EXPECT_TRUE(driver.finished());
  const std::vector<Daybook_entry> expected = {
      {"1", "2024-01-01", "Husleje juni", "7900", "-", "100,00", "", ""},
      {"1", "2024-01-01", "Husleje juni", "5600", "-", "", "100,00", ""},
      {"1", "2024-01-01", "Nul", "7900", "-", "0,00", "", ""},
      {"1", "2024-01-01", "Nul", "5600", "-", "0,00", "", ""},
  };
  EXPECT_EQ(book.get_post_close_entries(), expected);
  EXPECT_EQ(read_post_close_file(book.get_folder() / "efterposteringer.csv"), expected);
  EXPECT_TRUE(book.get_journal().transaction_exists(Transaction_or_invoice_number("5")));
  // The view is built anew, so its reminder of the waiting entries shows.
  EXPECT_TRUE(gui_test::pump_until([&] { return !requests.calls.empty(); }));
  EXPECT_EQ(requests.calls, std::vector<std::string>{"show_daybook"});

  // Abandoned at the warnings, the view is still built anew.
  book.update_daybook({rent("7")});
  panel->table().load(book.get_daybook(), false, {});
  requests.calls.clear();
  driver.dialogue(warnings_title).key(FL_Escape);
  key(FL_F + 10);
  EXPECT_TRUE(driver.finished());
  EXPECT_TRUE(gui_test::pump_until([&] { return !requests.calls.empty(); }));
  EXPECT_EQ(requests.calls, std::vector<std::string>{"show_daybook"});
}

// A failure at any file step of the posting leaves the journal and
// efterposteringer.csv both as they were or both posted; the retry that
// succeeds adds the lines once.
TEST_F(Daybook_panel_test, ClosedBookPostingFailuresLeaveJournalAndPostCloseLinesTogether) {
  testing::Unsynced_files unsynced;
  data.temporary.allow_closed_book_postings = true;
  create({});
  book.set_closed();
  {
    gui_test::Modal_driver driver;
    driver.dialogue("Regnskabet er afsluttet").press("Luk");
    build();
  }
  Fault_injecting_file_system faults(testing::No_sync_file_system::instance());
  int round = 0;
  for (const File_operation operation : {File_operation::open, File_operation::write, File_operation::close,
                                         File_operation::rename, File_operation::sync_folder}) {
    const std::string text = "Runde " + std::to_string(++round);
    panel->table().load({rent(std::to_string(round + 10), text)}, false, {});
    for (int n = 1;; n = n < 4 ? n + 1 : n * 2) {
      SCOPED_TRACE(text + ", " + std::string(operation_name(operation)) + " call " + std::to_string(n));
      gui_test::Modal_driver driver;
      driver.dialogue(warnings_title).press(warnings_ok).dialogue("").then(answer_any());
      {
        Scoped_file_system scope(faults);
        faults.reset();
        faults.fail_call(operation, n);
        key(FL_F + 10);
      }
      EXPECT_TRUE(driver.finished());
      const std::size_t in_journal = occurrences(journal_file(), text);
      const std::size_t on_disk =
          occurrences(testing::read_bytes(book.get_folder() / "efterposteringer.csv"), text);
      std::size_t in_memory = 0;
      for (const Daybook_entry& e : book.get_post_close_entries()) in_memory += e.text == text ? 1 : 0;
      EXPECT_EQ(on_disk, in_journal) << "two lines each";
      EXPECT_EQ(in_memory, on_disk);
      EXPECT_TRUE(on_disk == 0 || on_disk == 2) << on_disk;
      if (!faults.failed()) {
        EXPECT_EQ(on_disk, 2u) << "posted once";
        break;
      }
      EXPECT_EQ(driver.seen().back().title, commit_title);
    }
  }
}

// A full disk during F10 is told in Danish, the reason on a line of its own
// below the file it struck; the book stays as it was.
TEST_F(Daybook_panel_test, FullDiskDuringPostingIsToldInDanish) {
  create({rent("17", "Husleje juli")});
  build();
  const std::string before = journal_file();
  Fault_injecting_file_system faults(testing::No_sync_file_system::instance());
  gui_test::Modal_driver driver;
  driver.dialogue(warnings_title).press(warnings_ok).dialogue(commit_title).press("Luk");
  {
    Scoped_file_system scope(faults);
    faults.fail_call(File_operation::write, 1, std::errc::no_space_on_device);
    key(FL_F + 10);
  }
  ASSERT_TRUE(driver.finished());
  ASSERT_TRUE(faults.failed());
  const std::string text = driver.seen().back().text();
  EXPECT_NE(text.find("\":\nDer er ikke mere plads på disken"), std::string::npos) << text;
  EXPECT_EQ(text.find("No space"), std::string::npos) << text;
  EXPECT_EQ(journal_file(), before);
  EXPECT_FALSE(book.get_journal().transaction_exists(Transaction_or_invoice_number("17")));
}

// ---- Moving voucher files fails after the posting; the print

TEST_F(Daybook_panel_test, FailedVoucherMoveThenPrintOfPostedLines) {
  create({rent("17", "Husleje juli"), rent("18", "Husleje august")});
  const fs::path outside = data.folder / "hentet";
  fs::create_directories(outside);
  book.add_daybook_voucher(Transaction_or_invoice_number("17"),
                           testing::make_file(outside, "kvittering.pdf", testing::pdf_bytes("a")));
  book.add_daybook_voucher(Transaction_or_invoice_number("18"),
                           testing::make_file(outside, "andet.pdf", testing::pdf_bytes("b")));
  // The daybook's copy of voucher 18's file is gone: moving it fails.
  for (const Daybook_voucher_record& r : book.get_daybook_vouchers().voucher_list())
    if (r.transaction_number == Transaction_or_invoice_number("18"))
      fs::remove(book.get_daybook_vouchers().voucher_folder() / r.proxy_filename);
  build();

  testing::Temp_folder pdf_folder;
  gui_test::Scripted_choosers choosers;
  choosers.choose(Chooser_kind::save_file, {(pdf_folder / "bogført.pdf").string()});
  gui_test::Modal_driver driver;
  driver.dialogue("Ikke alle bilagsfiler blev overført")
      .expect_text("Der var et problem under overførsel af bilagsfiler\nIkke alle filer blev overført til bogføringen\n"
                   "Følgende fejl registreredes:\nFejl under kopiering af \"andet.pdf\"")
      .press("Luk");
  driver.dialogue("Kolvaro").expect_text("Udskriv den bogførte kassekladde?").press("Ja (Enter)");
  driver.dialogue("Kolvaro - udskrift").press("Gem som PDF (Enter)");
  key(FL_F + 10);
  EXPECT_TRUE(driver.finished());

  EXPECT_TRUE(book.get_journal().transaction_exists(Transaction_or_invoice_number("18")));
  ASSERT_EQ(book.get_vouchers().voucher_list().size(), 1u);
  EXPECT_EQ(book.get_vouchers().voucher_list().begin()->transaction_number, Transaction_or_invoice_number("17"));
  const std::vector<std::string> lines = printing_test::text_lines(printing_test::pdf_text(pdf_folder / "bogført.pdf"));
  ASSERT_GE(lines.size(), 2u);
  const std::string heading = "Kladdeposter bogført ";
  ASSERT_EQ(lines[0].rfind(heading, 0), 0u) << lines[0];
  // The time as a user reads it: the date form with hours and minutes.
  std::string time = lines[0].substr(heading.size(), 16);
  ASSERT_EQ(time.size(), 16u) << lines[0];
  EXPECT_EQ(time[10], ' ') << lines[0];
  time[10] = 'T';
  EXPECT_TRUE(try_parse_date_time(time + ":00").is_set()) << lines[0];
  EXPECT_EQ(lines[1].rfind(book.get_name(), 0), 0u) << lines[1];
  std::string printed;
  for (const std::string& line : lines) printed += line + "\n";
  EXPECT_NE(printed.find("Husleje august"), std::string::npos);
  EXPECT_NE(printed.find("\nBilagsfiler:\nbilag 17, fil \"kvittering.pdf\"\n"), std::string::npos) << printed;
  EXPECT_EQ(printed.find("andet.pdf"), std::string::npos);

  // Afterwards the table shows the book's daybook under its own headings.
  EXPECT_EQ(panel->table().rows(), 1);
  EXPECT_EQ(panel->table().print_headings, (std::vector<std::string>{"Kassekladde", book.get_name()}));
}

}  // namespace
}  // namespace sarnik
