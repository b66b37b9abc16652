// The customers view driven by keys and clicks over a stored book: the list
// in Danish order with balances, the edit dialogue's refusals, deleting,
// showing and the jumps, the field switch, and the read-only view.
#include "kolvaro_gui/gui_test_kit.hpp"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "foundation/fault_injection.hpp"
#include "kolvaro_gui/chooser_test_support.hpp"
#include "kolvaro_gui/debtors/customers_panel.hpp"
#include "kolvaro_gui/debtors/customers_test_support.hpp"
#include "kolvaro_gui/recorded_requests.hpp"
#include "kolvaro_gui/toolkit/widget_creation.hpp"
#include "kolvaro_gui/toolkit/windows.hpp"

namespace sarnik {
namespace {

using gui_test::customer;
using gui_test::invoice;

// Works the customers view as a user does, by keys, buttons, menu items and dialogues, and checks
// the list, the book in memory and the files on disk. A test stores a book, sets `remembered` if
// it needs to, and only then calls open(), which builds the window and panel from them. Dialogues
// are modal, so their steps are queued in a Modal_driver before the key press or click that opens
// the first one, and finished() then tells whether all steps were used. Jumps to other views are
// only posted, and end up in `requests` once events are pumped.
const char* const new_title = "Kolvaro - Kundebog - Ny kunde";
const char* const edit_title = "Kolvaro - Kundebog - Redigér kunde";

// SetUp() is left to the base class, unlike in a fixture that opens its window there: the tests
// need different books, states and remembered customers in place before open().
class Customers_panel_test : public gui_test::Debtor_book_test {
 protected:
  void TearDown() override {
    // The panel writes to `remembered` and was given the book, so it has to go while both still
    // exist.
    window.reset();
    Debtor_book_test::TearDown();
  }
  // Shows the panel in a new window. The reference returned is good until window.reset().
  Customers_panel& open() {
    window = std::make_unique<Window>(look_and_feel.main_window_width_, look_and_feel.main_window_height_, "Kunder");
    panel = add_widget<Customers_panel>(requests, book, remembered);
    window->end();
    gui_test::show_and_draw(*window);
    return *panel;
  }
  void click_button(const char* label) {
    Fl_Button* button = gui_test::find_button(*window, label);
    // fail_test() must not return, as the next line uses the button.
    if (button == nullptr) gui_test::fail_test(std::string("no button ") + label);
    gui_test::click(*button);
  }
  // The row of the cursor and the rows marked.
  std::int64_t cursor_row() { return panel->table()->internal_get_selection().sr; }
  // Read from the first column of the table, so in the order shown; names() tells what is in the
  // book instead.
  std::vector<std::string> shortcuts() { return gui_test::column_texts(*panel->table(), 0); }

  sarnik::testing::Recorded_requests requests;
  // Goes both ways: the uuid put here before open() places the cursor, and the panel writes back
  // the customer it is on.
  std::string remembered;
  std::unique_ptr<Window> window;
  // Owned by the window, null until open().
  Customers_panel* panel = nullptr;
};

// A message's step: the dialogue titled `title` shows exactly `text`; `button`
// closes it.
void expect_message(gui_test::Modal_driver& driver, const std::string& title, const std::string& text,
                    const std::string& button) {
  // Only queues the steps. They run later, when the dialogue opens, so `text` is captured by value
  // and not by reference.
  driver.dialogue(title)
      .then([text](Fl_Window&, const gui_test::Dialogue_snapshot& seen) {
        // Stops the step before texts[1] is read if the dialogue has no such text, and prints what
        // it does show.
        ASSERT_GE(seen.texts.size(), 2u) << seen.text();
        EXPECT_EQ(seen.texts[1], text);
      }, "the text " + text)
      .press(button);
}

TEST_F(Customers_panel_test, ListedByShortcutInDanishOrderWithTheirBalances) {
  // Stored in another order than the one expected, with shortcuts in mixed letter case and all of
  // æ, ø and å, which Danish puts last in that order.
  store_book({customer("u1", "Åen", "Åens Bageri"), customer("u2", "bag", "Bageriet"), customer("u3", "Zulu", "Zulu"),
              customer("u4", "ærø", "Ærø Fisk"), customer("u5", "Abe", "Abeburet"), customer("u6", "øst", "Øst")},
             {invoice(1, "u1", "500,00"), invoice(2, "u3", "100,00"), invoice(3, "u3", "-175,00"),
              invoice(4, "u2", "200,00")});
  post("1", Simple_date(2024, 2, 1), "Faktura", "F1", "500,00");
  post("2", Simple_date(2024, 2, 1), "Faktura", "F2", "100,00");
  post("3", Simple_date(2024, 2, 2), "Kreditnota", "F3", "-175,00");
  post("4", Simple_date(2024, 2, 3), "Faktura", "F4", "200,00");
  // Pays F4 in full, so Bageriet shows 0,00 again. Zulu has 100,00 from F2 and -175,00 from F3,
  // which gives -75,00.
  post("5", Simple_date(2024, 2, 4), "Betaling", "F4", "-200,00");
  // Must be set before open(), which puts the cursor on this customer: Zulu, on row 2.
  remembered = "u3";
  Customers_panel& p = open();
  EXPECT_EQ(shortcuts(), (std::vector<std::string>{"Abe", "bag", "Zulu", "ærø", "øst", "Åen"}));
  EXPECT_EQ(gui_test::column_texts(*p.table(), 1)[5], "Åens Bageri");
  EXPECT_EQ(gui_test::column_texts(*p.table(), 4),
            (std::vector<std::string>{"0,00", "0,00", "-75,00", "0,00", "0,00", "500,00"}));
  EXPECT_EQ(p.table()->columns(), 5);
  EXPECT_EQ(cursor_row(), 2) << "on the remembered customer";
  const std::vector<std::string> texts = gui_test::snapshot(*window).texts;
  EXPECT_NE(std::find(texts.begin(), texts.end(), "Yderligere funktioner: højreklik i tabellen eller brug menutasten."),
            texts.end());
  EXPECT_EQ(Fl::focus(), p.table());

  // "Vis &alle felter" switches to 12 columns and back, the cursor on the
  // first row each time.
  gui_test::click(*p.all_fields_box());
  EXPECT_EQ(p.table()->columns(), 12);
  EXPECT_EQ(cursor_row(), 0);
  EXPECT_EQ(p.table()->get_display_text(0, 5, true), "");
  EXPECT_EQ(shortcuts().size(), 6u);
  // Leaves row 0 first, so that the check after the switch back shows the cursor being moved
  // there.
  gui_test::press_key(*window, FL_Down);
  gui_test::press_key(*window, 'a', FL_ALT);
  EXPECT_EQ(p.table()->columns(), 5);
  EXPECT_EQ(cursor_row(), 0);

  // A typed letter jumps; the view remembers the customer under the cursor.
  gui_test::type_text(*window, "z");
  EXPECT_EQ(cursor_row(), 2);
  // Closing the view is enough to store its customer; nothing needs to be pressed first.
  window.reset();
  EXPECT_EQ(remembered, "u3");
}

// With all twelve fields shown, a customer's name shows whole (it took an
// equal share with seven other columns, about 8 characters), and no text of
// any column is cut: the table scrolls sideways instead.
TEST_F(Customers_panel_test, AllFieldsShowTheWholeName) {
  // Long enough to need far more room than an equal share of the width, while Zulu beside it is
  // short.
  const std::string name = "Andelsselskabet Bageriet på Ærø";
  store_book({customer("u1", "bag", name), customer("u2", "z", "Zulu")}, {});
  Customers_panel& p = open();
  gui_test::click(*p.all_fields_box());
  ASSERT_EQ(p.table()->columns(), 12);
  // fl_width() measures in the font set last, and drawing may have left another one, so the font
  // and size of the table's text are set before anything is measured.
  fl_font(look_and_feel.font_, look_and_feel.label_size_);
  EXPECT_GE(p.table()->col_width(1), static_cast<int>(fl_width(name.c_str())));
  for (int c = 0; c < 12; ++c) {
    const auto& layout = p.table()->get_column_layout(c);
    for (const std::string& heading : {layout.heading1, layout.heading2})
      EXPECT_GE(p.table()->col_width(c), static_cast<int>(fl_width(heading.c_str()))) << heading << " is cut";
    for (int r = 0; r < p.table()->rows(); ++r) {
      const std::string text = p.table()->get_display_text(r, c, false);
      // Four pixels are added to the text, so that it has to fit with a small margin and not just
      // barely.
      EXPECT_LE(static_cast<int>(fl_width(text.c_str())) + 4, p.table()->col_width(c)) << text << " is cut";
    }
  }
}

TEST_F(Customers_panel_test, NewCustomerDialogueRefusesEmptyFieldsAndTakenNamesAndStaysOpen) {
  store_book({customer("u1", "a", "Anders"), customer("u2", "b", "Bent")}, {});
  open();
  gui_test::Modal_driver driver;
  // A refused dialogue opens again with what was typed, so each step below changes only the fields
  // it names. All of them run from the one click on "&Ny kunde" further down.
  driver.dialogue(new_title)
      .then([](Fl_Window&, const gui_test::Dialogue_snapshot& seen) {
        // The fields are labelled as a user names them.
        for (const char* label : {"Genvej", "Navn", "Adresse 4", "CVR-nr.", "Note 1", "Note 2"})
          EXPECT_NE(std::find(seen.texts.begin(), seen.texts.end(), label), seen.texts.end()) << label;
      })
      .press("&Gem");
  // Both fields are empty here, and Genvej is the one told: the shortcut is checked before the
  // name.
  expect_message(driver, "Kolvaro", "Feltet 'Genvej' må ikke være tomt", "OK");
  driver.dialogue(new_title).set_input("Genvej", "c").press("&Gem");
  expect_message(driver, "Kolvaro", "Feltet 'Navn' må ikke være tomt", "OK");
  // Such a name looks empty on the screen, so it is refused with the same message as an empty one.
  // Genvej still holds the c typed before, or that field would be named instead.
  driver.dialogue(new_title).set_input("Navn", "\xC2\xA0").press("&Gem");  // a no-break space
  expect_message(driver, "Kolvaro", "Feltet 'Navn' må ikke være tomt", "OK");
  driver.dialogue(new_title).set_input("Navn", "ANDERS").press("&Gem");
  expect_message(driver, "Kolvaro", "Kunde med navn eller genvej 'ANDERS' findes allerede", "OK");
  // Pasted from a web page: it shows as the other customer's name.
  driver.dialogue(new_title).set_input("Navn", "\u00A0ANDERS").press("&Gem");
  expect_message(driver, "Kolvaro", "Kunde med navn eller genvej 'ANDERS' findes allerede", "OK");
  // Carl is a free name, which leaves the shortcut B as the only clash, with Bent's b.
  driver.dialogue(new_title).set_input("Navn", "Carl").set_input("Genvej", "B").press("&Gem");
  expect_message(driver, "Kolvaro", "Kunde med navn eller genvej 'B' findes allerede", "OK");
  driver.dialogue(new_title)
      .set_input("Genvej", "c")
      .set_input("Navn", "Carl\u00A0Olsen")  // stored with a blank
      .set_input("Email", "  carl@eksempel.dk ")
      .set_input("Note 2", "god kunde")
      .press("&Gem");
  // The click returns only when the last dialogue has closed, so the steps must be queued before
  // it.
  click_button("&Ny kunde");
  EXPECT_TRUE(driver.finished());
  EXPECT_EQ(names(), (std::vector<std::string>{"Anders", "Bent", "Carl Olsen"}));
  const Customer carl = book.get_customers().find("c");
  // The blanks around the typed address are cut away before it is stored.
  EXPECT_EQ(carl.email, "carl@eksempel.dk");
  EXPECT_EQ(carl.note2, "god kunde");
  EXPECT_EQ(shortcuts(), (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_EQ(cursor_row(), 2) << "on the new customer";
  // Written as soon as the customer is saved, while the window is still open.
  EXPECT_EQ(remembered, carl.internal_uuid);
  EXPECT_NE(customers_file().find("\"carl@eksempel.dk\""), std::string::npos);

  // Fortryd leaves the book alone.
  const std::string before = customers_file();
  gui_test::Modal_driver cancel;
  // Both fields are valid and free, so only the cancelling can keep Dorte out of the book.
  cancel.dialogue(new_title).set_input("Genvej", "d").set_input("Navn", "Dorte").press("Fortryd (Esc)");
  gui_test::press_key(*window, 'n', FL_ALT);
  EXPECT_TRUE(cancel.finished());
  EXPECT_EQ(customers_file(), before);
  EXPECT_EQ(book.get_customers().size(), 3u);

  // A TAB pasted from a spreadsheet shows as "^I" and stands for a blank: as
  // a blank it makes a name like another's, and is stored as one.
  gui_test::Modal_driver pasted;
  // Relies on Carl Olsen having been saved above. The text is pasted and not set, so that it
  // passes through the field's own handling of a paste.
  pasted.dialogue(new_title)
      .set_input("Genvej", "co")
      .then([](Fl_Window& w, const gui_test::Dialogue_snapshot&) {
        gui_test::paste_into(gui_test::find_input(w, "Navn"), "Carl\tOlsen");
      }, "Carl<TAB>Olsen pasted")
      .press("&Gem");
  expect_message(pasted, "Kolvaro", "Kunde med navn eller genvej 'Carl Olsen' findes allerede", "OK");
  pasted.dialogue(new_title)
      .then([](Fl_Window& w, const gui_test::Dialogue_snapshot&) {
        // The new paste takes the place of the refused name; if it were added to it, the stored
        // name would not be just Carl Olsen Jr. The shortcut co is kept from the step before.
        gui_test::paste_into(gui_test::find_input(w, "Navn"), "Carl\tOlsen\tJr.");
        gui_test::paste_into(gui_test::find_input(w, "Adresse 1"), "Havnegade 1\t5000 Odense C");
      }, "a name and an address with TABs pasted")
      .press("&Gem");
  gui_test::press_key(*window, 'n', FL_ALT);
  EXPECT_TRUE(pasted.finished());
  const Customer junior = book.get_customers().find("co");
  EXPECT_EQ(junior.name, "Carl Olsen Jr.");
  EXPECT_EQ(junior.address1, "Havnegade 1 5000 Odense C");
}

// Enter saves a new customer ("&Gem"), with the name still being typed.
TEST_F(Customers_panel_test, EnterSavesANewCustomer) {
  store_book({customer("u1", "a", "Anders")}, {});
  open();
  gui_test::Modal_driver driver;
  driver.dialogue(new_title)
      .set_input("Genvej", "c")
      .then([](Fl_Window& w, const gui_test::Dialogue_snapshot&) {
        // The click puts the focus in the field and the letters are typed one by one, so Enter
        // comes while the field is still being edited.
        gui_test::click(gui_test::find_input(w, "Navn"));
        gui_test::type_text(w, "Carl");
      }, "the name typed")
      .key(FL_Enter);
  click_button("&Ny kunde");
  EXPECT_TRUE(driver.finished());
  EXPECT_EQ(names(), (std::vector<std::string>{"Anders", "Carl"}));
}

TEST_F(Customers_panel_test, EditKeepsItsOwnNameButRefusesAnotherCustomersName) {
  store_book({customer("u1", "a", "anders"), customer("u2", "b", "Bent")}, {});
  open();
  // Its own name in other letters, and its own name as its shortcut, are saved.
  gui_test::Modal_driver driver;
  // The steps belong to three edits: the first two save at once, and the third is refused twice
  // and then left with Escape.
  driver.dialogue(edit_title).set_input("Navn", "Anders").press("&Gem");
  // Anders may have his own name as his shortcut, since a customer is not compared with himself.
  driver.dialogue(edit_title).set_input("Genvej", "ANDERS").press("&Gem");
  // Another customer's name or shortcut, in any letter case, is refused.
  driver.dialogue(edit_title).set_input("Navn", "bent").press("&Gem");
  expect_message(driver, "Kolvaro", "Kunde med navn eller genvej 'bent' findes allerede", "OK");
  // The name is put back to Anders, so that only the shortcut B clashes.
  driver.dialogue(edit_title).set_input("Navn", "Anders").set_input("Genvej", "B").press("&Gem");
  expect_message(driver, "Kolvaro", "Kunde med navn eller genvej 'B' findes allerede", "OK");
  driver.dialogue(edit_title).key(FL_Escape);
  click_button("&Redigér kunde");
  // Looked at between the edits, to show that the first has saved the name before the second
  // changes the shortcut.
  EXPECT_EQ(book.get_customers().get("u1").name, "Anders");
  gui_test::press_key(*window, 'r', FL_ALT);
  gui_test::press_key(*window, 'r', FL_ALT);
  EXPECT_TRUE(driver.finished());
  const Customer anders = book.get_customers().get("u1");
  EXPECT_EQ(anders.name, "Anders");
  EXPECT_EQ(anders.shortcut, "ANDERS");
  EXPECT_EQ(book.get_customers().get("u2").name, "Bent");
  // The last entry is still the one for the new name, although the shortcut was changed after it:
  // a change of shortcut adds no entry of its own.
  EXPECT_EQ(book.get_journal().entry(book.get_journal().size() - 1).text, "Kunde 'anders'->'Anders'");
}

TEST_F(Customers_panel_test, UnchangedEditOrEscapeLeavesTheFilesAndTheCursor) {
  store_book({customer("u1", "a", "Anders"), customer("u2", "b", "Bent"), customer("u3", "c", "Carl")}, {});
  Customers_panel& p = open();
  // Puts the cursor on Bent, row 1, who is the customer edited in the rest of the test.
  gui_test::press_key(*window, FL_Down);
  const std::string customers_before = customers_file();
  // The journal is compared as well, since a changed name is entered there and an edit that saves
  // nothing must leave no entry.
  const std::string journal_before = testing::read_bytes(book.get_folder() / "posteringer.csv");
  gui_test::Modal_driver driver;
  // Three ways to change nothing: saving the fields untouched, Escape after typing, and closing
  // the dialogue's window after typing.
  driver.dialogue(edit_title)
      .then([](Fl_Window&, const gui_test::Dialogue_snapshot& seen) {
        EXPECT_EQ(seen.input("Genvej"), "b");
        EXPECT_EQ(seen.input("Navn"), "Bent");
        EXPECT_EQ(seen.buttons, (std::vector<std::string>{"Fortryd (Esc)", "&Gem"}));
      })
      .press("&Gem");
  driver.dialogue(edit_title).set_input("Navn", "Bente").key(FL_Escape);
  driver.dialogue(edit_title).set_input("Navn", "Bente").close();
  click_button("&Redigér kunde");
  click_button("&Redigér kunde");
  p.edit_customer();
  EXPECT_TRUE(driver.finished());
  EXPECT_EQ(customers_file(), customers_before);
  EXPECT_EQ(testing::read_bytes(book.get_folder() / "posteringer.csv"), journal_before);
  EXPECT_EQ(cursor_row(), 1);

  // A failed save is shown and changes nothing.
  Fault_injecting_file_system faults;
  // The very first rename fails, so the new file never takes the place of the old one.
  faults.fail_call(File_operation::rename, 1);
  {
    Scoped_file_system scope(faults);
    gui_test::Modal_driver failing;
    failing.dialogue(edit_title).set_input("Telefon", "12 34 56 78").press("&Gem");
    failing.dialogue("Kolvaro")
        .expect_text("Fejl ved redigering af kunde:\n")
        .press("Luk");
    p.edit_customer();
    EXPECT_TRUE(failing.finished());
  }
  // Without this check the test could pass on an error that had nothing to do with the rename.
  EXPECT_TRUE(faults.failed());
  EXPECT_EQ(customers_file(), customers_before);
  // The phone number must be gone from memory too, or the book would show what the file does not
  // hold.
  EXPECT_EQ(book.get_customers().get("u2").phone, "");
  // The same edit is made again without the fault, which shows that the failed save left the view
  // fit for use and the cursor still on Bent.
  gui_test::Modal_driver saving;
  saving.dialogue(edit_title).set_input("Telefon", "12 34 56 78").press("&Gem");
  p.edit_customer();
  EXPECT_TRUE(saving.finished());
  EXPECT_EQ(book.get_customers().get("u2").phone, "12 34 56 78");
  EXPECT_EQ(cursor_row(), 1);
}

TEST_F(Customers_panel_test, DeletingAsksAndCustomersWithInvoicesAreNotDeleted) {
  // Only Anders has an invoice, so of the two customers marked below one may be deleted and the
  // other not.
  store_book({customer("u1", "a", "Anders"), customer("u2", "b", "Bent"), customer("u3", "c", "Carl")},
             {invoice(7, "u1", "100,00")});
  Customers_panel& p = open();
  const std::string before = customers_file();
  gui_test::press_key(*window, FL_Down, FL_SHIFT);
  // With two rows marked, the commands for a single customer are left out of the menu. The " ---"
  // is not part of the name an item is chosen by, as the call to choose_menu_item() below shows.
  EXPECT_EQ(gui_test::menu_labels(*p.table()), (std::vector<std::string>{"Slet valgte kunder (DEL) ---", "Kopiér",
                                                                         "Kopiér alt"}));
  // The steps serve two attempts: the first question is answered no, and the second yes, which
  // then brings the error.
  gui_test::Modal_driver driver;
  expect_message(driver, "Kolvaro", "Bekræft sletning af:\na, Anders\nb, Bent\n", "Nej, fortryd (Esc)");
  driver.dialogue("Kolvaro").expect_text("Bekræft sletning af:").press("Sle&t");
  expect_message(driver, "Kolvaro",
                 "Fejl ved sletning af kunder:\nKunde 'Anders' kan ikke slettes, da der er registreret fakturaer "
                 "hørende til denne kunde",
                 "Luk");
  gui_test::press_key(*window, FL_Delete);
  EXPECT_EQ(customers_file(), before);
  EXPECT_EQ(p.table()->get_result().size(), 2u) << "the marked rows stay marked after the question";
  gui_test::choose_menu_item(*p.table(), "Slet valgte kunder (DEL)");
  EXPECT_TRUE(driver.finished());
  EXPECT_EQ(customers_file(), before);
  // Deleting is all or nothing: Bent has no invoices, but stays because Anders, marked with him,
  // cannot go.
  EXPECT_EQ(book.get_customers().size(), 3u);
  EXPECT_EQ(cursor_row(), 0);

  // Bent alone, by the button.
  gui_test::press_key(*window, FL_Down);
  gui_test::Modal_driver one;
  expect_message(one, "Kolvaro", "Bekræft sletning af:\nb, Bent\n", "Sle&t");
  click_button("Slet kunde (DEL)");
  EXPECT_TRUE(one.finished());
  EXPECT_EQ(names(), (std::vector<std::string>{"Anders", "Carl"}));
  EXPECT_EQ(book.get_journal().entry(book.get_journal().size() - 1).text, "Slettet kunde 'Bent'");
}

TEST_F(Customers_panel_test, ShowingAndJumpingAskTheMainWindow) {
  store_book({customer("u1", "a", "Anders"), customer("u2", "b", "Bent")}, {invoice(3, "u2", "250,00")});
  post("1", Simple_date(2024, 2, 1), "Faktura", "F3", "250,00");
  Customers_panel& p = open();
  gui_test::press_key(*window, FL_Down);
  // One row is marked, so the commands for a single customer are there, ahead of deleting and
  // copying.
  EXPECT_EQ(gui_test::menu_labels(*p.table()),
            (std::vector<std::string>{"Vis kundek&onto", "Vis fak&turaer", "Vis &kunde", "&Redigér kunde",
                                      "Slet kunde (DEL) ---", "Kopiér", "Kopiér alt"}));
  gui_test::Modal_driver driver;
  driver.dialogue("Kolvaro - Kundebog - Vis Kunde")
      .then([](Fl_Window& w, const gui_test::Dialogue_snapshot& seen) {
        EXPECT_EQ(seen.input("Navn"), "Bent");
        EXPECT_EQ(seen.buttons, std::vector<std::string>{"Luk (Esc)"});
        EXPECT_NE(seen.text().find("Samlet fakturasaldo: 250,00 kr"), std::string::npos) << seen.text();
        // The dialogue has the same fields as the one for editing, but they cannot be typed in,
        // and its only button closes it.
        EXPECT_TRUE(gui_test::find_input(w, "Navn").readonly());
      })
      .key(FL_Escape);
  gui_test::double_click_row(*p.table(), 1);
  EXPECT_TRUE(driver.finished());
  EXPECT_EQ(cursor_row(), 0) << "showing puts the cursor on the first row";
  EXPECT_EQ(book.get_customers().get("u2").name, "Bent");

  // Showing Bent has moved the cursor to the first row, so it is put back on him before the jumps.
  gui_test::press_key(*window, FL_Down);
  click_button("Vis fak&turaer");
  gui_test::choose_menu_item(*p.table(), "Vis kundek&onto");
  // The jumps wait for the event loop, so that the view is not replaced while its own click is
  // still being handled.
  EXPECT_TRUE(requests.calls.empty()) << "posted, not run";
  gui_test::pump_until([&] { return requests.calls.size() == 2; }, 5.0, "the two requests");
  // The requests arrive in the order they were asked for, each with the uuid of the customer under
  // the cursor.
  EXPECT_EQ(requests.calls,
            (std::vector<std::string>{"show_invoices_customer(u2)", "show_specific_customer_account_sheet(u2)"}));
}

TEST_F(Customers_panel_test, ClosedBookOnlyShowsAndJumps) {
  store_book({customer("u1", "a", "Anders"), customer("u2", "b", "Bent")}, {});
  // Set before open(), because the panel picks its buttons by the state of the book.
  Book_test_access::set_states(book, true, false);
  Customers_panel& p = open();
  EXPECT_TRUE(p.read_only());
  for (const char* label : {"Slet kunde (DEL)", "&Ny kunde", "&Redigér kunde", "Tilføj poster fra &csv-fil"})
    EXPECT_EQ(gui_test::find_button(*window, label), nullptr) << label;
  for (const char* label : {"Vis kundek&onto", "Vis fak&turaer", "Vis &kunde"})
    EXPECT_NE(gui_test::find_button(*window, label), nullptr) << label;
  EXPECT_NE(p.all_fields_box(), nullptr);
  EXPECT_EQ(gui_test::menu_labels(*p.table()),
            (std::vector<std::string>{"Vis kundek&onto", "Vis fak&turaer", "Vis &kunde ---", "Kopiér", "Kopiér alt"}));
  // Two rows marked in a book that cannot be changed leave nothing but copying: showing and
  // jumping need a single customer, and deleting is not offered.
  gui_test::press_key(*window, FL_Down, FL_SHIFT);
  EXPECT_EQ(gui_test::menu_labels(*p.table()), (std::vector<std::string>{"Kopiér", "Kopiér alt"}));
  // Delete asks nothing (an unexpected dialogue would fail the test).
  gui_test::press_key(*window, FL_Delete);
  // There is no "&Ny kunde" button to answer this key, so no dialogue opens and the book keeps its
  // two customers.
  gui_test::press_key(*window, 'n', FL_ALT);
  EXPECT_EQ(book.get_customers().size(), 2u);
}

// The printout carries "Kundeliste" and the book's name above the rows in the
// order listed, each with its balance.
TEST_F(Customers_panel_test, PrintsTheListUnderItsHeadings) {
  // Øster is stored first but must be printed last, since ø comes after z.
  store_book({customer("u1", "ø", "Øster ApS"), customer("u2", "b", "Bent"), customer("u3", "z", "Zulu")},
             {invoice(1, "u1", "1250,50")});
  post("1", Simple_date(2024, 2, 1), "Faktura", "F1", "1250,50");
  Customers_panel& p = open();
  const std::string text = gui_test::printed_text(p);
  EXPECT_NE(text.find("Kundeliste"), std::string::npos) << text;
  EXPECT_NE(text.find("Kundebog"), std::string::npos) << text;
  // The shortcut and the name stand on one line of the printout with a blank between them.
  const std::size_t bent = text.find("b Bent");
  const std::size_t zulu = text.find("z Zulu");
  // The balance posted as 1250,50 is printed with a point between the thousands.
  const std::size_t oester = text.find("ø Øster ApS 1.250,50");
  ASSERT_NE(bent, std::string::npos) << text;
  EXPECT_LT(bent, zulu);
  EXPECT_LT(zulu, oester) << text;
}

TEST_F(Customers_panel_test, EmptyRegisterActionsDoNothing) {
  store_book({}, {});
  // A uuid that no customer has, as when the remembered customer has since been deleted. Opening
  // the view clears it.
  remembered = "gone";
  Customers_panel& p = open();
  EXPECT_EQ(p.table()->rows(), 0);
  EXPECT_EQ(remembered, "");
  // Called directly, since there is no row to click. Each must return without a dialogue when no
  // customer is under the cursor.
  p.show_customer();
  p.show_invoices();
  p.show_customer_account();
  p.edit_customer();
  p.delete_customers();
  gui_test::press_key(*window, FL_Delete);
  // Requests are posted and not run at once, so without this wait the list of calls would be empty
  // even if one had been made.
  gui_test::pump(0.05);
  EXPECT_TRUE(requests.calls.empty());
  window.reset();
  // Closing a view without rows must leave the string empty too.
  EXPECT_EQ(remembered, "");
}

}  // namespace
}  // namespace sarnik
