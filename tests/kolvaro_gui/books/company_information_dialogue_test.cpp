// The company information dialogue on a stored book: what it shows, how the
// payment term is read and stored, the required values in their order, what
// reaches firma.csv, the completeness flag after each way of closing, and a
// failed write that leaves everything as it was.
#include "kolvaro_gui/gui_test_kit.hpp"

#include <FL/Fl_Input.H>

#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "foundation/fault_injection.hpp"
#include "kolvaro_engine/book_files_batch.hpp"
#include "kolvaro_gui/books/books_test_support.hpp"
#include "kolvaro_gui/books/company_information_dialogue.hpp"
#include "kolvaro_gui/toolkit/look_and_feel.hpp"

namespace sarnik {
namespace {

using Company = std::map<std::string, std::string>;

// The title that refusal_of_save expects, both for a value that is missing or invalid and for a
// file that could not be written.
const char* const error_title = "fejl ved opdatering af fakturaskabelon";

// Each test gets a newly stored book without company data. Tests put values in with store(), work
// through a dialogue on `book`, and use reopened() to see what really reached the folder.
class Company_information_dialogue_test : public gui_test::Gui_test {
 protected:
  void SetUp() override {
    gui_test::Gui_test::SetUp();
    book = folder.data.create("Vorbik 2024", books_test::small_chart());
  }
  // Goes past the dialogue's checks, so a test can store what the dialogue would refuse, such as a
  // payment term of 400. The whole map is replaced: keys missing from `company` do not survive
  // from an earlier call.
  void store(const Company& company) { book.update_company_information(company); }
  // Reads the book again from its folder. The fixture's own book is emptied on the way, so a test
  // that goes on must assign the result to `book`; the others call this last.
  Book reopened() {
    // Copied first, since the next line replaces the book that knows its name.
    const std::string name = book.get_name();
    book = Book();
    return folder.data.open(name);
  }

  // Declared before the book so that it is destroyed after it; the book's folder outlives the
  // book.
  books_test::Stored_book_folder folder;
  Book book;
};

// Fills the text fields from `company` (keys it lacks are emptied, the
// payment term becomes 14) and sets the FI button.
void fill(Edit_company_information_dialogue& d, const Company& company, bool fi_code) {
  // Runs through the dialogue's fields and not through `company`, so that fields without a value
  // are cleared too.
  for (const Company_field& f : company_fields) {
    // The FI code has a button instead of a text field, and it is set separately at the end.
    if (any_input_field* field = d.field(f.key)) {
      const auto found = company.find(std::string(f.key));
      // A given value comes first, then 14 for the payment term, otherwise nothing. With
      // complete_company, "respit" becomes "14" and "firmaweb" empty.
      field->set_text(found != company.end() ? found->second : f.key == payment_term_key ? "14" : "");
    }
  }
  d.fi_code_button()->value(fi_code ? 1 : 0);
}

// Types `text` into the field as the user does.
void type_into(Edit_company_information_dialogue& d, std::string_view key, const std::string& text) {
  any_input_field* field = d.field(key);
  ASSERT_NE(field, nullptr) << key;
  // Emptied first, since typing adds to the text already there. The click then gives the field the
  // focus, because the keys are sent to the window and not to a field.
  field->clear_text();
  gui_test::click(*field->input_);
  gui_test::type_text(d, text);
}

// Presses "&Gem" and answers the refusal that must follow with "Luk".
std::string refusal_of_save(Edit_company_information_dialogue& d) {
  // The answer is queued before the click, as the message is modal and holds up the click until it
  // is closed.
  gui_test::Modal_driver driver;
  // Stays as it is if no message comes, so a comparison in the calling test then fails with a
  // readable text.
  std::string text = "(no message)";
  driver.then([&](Fl_Window&, const gui_test::Dialogue_snapshot& s) {
          EXPECT_EQ(s.title, error_title);
          text = books_test::message_text(s);
        })
      .press("Luk");
  gui_test::click(*gui_test::find_button(d, "&Gem"));
  EXPECT_TRUE(driver.finished());
  return text;
}

TEST_F(Company_information_dialogue_test, ABookWithoutFirmaCsvOpensEmptyWithTheUsualTerm) {
  const std::filesystem::path firma = book.get_folder() / "firma.csv";
  // The checksum file goes too, so that none is left behind for a file that no longer exists.
  std::filesystem::remove(firma);
  std::filesystem::remove(firma.string() + ".checksum");
  book = reopened();

  Edit_company_information_dialogue d(book, nullptr);
  gui_test::show_and_draw(d);
  EXPECT_STREQ(d.label(), "Kolvaro - Redigér faste fakturadata - Vorbik 2024");
  for (const Company_field& f : company_fields) {
    // The FI code has no text to compare; its button is checked after the loop.
    if (f.key == fi_code_key) continue;
    EXPECT_EQ(d.field(f.key)->get_text(), f.key == payment_term_key ? "14" : "") << f.key;
  }
  EXPECT_EQ(d.fi_code_button()->value(), 0);
  // The user types the company's name first.
  EXPECT_EQ(Fl::focus(), d.field("firmanavn")->input_);
  const gui_test::Dialogue_snapshot s = gui_test::snapshot(d);
  EXPECT_EQ(s.buttons, (std::vector<std::string>{"Fortryd (Esc)", "&Gem", "Benyt FI-kode"}));
  EXPECT_NE(std::find(s.texts.begin(), s.texts.end(), "CVR-nr.:"), s.texts.end()) << "labelled as a user names it";
  EXPECT_NE(s.text().find("Linjeskift i standardhilsen kan indsættes med \"\\n\", f.eks. \"Med venlig "
                          "hilsen\\nA. Vorbik\""),
            std::string::npos);
}

// At every text size the dialogue fits the screen, and every field (the
// bank account, which must be filled in, stood far off a 1280 pixel screen
// at the largest size) and button lies inside it: the rows wrap.
TEST_F(Company_information_dialogue_test, FitsTheScreenAtEveryTextSize) {
  const Work_area room = window_room();
  for (const double zoom : {0.8, 0.9, 1.0, 1.2, 1.4}) {
    SCOPED_TRACE("zoom " + std::to_string(zoom));
    // Puts the look and feel back at the end of each round. It is declared before the dialogue and
    // so outlives it: the dialogue is gone before the size changes again.
    const Scoped_look_and_feel_change keep;
    // The size must be set before the dialogue is made, since its layout is worked out from it.
    look_and_feel.set_zoom(zoom);
    Edit_company_information_dialogue d(book, nullptr);
    gui_test::show_and_draw(d);
    EXPECT_LE(d.w(), room.w);
    EXPECT_LE(d.h(), room.h);
    const auto inside = [&](Fl_Widget& widget, const std::string& what) {
      EXPECT_TRUE(gui_test::inside_window(d, widget)) << what;
    };
    for (const Company_field& f : company_fields)
      if (any_input_field* field = d.field(f.key)) inside(*field->input_, std::string(f.key));
    inside(*d.fi_code_button(), "brug-fik");
    for (const char* button : {"Fortryd (Esc)", "&Gem"}) inside(*gui_test::find_button(d, button), button);
    d.hide();
  }
}

TEST_F(Company_information_dialogue_test, StoredValuesAreShown) {
  // A stored term counts from 0 to 365. 400 and -3 fall outside, "abc" and the empty text are no
  // numbers, and the dialogue shows 14 for these.
  const struct {
    const char* stored;
    const char* shown;
  } terms[] = {{"30", "30"}, {"0", "0"}, {"365", "365"}, {"400", "14"}, {"-3", "14"}, {"abc", "14"}, {"", "14"}};
  for (const auto& term : terms) {
    SCOPED_TRACE(term.stored);
    Company company = books_test::complete_company();
    company["respit"] = term.stored;
    // Not the "x" that the dialogue itself writes, to show that the wording does not matter.
    company["brug-fik"] = "ja";
    // The backslash and the n are two ordinary characters; they must reach the field as such and
    // not as a line break.
    company["hilsen"] = "Med venlig hilsen\\nA. Vorbik";
    store(company);
    Edit_company_information_dialogue d(book, nullptr);
    // The dialogue has not been shown yet, so the fields are filled when it is constructed.
    EXPECT_EQ(d.field("respit")->get_text(), term.shown);
    EXPECT_EQ(d.fi_code_button()->value(), 1) << "any stored text ticks the FI button";
    EXPECT_EQ(d.field("firmanavn")->get_text(), "Vorbik ApS");
    EXPECT_EQ(d.field("hilsen")->get_text(), "Med venlig hilsen\\nA. Vorbik");
  }
}

TEST_F(Company_information_dialogue_test, PaymentTermIsStoredAsItsNumber) {
  // The number at the start is what counts: " 30 ", "030" and "30 dage" are all stored as "30".
  // 365 is the last one accepted, 366 and -1 are out of range, and "dage" has no number.
  const struct {
    const char* typed;
    const char* stored;  // null: refused
  } terms[] = {{" 30 ", "30"}, {"030", "30"}, {"30 dage", "30"}, {"0", "0"}, {"365", "365"},
               {"366", nullptr}, {"-1", nullptr}, {"dage", nullptr}};
  for (const auto& term : terms) {
    SCOPED_TRACE(term.typed);
    // Resets the book for each round. A term saved in an earlier round would otherwise still be
    // there when a refused one is compared with the bare six values.
    store(books_test::complete_company());
    bool complete = false;
    Edit_company_information_dialogue d(book, &complete);
    gui_test::show_and_draw(d);
    type_into(d, "respit", term.typed);
    if (term.stored != nullptr) {
      gui_test::click(*gui_test::find_button(d, "&Gem"));
      EXPECT_FALSE(d.shown());
      EXPECT_TRUE(complete);
      EXPECT_EQ(book.get_company_information().at("respit"), term.stored);
    } else {
      EXPECT_EQ(refusal_of_save(d), "\"" + std::string(term.typed) + "\" er ikke en gyldig værdi for betalingsfrist");
      EXPECT_TRUE(d.shown());
      // The user can correct the value at once, because the refusal puts the focus in the field it
      // concerns.
      EXPECT_EQ(Fl::focus(), d.field("respit")->input_);
      EXPECT_EQ(book.get_company_information(), books_test::complete_company()) << "unchanged";
      EXPECT_FALSE(complete);
    }
  }
}

// The payment term is read before the required values: with everything
// empty its message is the one shown.
TEST_F(Company_information_dialogue_test, AnEmptyPaymentTermIsReportedFirst) {
  // The new book has no company data, so the name is missing as well and would give its own
  // message if the required values were read first.
  Edit_company_information_dialogue d(book, nullptr);
  gui_test::show_and_draw(d);
  // Typing nothing still clears the 14 that the dialogue opened with.
  type_into(d, "respit", "");
  EXPECT_EQ(refusal_of_save(d), "\"\" er ikke en gyldig værdi for betalingsfrist");
  EXPECT_TRUE(d.shown());
}

TEST_F(Company_information_dialogue_test, RequiredValuesInTheirOrder) {
  const Company all = books_test::complete_company();
  auto without = [&](std::initializer_list<const char*> keys) {
    Company c = all;
    for (const char* key : keys) c.erase(key);
    return c;
  };
  // The rows lacking two values pin the order: without address and bank name, the address is
  // reported. In the "no account" row the FI code is on without a creditor number, yet the account
  // number comes first.
  const struct Case {
    const char* label;
    Company company;
    bool fi_code;
    const char* blanks_key;  // typed as three blanks; null: none
    const char* message;     // null: saved
    const char* focus_key;
  } cases[] = {
      {"all empty", {}, false, nullptr, "Firmanavn mangler", "firmanavn"},
      {"name only", {{"firmanavn", "Vorbik ApS"}}, false, nullptr, "CVR-nummer mangler", "cvr"},
      {"no address", without({"firmaadr", "firmabanknavn"}), false, nullptr, "Firmaadresse mangler", "firmaadr"},
      {"no bank", without({"firmabanknavn", "firmabankreg"}), false, nullptr, "Banknavn mangler", "firmabanknavn"},
      {"no registration", without({"firmabankreg"}), false, nullptr, "Registreringsnummer mangler", "firmabankreg"},
      {"no account", without({"firmabankkonto"}), true, nullptr, "Kontonummer mangler", "firmabankkonto"},
      {"FI code without creditor", all, true, nullptr, "FI-kreditornummer mangler", "fik-kreditor"},
      {"FI creditor of blanks", all, true, "fik-kreditor", "FI-kreditornummer mangler", "fik-kreditor"},
      {"name of blanks", all, false, "firmanavn", "Firmanavn mangler", "firmanavn"},
      {"no FI code, no creditor", all, false, nullptr, nullptr, nullptr},
  };
  // The rows share one book. The refused ones leave it unchanged, and the last row is the one that
  // saves.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Edit_company_information_dialogue d(book, nullptr);
    gui_test::show_and_draw(d);
    fill(d, c.company, c.fi_code);
    // Done after fill(), which would overwrite it. Three blanks must count as a missing value.
    if (c.blanks_key != nullptr) type_into(d, c.blanks_key, "   ");
    if (c.message == nullptr) {
      gui_test::click(*gui_test::find_button(d, "&Gem"));
      EXPECT_FALSE(d.shown());
      continue;
    }
    EXPECT_EQ(refusal_of_save(d), c.message);
    EXPECT_TRUE(d.shown()) << "the dialogue stays open";
    EXPECT_EQ(Fl::focus(), d.field(c.focus_key)->input_) << "the field at fault has the focus";
  }
  // The save writes the optional keys too, as empty texts, with the default term 14 and an empty
  // "brug-fik" for the button that is off.
  Company saved = all;
  saved.insert({{"firmatelefon", ""}, {"firmaemail", ""}, {"firmaweb", ""}, {"brug-fik", ""}, {"fik-kreditor", ""},
                {"respit", "14"}, {"hilsen", ""}});
  EXPECT_EQ(book.get_company_information(), saved);
}

TEST_F(Company_information_dialogue_test, UnknownKeysAreKeptAndEveryKeyIsWritten) {
  // "egen-nøgle" is unknown to the dialogue and must survive the save, while the old name must
  // give way to the new one.
  store({{"egen-nøgle", "behold mig"}, {"firmanavn", "Gammelt navn"}});
  Edit_company_information_dialogue d(book, nullptr);
  gui_test::show_and_draw(d);
  fill(d, books_test::complete_company(), true);
  // Required here, since fill() switched the FI code on and "&Gem" would be refused without a
  // creditor number.
  type_into(d, "fik-kreditor", "87654321");
  type_into(d, "hilsen", "Venlig hilsen\\nVorbik");
  gui_test::click(*gui_test::find_button(d, "&Gem"));
  ASSERT_FALSE(d.shown());

  Company expected = books_test::complete_company();
  expected.insert({{"egen-nøgle", "behold mig"}, {"firmatelefon", ""}, {"firmaemail", ""}, {"firmaweb", ""},
                   {"brug-fik", "x"}, {"fik-kreditor", "87654321"}, {"respit", "14"},
                   {"hilsen", "Venlig hilsen\\nVorbik"}});
  EXPECT_EQ(book.get_company_information(), expected);
  const std::string file = testing::read_bytes(book.get_folder() / "firma.csv");
  // Looks for the key in quotes, so a key stored with an empty value must have its line in the
  // file as well.
  for (const Company_field& f : company_fields) EXPECT_NE(file.find("\"" + std::string(f.key) + "\""), std::string::npos) << f.key;
  EXPECT_NE(file.find("\"egen-nøgle\";\"behold mig\""), std::string::npos);
  EXPECT_EQ(reopened().get_company_information().at("fik-kreditor"), "87654321");
}

// Cancelling with Esc judges the texts in the fields, a save sets the flag, and the close box
// leaves it false even when the data are complete.
TEST_F(Company_information_dialogue_test, CompletenessFlag) {
  Company incomplete = books_test::complete_company();
  incomplete.erase("firmabankkonto");
  const struct Case {
    const char* label;
    Company stored;
    std::function<void(Edit_company_information_dialogue&)> close;
    bool complete;
  } cases[] = {
      {"cancel with complete data", books_test::complete_company(),
       [](auto& d) { gui_test::press_key(d, FL_Escape); }, true},
      {"cancel with incomplete data", incomplete, [](auto& d) { gui_test::press_key(d, FL_Escape); }, false},
      {"close box with complete data", books_test::complete_company(), [](auto& d) { d.do_callback(); }, false},
      {"save", incomplete,
       [](auto& d) {
         d.field("firmabankkonto")->set_text("99");
         gui_test::click(*gui_test::find_button(d, "&Gem"));
       },
       true},
      // The typed texts count, although the refused save kept the book's.
      {"refused save, then cancel", incomplete,
       [](auto& d) {
         // The account number fills the one gap, and the unreadable term makes the save fail. The
         // flag is still true after Esc, so the payment term is not part of what completeness asks
         // for.
         d.field("firmabankkonto")->set_text("99");
         d.field("respit")->set_text("mange");
         refusal_of_save(d);
         gui_test::press_key(d, FL_Escape);
       },
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    store(c.stored);
    // Starts as true, so that the check after the constructor can see it being cleared.
    bool complete = true;
    Edit_company_information_dialogue d(book, &complete);
    EXPECT_FALSE(complete) << "cleared when the dialogue is made";
    gui_test::show_and_draw(d);
    c.close(d);
    EXPECT_FALSE(d.shown());
    EXPECT_EQ(complete, c.complete);
  }
  // The last row stored the data without an account number, so the "99" typed there would show up
  // here if the refused save had let it through.
  EXPECT_EQ(book.get_company_information().count("firmabankkonto"), 0u) << "the refused save kept the book's data";
}

TEST_F(Company_information_dialogue_test, AFailedWriteLeavesFileAndBookAsTheyWere) {
  store(books_test::complete_company());
  const std::filesystem::path firma = book.get_folder() / "firma.csv";
  const std::string file_before = testing::read_bytes(firma);
  const Company before = book.get_company_information();
  // One round for each stage at which the write can break: opening the file, writing to it and
  // renaming it. Each round makes a new dialogue from the unchanged book.
  for (const File_operation kind : {File_operation::open, File_operation::write, File_operation::rename}) {
    SCOPED_TRACE(operation_name(kind));
    bool complete = false;
    Edit_company_information_dialogue d(book, &complete);
    gui_test::show_and_draw(d);
    d.field("firmanavn")->set_text("Nyt navn ApS");
    std::string message;
    {
      // Wraps the file system in use and stands in for it until the block ends, so the fault
      // strikes during the save alone. The checks below read the folder through the ordinary one
      // again.
      Fault_injecting_file_system faults(file_system());
      Scoped_file_system scope(faults);
      faults.fail_call(kind, 1);
      message = refusal_of_save(d);
    }
    // For a failed rename the wording is left open; that there is a refusal under the usual title
    // is checked in refusal_of_save.
    if (kind != File_operation::rename) {
      const std::string lead = "Fejl ved skrivning af firmadata til filen \"" + path_text(firma) + "\": ";
      EXPECT_EQ(message.substr(0, lead.size()), lead) << message;
    }
    EXPECT_TRUE(d.shown());
    EXPECT_EQ(d.field("firmanavn")->get_text(), "Nyt navn ApS") << "the typed text stays";
    EXPECT_EQ(book.get_company_information(), before);
    // Compared byte for byte, so a file cut short or partly rewritten would be noticed.
    EXPECT_EQ(testing::read_bytes(firma), file_before);
    EXPECT_FALSE(complete);
  }
  // The folder agrees with the book in memory, after three failed saves in a row.
  EXPECT_EQ(reopened().get_company_information(), before);
}

}  // namespace
}  // namespace sarnik
