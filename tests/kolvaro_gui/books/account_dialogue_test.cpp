// The account dialogue over a stored book: each refusal with its text and the
// field that gets the focus, what a save stores (the number read from its
// text, the shortcuts split, the ERST number read from its text), the locked
// fields of an existing account, and cancelling.
#include "kolvaro_gui/gui_test_kit.hpp"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "kolvaro_gui/books/account_dialogue.hpp"
#include "kolvaro_gui/books/books_test_support.hpp"
#include "kolvaro_gui/chooser_test_support.hpp"
#include "kolvaro_gui/toolkit/program_erst_chart.hpp"

namespace sarnik {
namespace {

// Passed to Modal_driver::dialogue in the refusal loop as the title of the message window that
// each refusal opens.
const char* const error_title = "Fejl ved redigering af konto";

// A small ERST chart: 12 and 30 operating lines, 100 AKTIVER, 150 an asset
// line, 200 PASSIVER, 250 a liability line, 90 a sum line.
ERST_chart small_erst_chart() {
  ERST_chart chart;
  // Takes the map key and the account's own number from the same argument, so the two cannot
  // differ.
  const auto line = [&chart](int number, const std::string& kind, const std::string& text) {
    chart.accounts[ERST_account_number{number}] = ERST_account{ERST_account_number{number}, kind, text};
  };
  // The kind decides whether an account may refer to the line: 100 is refused because it is an
  // "Overskrift", while 12 and 150, with an empty kind, can be stored.
  line(1, "Overskrift", "RESULTATOPGØRELSE");
  line(12, "", "Salg");
  line(30, "", "Vareforbrug");
  line(90, "Sum", "Resultat");
  line(100, "Overskrift", "AKTIVER");
  line(150, "", "Bank");
  line(200, "Overskrift", "PASSIVER");
  line(250, "", "Gæld");
  chart.assets_start = ERST_account_number{100};
  chart.liabilities_start = ERST_account_number{200};
  return chart;
}

// The chooser's indexes of the types the cases use.
constexpr int income = 0;
constexpr int asset = 2;
constexpr int liability = 3;
constexpr int sum_income = 4;
constexpr int sum_assets = 6;
constexpr int sum_liabilities = 7;
// The last index of the chooser. The index must lie in 0 to 9, and account_type_from_index gives
// an internal error for 10.
constexpr int text = 9;

// Holds a stored book with the small chart, the ERST chart that references are checked against,
// the slot for the saved number and the dialogue under test. The dialogue is given the book and
// the address of the slot, so it is declared last and destroyed before them.
class Account_dialogue_test : public gui_test::Gui_test {
 protected:
  // Destroys the dialogue while the test is still running its teardown. Left to the member's
  // destructor, it would live until after Gui_test::TearDown.
  void TearDown() override {
    dialogue.reset();
    Gui_test::TearDown();
  }
  // An empty Account_number opens the dialogue for a new account, and the number of an existing
  // one opens that account for editing. The returned reference is valid until the next open or
  // dialogue.reset().
  Edit_account_dialogue& open(Account_number number, bool type_may_change = false) {
    dialogue = std::make_unique<Edit_account_dialogue>(book, "Kolvaro - Vorbik 2024 - Redigér konto", number, &result,
                                                        type_may_change);
    gui_test::show_and_draw(*dialogue);
    return *dialogue;
  }

  // The book is created through this folder, so the folder comes before it in the order of the
  // members.
  books_test::Stored_book_folder folder;
  gui_test::Scoped_erst_chart erst{small_erst_chart()};
  Book book = folder.data.create("Vorbik 2024", books_test::small_chart());
  // A number that no test expects. When the slot is found empty or at 5000 after open, the
  // dialogue must have written it.
  Account_number result{4242};
  std::unique_ptr<Edit_account_dialogue> dialogue;
};

// Fills a new dialogue for each case, saves with Alt+G, reads the message and closes it, then
// checks the focus, the input left in place and that nothing was stored.
TEST_F(Account_dialogue_test, EachRefusalIsShownAndItsFieldGetsTheFocus) {
  // Number 7000 is free in the chart, so a case that uses it is stopped only by the fault it
  // names. Equal numbers count as a fault too: a sum account 3000 that sums from 3000 is refused.
  // "1000 Salg" is read as 1000 and so meets the existing account. Account_field::none marks a
  // refusal that sends the focus to no particular field.
  const struct Case {
    const char* number;
    const char* name;
    int type;
    const char* shortcuts;
    const char* vat_code;
    const char* sum_from;
    bool balance_display;
    const char* erst;
    const char* refusal;
    Account_field focus;
  } cases[] = {
      {"abc", "Konto", income, "", "", "", false, "", "Kontonummer: \"abc\" er ikke et gyldigt kontonummer",
       Account_field::number},
      {"0", "Konto", income, "", "", "", false, "", "Kontonummer: \"0\" er ikke et gyldigt kontonummer",
       Account_field::number},
      {"123456", "Konto", income, "", "", "", false, "", "Kontonummer: \"123456\" er ikke et gyldigt kontonummer",
       Account_field::number},
      {"7000", "", income, "", "", "", false, "", "Kontonavn mangler", Account_field::name},
      {"7000", "Konto", asset, "", "", "1000", false, "", "Sumfra kan kun angives for sumkonti", Account_field::sum_from},
      {"7000", "Aktiver", sum_assets, "", "", "", false, "", "Sumfra: \"\" er ikke et gyldigt kontonummer",
       Account_field::sum_from},
      {"3000", "Sum", sum_income, "", "", "3000", false, "", "Sum-fra er ikke lavere end kontonummeret for Sumkontoen",
       Account_field::none},
      {"7000", "Overskrift", text, "o", "", "", false, "", "Genvej kan kun angives for regulære konti",
       Account_field::shortcuts},
      {"7000", "Gæld", liability, "", "I25", "", false, "", "Momskode kan kun angives for driftkonti",
       Account_field::vat_code},
      {"7000", "Overskrift", text, "", "", "", true, "", "Saldovisning i kassekladde kan kun angives for regulære konti",
       Account_field::balance_display},
      {"7000", "Passiver", sum_liabilities, "", "", "6000", false, "12",
       "ERST kontonummer: kan kun angives for regulære konti", Account_field::erst},
      {"7000", "Salg", income, "", "", "", false, "x12", "ERST kontonummer: 'x12' er ikke gyldigt", Account_field::erst},
      {"7000", "Bank", asset, "", "", "", false, "12",
       "ERST kontonummer: Konto 7000 henviser til ERST-konto 12, der ikke er en aktivkonto.", Account_field::erst},
      {"7000", "Salg", income, "", "", "", false, "100",
       "ERST kontonummer: Konto 7000 henviser til ERST-konto 100, der er markeret som 'Overskrift'",
       Account_field::erst},
      {"1000 Salg", "Salg igen", income, "", "", "", false, "", "Konto 1000 findes allerede i kontoplanen",
       Account_field::none},
      {"7000", "bank", income, "", "", "", false, "", "Navnet \"bank\" er allerede brugt til konto 5000",
       Account_field::none},
      // Digits alone typed in the daybook mean the account of that number:
      // such a name or shortcut would never reach this account.
      {"7000", "1000", income, "", "", "", false, "",
       "Konto 7000 kan ikke have navnet \"1000\", som er nummeret på konto 1000, Salg.\nEt navn eller en genvej af "
       "cifre alene må ikke være en anden kontos nummer:\nindtastet betyder cifrene altid kontoen med det nummer.",
       Account_field::none},
      {"7000", "Renter", income, "s;5100", "", "", false, "",
       "Konto 7000 kan ikke have genvejen \"5100\", som er nummeret på konto 5100, Kasse.\nEt navn eller en genvej af "
       "cifre alene må ikke være en anden kontos nummer:\nindtastet betyder cifrene altid kontoen med det nummer.",
       Account_field::none},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.refusal);
    Edit_account_dialogue& d = open(Account_number{});
    d.number_field()->set_text(c.number);
    d.name_field()->set_text(c.name);
    d.type_choice()->value(c.type);
    d.shortcuts_field()->set_text(c.shortcuts);
    d.vat_code_field()->set_text(c.vat_code);
    d.sum_from_field()->set_text(c.sum_from);
    d.balance_display_button()->value(c.balance_display ? 1 : 0);
    d.erst_field()->set_text(c.erst);
    // The focus starts in the number field; a case whose field is that one
    // moves it away first.
    Fl::focus(d.name_field()->input_);
    if (c.focus == Account_field::name) Fl::focus(d.number_field()->input_);
    // The script must be complete before the key is pressed: the message window is modal, so
    // press_key comes back only after the script has pressed "Luk".
    gui_test::Modal_driver driver;
    driver.dialogue(error_title)
        .then([&c](Fl_Window&, const gui_test::Dialogue_snapshot& s) { EXPECT_EQ(books_test::message_text(s), c.refusal); })
        .press("Luk");
    // Alt+G is the shortcut that FLTK takes from the "&" in the label "&Gem".
    gui_test::press_key(d, 'g', FL_ALT);
    EXPECT_TRUE(driver.finished());
    EXPECT_TRUE(d.shown()) << "the dialogue stays open";
    EXPECT_EQ(gui_test::input_value(*d.number_field()->input_), c.number) << "the input stays";
    if (c.focus == Account_field::none)
      EXPECT_TRUE(d.contains(Fl::focus())) << "the focus is back in the dialogue, where the user left it";
    else
      EXPECT_TRUE(d.widget(c.focus)->contains(Fl::focus())) << "the field at fault has the focus";
    // Opening with an empty number emptied the slot, so an empty slot here means that the refused
    // save did not write it.
    EXPECT_EQ(result, Account_number{}) << "nothing saved";
    // open() builds the next dialogue before the assignment destroys the old one. Without this
    // reset two dialogues would exist at the same time.
    dialogue.reset();
  }
  // Still the four accounts of the small chart: an account added in spite of its refusal would
  // make it five.
  EXPECT_EQ(book.get_layout().size(), 4u);
}

// Follows one new account from the fields to the slot, the book in memory and the file on disk.
TEST_F(Account_dialogue_test, ANewAccountIsSavedAsTyped) {
  Edit_account_dialogue& d = open(Account_number{});
  EXPECT_EQ(result, Account_number{}) << "the slot holds the number given";
  EXPECT_EQ(d.type_choice()->value(), income);
  EXPECT_EQ(d.balance_display_button()->value(), 0);
  EXPECT_TRUE(d.number_field()->contains(Fl::focus()));
  // Goes into the number field, which has the focus. Only the leading number counts: 1010 is
  // stored, and the word after it does not reach the name.
  gui_test::type_text(d, "1010 Bank");
  gui_test::set_input(d, "Kontonavn", "Salg af ydelser");
  // The blanks around each part are dropped, which leaves "ydelser" and "ydelse".
  gui_test::set_input(d, "Genvej(e)", " ydelser ; ydelse ");
  gui_test::set_input(d, "Momskode", "S");
  // Leading digits are enough here, so "12x" is stored as 12, whereas "x12" is refused in the test
  // above.
  d.erst_field()->set_text("12x");
  gui_test::click(*gui_test::find_button(d, "&Gem"));
  EXPECT_FALSE(d.shown());
  EXPECT_EQ(result, Account_number{1010});
  const Account_description saved = book.get_layout().get(Account_number{1010});
  EXPECT_EQ(saved.name, "Salg af ydelser");
  EXPECT_EQ(saved.type, Account_type::income);
  EXPECT_EQ(saved.shortcuts, (std::vector<std::string>{"ydelser", "ydelse"}));
  EXPECT_EQ(saved.vat_code, "S");
  EXPECT_EQ(saved.erst_number(), ERST_account_number{12});
  // Reads the chart back from disk and compares the whole description, so a field that is lost in
  // writing or reading fails the test even if the book in memory is right.
  EXPECT_EQ(read_layout_file(book.get_folder() / "kontoplan.csv").get(Account_number{1010}), saved);
}

// Enter saves ("&Gem"), with the name still being typed.
TEST_F(Account_dialogue_test, EnterSavesANewAccount) {
  Edit_account_dialogue& d = open(Account_number{});
  gui_test::type_text(d, "1010");
  // The click moves the focus from the number field, where it starts, so that the next text goes
  // into the name.
  gui_test::click(gui_test::find_input(d, "Kontonavn"));
  gui_test::type_text(d, "Salg af ydelser");
  gui_test::press_key(d, FL_Enter);
  EXPECT_FALSE(d.shown());
  EXPECT_EQ(result, Account_number{1010});
  EXPECT_EQ(book.get_layout().get(Account_number{1010}).name, "Salg af ydelser");
}

// Opens three dialogues in turn: an asset account, the same account with permission to change its
// type, and a sum account. The first one is also saved, to show that values left alone survive the
// way through the fields.
TEST_F(Account_dialogue_test, AnExistingAccountShowsItsValuesAndLocksWhatItsTypeDoesNotUse) {
  // Gives account 5000 shortcuts, the balance display and an ERST number, so that the dialogue has
  // a value to show in each of those fields.
  book.update_account(Account_description(Account_number{5000}, "Bankkonto", Account_type::asset,
                                          std::vector<std::string>{"bank", "b"}, "", {}, true,
                                          ERST_account_number{150}));
  {
    Edit_account_dialogue& d = open(Account_number{5000});
    EXPECT_EQ(result, Account_number{5000});
    EXPECT_EQ(gui_test::input_value(*d.number_field()->input_), "5000");
    EXPECT_NE(d.number_field()->input_->readonly(), 0);
    EXPECT_EQ(gui_test::input_value(*d.shortcuts_field()->input_), "bank;b");
    EXPECT_NE(d.vat_code_field()->input_->readonly(), 0) << "not an operating account";
    EXPECT_NE(d.sum_from_field()->input_->readonly(), 0);
    EXPECT_EQ(d.balance_display_button()->value(), 1);
    EXPECT_EQ(d.erst_field()->get_text(), "150");
    EXPECT_STREQ(d.erst_name_label()->label(), "Bank");
    EXPECT_TRUE(d.name_field()->contains(Fl::focus()));
    const std::vector<std::string> texts = gui_test::snapshot(d).texts;
    EXPECT_NE(std::find(texts.begin(), texts.end(), "(Se momskoder under Vis->Momskoder.)"), texts.end());
    std::vector<bool> active;
    // An entry counts as active when its FL_MENU_INACTIVE flag is clear. Of the indexes 0 to 9
    // only 2, asset, may be.
    for (int i = 0; i <= 9; ++i) active.push_back((d.type_choice()->mode(i) & FL_MENU_INACTIVE) == 0);
    EXPECT_EQ(active, (std::vector<bool>{false, false, true, false, false, false, false, false, false, false}))
        << "only its own type";
    EXPECT_EQ(d.type_choice()->value(), asset);
    gui_test::set_input(d, "Kontonavn", "Driftskonto");
    gui_test::click(*gui_test::find_button(d, "&Gem"));
    EXPECT_FALSE(d.shown());
  }
  const Account_description saved = book.get_layout().get(Account_number{5000});
  EXPECT_EQ(saved.name, "Driftskonto");
  // The shortcuts were shown joined as "bank;b" and are split again on saving, so an unchanged
  // field gives back the same two.
  EXPECT_EQ(saved.shortcuts, (std::vector<std::string>{"bank", "b"}));
  EXPECT_TRUE(saved.show_balance_in_daybook);
  dialogue.reset();

  // With the temporary permission every type can be chosen.
  Edit_account_dialogue& d = open(Account_number{5000}, true);
  for (int i = 0; i <= 9; ++i) EXPECT_EQ(d.type_choice()->mode(i) & FL_MENU_INACTIVE, 0) << i;
  dialogue.reset();

  // A sum account: no shortcuts, no VAT code, no balance display.
  book.add_account(Account_description(Account_number{6999}, "Passiver i alt", Account_type::sum_liabilities,
                                       std::string(), "", Account_number{6000}, false, {}));
  // The sum starts at 6000, below the account's own number 6999, as a sum account needs. Its
  // shortcuts field is shown but locked, while the balance button is hidden altogether.
  Edit_account_dialogue& sum = open(Account_number{6999});
  EXPECT_EQ(gui_test::input_value(*sum.sum_from_field()->input_), "6000");
  EXPECT_NE(sum.shortcuts_field()->input_->readonly(), 0);
  EXPECT_FALSE(sum.balance_display_button()->visible());
}

TEST_F(Account_dialogue_test, CancellingLeavesTheBookAndTheResultSlot) {
  // Taken before the dialogue opens, so a file written by opening, typing or cancelling would show
  // up in the comparison at the end.
  const auto files_before = test::folder_picture(folder.data.folder.path());
  Edit_account_dialogue& d = open(Account_number{});
  gui_test::type_text(d, "7000");
  gui_test::set_input(d, "Kontonavn", "Ny");
  // No Modal_driver is set up here: Escape closes the dialogue at once, without a question about
  // the typed values.
  gui_test::press_key(d, FL_Escape);
  EXPECT_FALSE(d.shown());
  // The slot keeps the empty number it got on opening, not the 4242 from before, so a caller finds
  // no account number after a cancel.
  EXPECT_EQ(result, Account_number{});
  EXPECT_EQ(test::folder_picture(folder.data.folder.path()), files_before);
}

// Reading stops at the first empty part: "a;;b" gives only "a", and ";a" gives nothing at all.
// Blanks are removed inside a part as well, so "to ord" becomes "toord".
TEST(Account_form_test, ShortcutsAreSplitAtSemicolonsUpToTheFirstEmptyOne) {
  const struct Case {
    const char* typed;
    std::vector<std::string> shortcuts;
  } cases[] = {
      {" bank ; kasse ", {"bank", "kasse"}},
      {"a;;b", {"a"}},
      {";a", {}},
      {"a;", {"a"}},
      {"", {}},
      {"to ord;\ttab", {"toord", "tab"}},
  };
  for (const Case& c : cases) EXPECT_EQ(split_shortcuts(c.typed), c.shortcuts) << c.typed;
}

// Checks both ends of the index range and the values just outside them, -1 and 10, which raise an
// error that names the number.
TEST(Account_form_test, TypesByChooserIndex) {
  EXPECT_EQ(account_type_from_index(0), Account_type::income);
  EXPECT_EQ(account_type_from_index(9), Account_type::text);
  for (int bad : {-1, 10}) EXPECT_EQ(test::error_of([&] { account_type_from_index(bad); }),
                                     "Intern fejl: der er ingen kontotype med nummer " + std::to_string(bad));
}

}  // namespace
}  // namespace sarnik
