/*
 * Checks the helpers of the GUI test kit by driving them against small windows and dialogues and
 * comparing what they did or reported. Where a helper is expected to fail, it runs inside
 * reported(), which turns its failures and a Test_abort into values to compare, so that the
 * expected failure does not fail the test. Tests with a Modal_driver write the script first and
 * open the dialogue afterwards, since the opening call does not return while the dialogue is up.
 * Tests of typing, menus and tables build a window, end its group, show and draw it, and then send
 * clicks and keys.
 */
#include "kolvaro_gui/gui_test_kit.hpp"
// The GUI test kit itself, each feature on a small window of its own: the
// screen tests stand on it, so its failures must be real and its helpers
// must reach widgets the way a user does.
#include <FL/Fl_Box.H>
#include <FL/Fl_Input.H>
#include <FL/Fl_Menu_Bar.H>

#include <gmock/gmock.h>
#include <gtest/gtest-spi.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "kolvaro_engine/vat_codes.hpp"
#include "kolvaro_gui/toolkit/basic_widgets.hpp"
#include "foundation/internal_error.hpp"
#include "foundation/open_file.hpp"
#include "kolvaro_gui/toolkit/choice_dialogue.hpp"
#include "kolvaro_gui/toolkit/event_dispatch.hpp"
#include "kolvaro_gui/toolkit/file_choosers.hpp"
#include "kolvaro_gui/toolkit/print_dialogue.hpp"
#include "kolvaro_gui/toolkit/system_printer_driver.hpp"
#include "kolvaro_gui/toolkit/input_field.hpp"
#include "kolvaro_gui/toolkit/interpreted_input_field.hpp"
#include "kolvaro_gui/toolkit/vat_code_input_field.hpp"
#include "kolvaro_gui/toolkit/wait_indicator.hpp"
#include "kolvaro_gui/toolkit/widget_creation.hpp"
#include "kolvaro_gui/toolkit/windows.hpp"
#include "kolvaro_gui/table_test_support.hpp"

namespace sarnik {
namespace {

using namespace std::chrono_literals;

class Gui_test_kit_test : public gui_test::Gui_test {};

using ::testing::ElementsAre;
using ::testing::HasSubstr;

// What the kit reported while `statement` ran: the failure messages, and
// whether it ended the statement by Test_abort.
struct Reported {
  // In the order they were raised; the tests match the whole list with ElementsAre, so one failure
  // too many is caught as well as a wrong text.
  std::vector<std::string> failures;
  bool aborted = false;
};

// Swaps in a reporter that collects failures instead of passing them to the running test, and
// copies them out once that reporter is gone. Only failures raised on the calling thread are
// collected; one from another thread still counts against the test. An exception other than
// Test_abort passes through to the caller.
Reported reported(const std::function<void()>& statement) {
  Reported r;
  ::testing::TestPartResultArray results;
  {
    ::testing::ScopedFakeTestPartResultReporter reporter(
        ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &results);
    // The try block stands inside the reporter's scope, so failures raised by destructors while a
    // Test_abort unwinds `statement` are collected too.
    try {
      statement();
    } catch (const gui_test::Test_abort&) {
      r.aborted = true;
    }
  }
  for (int i = 0; i < results.size(); ++i) r.failures.emplace_back(results.GetTestPartResult(i).message());
  return r;
}

TEST_F(Gui_test_kit_test, AnUnexpectedMessageFailsWithItsTextAndIsClosed) {
  auto r = reported([] { show_error_message("Fejl ved import", "Filen 'konti.csv' kunne ikke læses", -1.0); });
  EXPECT_THAT(r.failures, ElementsAre(HasSubstr(
                              "unexpected dialogue \"Fejl ved import\": !\nFilen 'konti.csv' kunne ikke læses "
                              "[buttons: \"Luk\"]\n  (the dialogue is closed)")));
  // Only the kit's time limit and failed steps are expected to throw; an unexpected dialogue is
  // reported and closed, after which show_error_message returns normally.
  EXPECT_FALSE(r.aborted) << "the test goes on";
  EXPECT_EQ(Fl::modal(), nullptr);

  // With a script, a dialogue that its next step does not name fails the
  // same way, naming that step; the script then fails for its step left.
  r = reported([] {
    // The driver must be local to the lambda: the failure for its unused step comes when the
    // script ends, which has to happen while reported() is still collecting.
    gui_test::Modal_driver driver;
    driver.dialogue("Slet bilag").press("Sle&t");
    show_information_message("Gemt", "Kassekladden er gemt", -1.0);
  });
  EXPECT_THAT(r.failures,
              ElementsAre(HasSubstr("dialogue not in the script (next step: 1 (press \"Sle&t\" in dialogue \"Slet "
                                    "bilag\")): \"Gemt\": i\nKassekladden er gemt"),
                          HasSubstr("the dialogue script ended before its step 1 (press \"Sle&t\" in dialogue "
                                    "\"Slet bilag\")")));
}

TEST_F(Gui_test_kit_test, ATestThatWaitsTooLongFailsNamingWhatItWaitedFor) {
  // Far shorter than the 30 s wait below, so the limit itself has to interrupt the event loop.
  set_time_limit(0.3);
  const auto r = reported([] {
    gui_test::Waiting_for naming("the backup to finish");
    // The loop has no exit of its own; only the Test_abort thrown at the time limit gets out of
    // it.
    for (;;) Fl::wait(30.0);
  });
  // Widened again before the checks, so that the short limit does not strike the rest of the test.
  set_time_limit(60);
  EXPECT_TRUE(r.aborted);
  EXPECT_THAT(r.failures,
              ElementsAre(HasSubstr("the test's time limit of 0.3 s is reached\n  waiting for: the backup to finish")));
}

// A wait bounded by a timer of the event loop sees what the program's
// timers due before the bound did, and nothing of those due after it, also
// when the loop was held up past both (as a loaded machine holds it up).
TEST_F(Gui_test_kit_test, AWaitBoundedByATimerOfTheLoopHoldsUnderLoad) {
  // The bound is 0.3 s in each row, so 0.1 and 0.2 fall before it and 0.4 and 0.5 after it. In the
  // last two rows the loop stands still for 0.6 s and finds both timers overdue at once; the
  // result must then follow their due times, not the moment the loop got round to them.
  const struct {
    const char* name;
    double program_timer;  // seconds; its timer makes the condition hold
    double held_up;        // seconds the loop is not run after the bound is armed
    bool held;
  } rows[] = {
      {"the program's timer before the bound", 0.1, 0.0, true},
      {"the program's timer after the bound", 0.5, 0.0, false},
      {"both due while the loop was held up, the program's first", 0.2, 0.6, true},
      {"both due while the loop was held up, the bound first", 0.4, 0.6, false},
  };
  // Captures nothing, because FLTK takes a plain function pointer; the flag to set travels in the
  // data argument.
  const Fl_Timeout_Handler program = [](void* data) { *static_cast<bool*>(data) = true; };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    bool done = false;
    bool held_up = false;
    Fl::add_timeout(row.program_timer, program, &done);
    EXPECT_EQ(gui_test::pump_until_before_timer(
                  [&] {
                    // Sleeps inside the condition, at its first call only, because by then the
                    // bound is armed. Sleeping before pump_until_before_timer would let only the
                    // program's timer age.
                    if (!held_up) std::this_thread::sleep_for(std::chrono::duration<double>(row.held_up));
                    held_up = true;
                    return done;
                  },
                  0.3, "the program's timer"),
              row.held);
    // In the rows where the bound comes first, the program's timer is still pending and holds the
    // address of this round's `done`, which is about to go out of scope. Where it has fired
    // already, the call does nothing.
    Fl::remove_timeout(program, &done);
  }
}

TEST_F(Gui_test_kit_test, ATimeLimitReachedUnderADialogueNamesTheDialogueAndTheScript) {
  set_time_limit(0.5);
  const auto r = reported([] {
    // Never set, so the wait indicator cannot end by itself and the time limit is reached while it
    // is open.
    std::atomic<bool> done{false};
    gui_test::Modal_driver driver;
    driver.dialogue("Færdig").press("OK");
    run_with_wait_indicator(done, "Sikkerhedskopiering udføres", false);
  });
  set_time_limit(60);
  EXPECT_TRUE(r.aborted);
  // An ASSERT, because the next line indexes the first element.
  ASSERT_EQ(r.failures.size(), 1u) << "an aborted script adds no failure of its own";
  EXPECT_THAT(r.failures[0], HasSubstr("dialogue script's next step: 1 (press \"OK\" in dialogue \"Færdig\")\n"
                                       "  open dialogue \"Sikkerhedskopiering udføres\": i\n"));
}

TEST_F(Gui_test_kit_test, APressOnAMissingButtonFailsAndLeavesTheDialogueAlone) {
  // A wait indicator has no "OK": the press fails at once, and the wait does
  // not end as if the user had closed the dialogue.
  bool wait_returned = false;
  // The flag is declared outside the lambda so that it can be read after the abort. As `done` is
  // never set, a true value would mean that the failed press had ended the wait.
  const auto r = reported([&] {
    std::atomic<bool> done{false};
    gui_test::Modal_driver driver;
    driver.dialogue("Sikkerhedskopiering udføres").press("OK");
    run_with_wait_indicator(done, "Sikkerhedskopiering udføres", true);
    wait_returned = true;
  });
  EXPECT_TRUE(r.aborted);
  EXPECT_FALSE(wait_returned);
  EXPECT_THAT(r.failures, ElementsAre(HasSubstr("no button \"OK\" in dialogue \"Sikkerhedskopiering udføres\": "
                                                "i\n\n.....Vent [buttons: \"Afbryd (Esc)\"]")));
}

TEST_F(Gui_test_kit_test, ScriptStepsBoundToADialogueWaitThroughWaitIndicators) {
  // A job under a wait indicator, then the message it ends with: the script
  // names only the message, and finds its button by the plain label.
  std::atomic<bool> done{false};
  // The thread holds a reference to `done`, so it has to be joined before that variable goes out
  // of scope.
  std::thread job([&] {
    std::this_thread::sleep_for(200ms);
    signal_job_done(done);
  });
  gui_test::Modal_driver driver;
  // The indicator's title, "Sikkerhedskopiering udføres", begins with the title named here, yet
  // the script must not take it for its dialogue: expect_text would then look for the message in
  // the wrong window.
  driver.dialogue("Sikkerhedskopiering").expect_text("Sikkerhedskopien er gemt").press("O&K");
  run_with_wait_indicator(done, "Sikkerhedskopiering udføres", false);
  job.join();
  EXPECT_TRUE(done);
  show_information_message("Sikkerhedskopiering", "Sikkerhedskopien er gemt", -1.0);
  EXPECT_TRUE(driver.finished());
  // The indicator is listed although no step named it, so the list shows what was opened, not what
  // the script handled.
  EXPECT_EQ(gui_test::dialogues_seen(),
            (std::vector<std::string>{"Sikkerhedskopiering udføres", "Sikkerhedskopiering"}));
}

// A dialogue whose button asks a question, as screens do.
class Line_dialogue : public Dialogue_window {
 public:
  // The buttons are given the addresses of ask_ and close_, which is why the callbacks are members
  // and not locals of the constructor. The answer goes out through a pointer because the caller
  // reads it after the dialogue has gone.
  explicit Line_dialogue(int* answer) : Dialogue_window(300, 60, "Kassekladde", -1.0) {
    ask_ = [answer] { *answer = ask_question("Slet linjen?", "Nej (Esc)", "Sle&t", "", -1.0); };
    close_ = [this] { hide(); };
    add_widget<Button>(10, 10, 120, 25, "Slet linje", &ask_);
    add_widget<Button>(140, 10, 100, 25, "Luk", &close_);
    end();
  }

 private:
  Callback ask_;
  Callback close_;
};

TEST_F(Gui_test_kit_test, AStepThatOpensADialogueHandsTheScriptOnToIt) {
  // A value that differs from the expected 2, so a question that was never asked cannot pass for
  // an answered one.
  int answer = -1;
  gui_test::Modal_driver driver;
  // The first press does not return until the question is answered, since the button's callback
  // opens it. The script therefore has to go on inside that nested dialogue and come back to
  // "Kassekladde" afterwards. "Slet" finds the button labelled "Sle&t", so the shortcut mark need
  // not be written.
  driver.dialogue("Kassekladde").press("Slet linje")
      .dialogue("Kolvaro").expect_text("Slet linjen?").press("Slet")
      .dialogue("Kassekladde").press("Luk");
  run_dialogue<Line_dialogue>([](Line_dialogue&) {}, &answer);
  EXPECT_EQ(answer, 2);
  EXPECT_TRUE(driver.finished());
  // Four entries for the four steps: a press, then a text check and a press in the question, then
  // the closing press. Entry 1 is thus the question, with its button labels kept as written,
  // shortcut marks included.
  ASSERT_EQ(driver.seen().size(), 4u);
  EXPECT_EQ(driver.seen()[1].buttons, (std::vector<std::string>{"Sle&t", "Nej (Esc)"}));
}

TEST_F(Gui_test_kit_test, DanishTextArrivesWholeInEveryInputFieldType) {
  // Declared before the window, so it is destroyed after it: the VAT code field inside the window
  // holds its address.
  Vat_codes vat_codes;
  Window window(400, 240, "Felter");
  // Created between the window's constructor and its end(), the fields become its children and are
  // deleted with it; the vector only borrows them.
  std::vector<std::pair<const char*, generic_input_field*>> fields = {
      {"fri tekst", new any_input_field(10, 10, 200, 25, nullptr)},
      {"dato", new date_input_field(10, 40, 200, 25, nullptr)},
      {"beløb", new money_input_field(10, 70, 200, 25, nullptr)},
      {"bilagsnummer", new transaction_number_input_field(10, 100, 200, 25, nullptr)},
      {"antal", new quantity_input_field(10, 130, 200, 25, nullptr)},
      {"momskode", new vat_code_input_field(10, 160, 200, 25, nullptr, &vat_codes)},
  };
  window.end();
  gui_test::show_and_draw(window);
  // Each text has letters that take two bytes in UTF-8, at the start, the middle or the end of a
  // word.
  for (const char* text : {"Køb", "Ærø", "Å 12,50"}) {
    for (auto [name, field] : fields) {
      SCOPED_TRACE(std::string(name) + ": " + text);
      auto* input = static_cast<any_input_field*>(field)->input_;
      gui_test::click(*input);
      // Keys go to the widget with the focus, so without it the typed text would land elsewhere
      // and the later checks would mislead.
      ASSERT_EQ(Fl::focus(), input);
      // The same field is typed into once per text, so what the round before left has to go first.
      input->value("");
      gui_test::type_text(window, text);
      EXPECT_EQ(gui_test::input_value(*input), text);
      // FLTK counts the position in bytes: "Køb" has three characters but ends at 4, and "Å 12,50"
      // ends at 8.
      EXPECT_EQ(input->position(), static_cast<int>(std::string(text).size())) << "one insertion per character";
    }
  }
}

TEST_F(Gui_test_kit_test, DanishTextTypedIntoATableCell) {
  gui_test::Table_window w(0, 2);
  w.fill(2);
  gui_test::show_and_draw(w.window);
  w.table->cursor_to(1, 0);
  w.table->take_focus();
  // No key opens the cell first; the typed "K" itself has to start the edit, and the first letter
  // must not be lost in doing so.
  gui_test::type_text(w.window, "Køb af æbler");
  EXPECT_TRUE(w.table->editing());
  gui_test::press_key(w.window, FL_Enter);
  EXPECT_FALSE(w.table->editing());
  EXPECT_EQ(w.text(1, 0), "Køb af æbler");
  EXPECT_EQ(w.table->cursor(), std::make_pair(std::int64_t{1}, std::int64_t{1})) << "Enter moved on";
  // A capital typed first starts the edit too.
  gui_test::type_text(w.window, "Ærø\n");
  // Column 1, because the Enter above left the cursor there.
  EXPECT_EQ(w.text(1, 1), "Ærø");
}

// Records the text of every key event that reaches it.
class Key_recorder : public Fl_Box {
 public:
  using Fl_Box::Fl_Box;
  // The box never takes the focus, so a key reaches it as FL_SHORTCUT, which FLTK sends round when
  // no widget used the key press. Returning 1 marks the key as used; other events are declined.
  int handle(int event) override {
    if (event != FL_SHORTCUT) return 0;
    // Built from the length as well as the pointer, so that control characters are kept exactly as
    // they came.
    texts.emplace_back(Fl::event_text(), static_cast<std::size_t>(Fl::event_length()));
    return 1;
  }
  std::vector<std::string> texts;
};

TEST_F(Gui_test_kit_test, KeysCarryTheTextX11Gives) {
  Window window(200, 100, "Taster");
  auto* recorder = new Key_recorder(0, 0, 10, 10);
  window.end();
  gui_test::show_and_draw(window);
  gui_test::press_key(window, 's', FL_CTRL);
  gui_test::press_shortcut(window, FL_CTRL + 'p');
  gui_test::press_key(window, 'v', FL_ALT);
  gui_test::press_key(window, 'k', FL_SHIFT);
  gui_test::press_key(window, FL_Enter);
  gui_test::press_key(window, FL_F + 5);
  // Ctrl keeps the low five bits of the letter: 's' is 0x73 and gives 0x13, 'p' is 0x70 and gives
  // 0x10. Alt leaves the text alone, Shift gives the capital, Enter is a carriage return, and a
  // function key has no text.
  EXPECT_EQ(recorder->texts, (std::vector<std::string>{"\x13", "\x10", "v", "K", "\r", ""}));
}

TEST_F(Gui_test_kit_test, EnterNotUsedByATablePressesTheDialoguesDefaultButton) {
  struct Case {
    const char* name;
    int style;
    bool pressed;
  };
  const Case cases[] = {
      {"read-only rows", 3, true},
      {"read-only cells", 2, true},
      {"typed daybook: Enter moves to the next cell", 0, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Declared before the dialogue, since the button's callback holds a reference to it.
    int pressed = 0;
    Dialogue_window dialogue(400, 300, "Vælg konto", -1.0);
    auto* table = new gui_test::Recording_table(10, 10, 380, 240, 2, c.style);
    // The table is a group itself; left open, it would take in the button created next, which
    // belongs to the dialogue.
    table->end();
    add_widget<Return_button>(290, 260, 100, 25, "OK (Enter)", Callback([&] { ++pressed; }));
    dialogue.end();
    for (int col = 0; col < 2; ++col) table->set_column_data(col, "k", "", FL_ALIGN_LEFT, 8, nullptr);
    table->add_row({"1000", "Kasse"});
    table->add_row({"1100", "Bank"});
    gui_test::show_and_draw(dialogue);
    // Three pixels below the column headers, which is inside the first row.
    gui_test::click_at(dialogue, table->x() + 30, table->y() + table->col_header_height() + 3);
    // The table must be offered Enter first; otherwise the button could be pressed without the
    // table having declined the key.
    ASSERT_EQ(Fl::focus(), table);
    gui_test::press_key(dialogue, FL_Enter);
    EXPECT_EQ(pressed, c.pressed ? 1 : 0);
    dialogue.hide();
  }
}

TEST_F(Gui_test_kit_test, MenuItemsArePickedByPathAndByShortcut) {
  Window window(400, 200, "Hoved");
  auto* bar = new Fl_Menu_Bar(0, 0, 400, 25);
  window.end();
  std::vector<std::string> ran;
  // The menu callback has to be a plain function pointer, so the lambda cannot capture `ran` and
  // reaches it through this static pointer. It is set anew on each run, as `ran` is a local.
  static std::vector<std::string>* log = nullptr;
  log = &ran;
  auto note = [](Fl_Widget*, void* data) { log->push_back(static_cast<const char*>(data)); };
  bar->add("&Vis/&Kassekladde", FL_CTRL + 'k', note, const_cast<char*>("kassekladde"));
  bar->add("&Vis/K&ontoplan", 0, note, const_cast<char*>("kontoplan"), FL_MENU_INACTIVE);
  bar->add("&Vis/&Rapporter/&Balance", FL_F + 5, note, const_cast<char*>("balance"));
  gui_test::show_and_draw(window);

  gui_test::pick_menu(*bar, "&Vis/&Kassekladde");
  // The same kind of path without the shortcut marks, through a nested submenu.
  gui_test::pick_menu(*bar, "Vis/Rapporter/Balance");
  // Compared as a std::string, because label() returns a char pointer and two pointers would be
  // compared by address.
  EXPECT_EQ(gui_test::pick_menu_by_shortcut(window, *bar, FL_CTRL + 'k').label(), std::string("&Kassekladde"));
  EXPECT_EQ(gui_test::pick_menu_by_shortcut(window, *bar, FL_F + 5).label(), std::string("&Balance"));
  EXPECT_EQ(ran, (std::vector<std::string>{"kassekladde", "balance", "kassekladde", "balance"}));

  struct Case {
    const char* name;
    std::function<void()> pick;
    const char* failure;
  };
  // The first case also pins the list of labels offered as help: it holds the inactive item and
  // the submenu, and only the level where the search stopped.
  const Case cases[] = {
      {"missing item", [&] { gui_test::pick_menu(*bar, "&Vis/&Journal"); },
       "menu path \"&Vis/&Journal\": no item \"&Journal\"; there are \"&Kassekladde\", \"K&ontoplan\", "
       "\"&Rapporter\""},
      {"inactive item", [&] { gui_test::pick_menu(*bar, "&Vis/K&ontoplan"); }, "menu item \"&Vis/K&ontoplan\" is inactive"},
      {"submenu", [&] { gui_test::pick_menu(*bar, "&Vis/&Rapporter"); }, "names a submenu, not an item"},
      {"unused shortcut", [&] { gui_test::pick_menu_by_shortcut(window, *bar, FL_CTRL + 'j'); },
       "the shortcut Ctrl+J picked no item of the menu"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto r = reported(c.pick);
    EXPECT_TRUE(r.aborted);
    EXPECT_THAT(r.failures, ElementsAre(HasSubstr(c.failure)));
  }
  // Still the four entries from the successful picks, so none of the failing ones ran a callback.
  EXPECT_EQ(ran.size(), 4u);
}

// A form as the screens lay them out: a label before each field, and a
// plain FLTK input with its own label.
struct Form {
  // The constructor body runs after the member initialisers, so `changed` is ready when the fields
  // are given its address.
  Form() : window(400, 200, "Debitor") {
    add_widget<Label>(10, 10, 100, 25, "&Navn:");
    name = add_widget<any_input_field>(120, 10, 200, 25, &changed);
    add_widget<Label>(10, 40, 100, 25, "Beløb");
    amount = add_widget<money_input_field>(120, 40, 200, 25, &changed);
    note = new Fl_Input(120, 70, 200, 25, "Note");
    window.end();
  }
  // Captures `this`, so a Form must stay where it was built. Being declared before `window`, it
  // and the counter are destroyed after the fields that refer to them.
  Callback changed = [this] { ++changes; };
  int changes = 0;
  Window window;
  any_input_field* name;
  money_input_field* amount;
  Fl_Input* note;
};

TEST_F(Gui_test_kit_test, InputsAreFoundByTheirLabelsAndFilledInAsAUserDoes) {
  Form form;
  gui_test::show_and_draw(form.window);
  EXPECT_EQ(&gui_test::find_input(form.window, "Navn"), form.name->input_);
  // "Navn" and "&Navn:" find the same field: the shortcut mark and the closing colon make no
  // difference. What is returned is the inner FLTK input, not the field around it.
  EXPECT_EQ(&gui_test::find_input(form.window, "&Navn:"), form.name->input_);
  EXPECT_EQ(&gui_test::find_input(form.window, "Note"), form.note);

  // Gives set_input an old text to replace. The count of 1 below also shows that setting text from
  // the program does not call the owner.
  form.amount->set_text("5,00");
  gui_test::set_input(form.window, "Beløb", "1.250,5");
  EXPECT_EQ(form.changes, 1) << "leaving the changed field told its owner";
  EXPECT_EQ(gui_test::input_value(form.window, "Beløb"), "1.250,5") << "the old text replaced";
  gui_test::set_input(form.window, "Navn", "Ærø Købmand");
  EXPECT_EQ(form.name->get_text(), "Ærø Købmand");
  // set_input leaves the field with Tab, which is what makes the field report its change; the
  // focus goes to the next input in the window.
  EXPECT_EQ(Fl::focus(), form.amount->input_) << "Tab moved on";

  const auto s = gui_test::snapshot(form.window);
  // The labels are kept as written and in window order, and the empty input is listed too.
  EXPECT_EQ(s.inputs, (std::vector<std::pair<std::string, std::string>>{
                          {"&Navn:", "Ærø Købmand"}, {"Beløb", "1.250,5"}, {"Note", ""}}));
  EXPECT_EQ(s.input("Navn"), "Ærø Købmand");

  const auto r = reported([&] { gui_test::find_input(form.window, "Adresse"); });
  EXPECT_TRUE(r.aborted);
  EXPECT_THAT(r.failures, ElementsAre(HasSubstr("no input labelled \"Adresse\" in \"Debitor\"; the inputs there are "
                                                "labelled: \"&Navn:\", \"Beløb\", \"Note\"")));
}

TEST_F(Gui_test_kit_test, DriverStepsFillInADialoguesInputs) {
  struct Amount_dialogue : Dialogue_window {
    Amount_dialogue() : Dialogue_window(300, 80, "Beløb", -1.0) {
      add_widget<Label>(10, 10, 80, 25, "Beløb:");
      field = add_widget<money_input_field>(100, 10, 150, 25, nullptr);
      add_widget<Return_button>(100, 45, 100, 25, "OK (Enter)", Callback([this] { hide(); }));
      end();
    }
    money_input_field* field;
  };
  gui_test::Modal_driver driver;
  driver.dialogue("Beløb").set_input("Beløb", "-12,5").press("OK (Enter)");
  // The lambda reads the field after the dialogue has closed but before it is destroyed; the text
  // is kept in a std::string because the field is gone afterwards.
  const std::string typed = run_dialogue<Amount_dialogue>([](Amount_dialogue& d) { return d.field->get_text(); });
  EXPECT_EQ(typed, "-12,5");
  EXPECT_TRUE(driver.finished());
}

TEST_F(Gui_test_kit_test, ScreenPixelsShowWhatWasRedrawnAndNothingElse) {
  gui_test::Table_window w(2, 1, false, 300, 200);
  w.fill(3);
  gui_test::show_and_draw(w.window);
  const Table_rectangle told = w.table->cell_rectangle({1, 0, 3});
  const Table_rectangle untold = w.table->cell_rectangle({2, 0, 3});
  auto cell = [](const gui_test::Pixels& p, const Table_rectangle& r) { return p.region(r.x, r.y, r.w, r.h); };
  const gui_test::Pixels before = gui_test::screen_pixels(w.window);
  // A baseline: unless both ways of reading pixels agree on an unchanged table, the differences
  // checked below would prove nothing.
  EXPECT_EQ(cell(before, told), cell(gui_test::read_pixels(w.window), told)) << "the screen shows the drawn table";

  // A change the table is told of is redrawn; one behind its back (a cell
  // whose redraw was forgotten) stays old on the screen, though a fresh draw
  // would show it.
  w.table->set_display_data(1, 0, w.table->make_display_element(0, "Ærø Købmand"));
  // The cells lie row by row, so row 2, column 0 is at 2 * number_columns + 0. Writing to the
  // store directly changes the data without asking for a redraw.
  w.table->display_data.set(2 * w.table->number_columns + 0, w.table->make_display_element(0, "Ærø Købmand"));
  const gui_test::Pixels after = gui_test::screen_pixels(w.window);
  EXPECT_NE(cell(after, told), cell(before, told));
  EXPECT_EQ(cell(after, untold), cell(before, untold)) << "not redrawn";
  // Shows that the data really did change, so the equality above comes from the missing redraw and
  // not from a write that had no effect.
  EXPECT_NE(cell(gui_test::read_pixels(w.window), untold), cell(after, untold));
}

TEST_F(Gui_test_kit_test, ScreenPixelsAreTheWindowsOwnUnderAnotherWindow) {
  Window below(200, 100, "Under");
  auto* red = new Fl_Box(0, 0, 200, 100);
  red->box(FL_FLAT_BOX);
  red->color(FL_RED);
  below.end();
  Window above(200, 100, "Over");
  auto* green = new Fl_Box(0, 0, 200, 100);
  green->box(FL_FLAT_BOX);
  green->color(FL_GREEN);
  above.end();
  gui_test::show_and_draw(below);
  // Placed before it is shown, so the second window covers the first one exactly.
  above.position(below.x(), below.y());
  gui_test::show_and_draw(above);
  // Changed while covered. The count below, all 20,000 pixels blue, rules out both the old red and
  // the green of the window on top.
  red->color(FL_BLUE);
  red->redraw();
  const gui_test::Pixels p = gui_test::screen_pixels(below);
  EXPECT_EQ(p.count(Rgb{0, 0, 255}, 0, 0, 200, 100), 200 * 100);
}

TEST_F(Gui_test_kit_test, ProgramWideStateIsResetAfterATest) {
  // What a test may leave behind, set here and reset as the fixture does
  // after every test.
  std::vector<std::string> reported_errors;
  Fl::event_dispatch(my_dispatcher);
  // The reset has to drop this call, not run it; either mistake, running it at once or leaving it
  // for the pump below, raises a failure.
  post_deferred_call([] { ADD_FAILURE() << "a deferred call of an ended test ran"; });
  pdf_output_folder = "/tmp/udskrifter";
  // The handler refers to a local vector, so one left in place after the test would write to an
  // object that no longer exists.
  set_internal_error_handler([&](std::string_view text) { reported_errors.emplace_back(text); });
  set_native_chooser(Chooser_kind::open_file, [](const Chooser_request&) { return Chooser_reply{}; });
  open_chooser_count = 2;
  set_file_opener([](const std::filesystem::path&) { ADD_FAILURE() << "the opener of an ended test ran"; });
  set_print_job_opener([](bool) -> std::shared_ptr<Fl_Paged_Device> { return nullptr; });
  const Look_and_feel start = look_and_feel;
  look_and_feel.row_height_ += 7;
  // A stack object that is read again after the reset, so the reset may hide it but must not
  // delete it.
  Window left_open(100, 50, "Efterladt");
  left_open.end();
  left_open.show();
  // Left without end() on purpose: the constructor makes it the current group, and a widget
  // created by the next test would land in it.
  Fl_Group being_built(0, 0, 10, 10);

  gui_test::reset_gui_state();

  EXPECT_EQ(Fl::event_dispatch(), nullptr);
  EXPECT_EQ(deferred_call_count(), 0u);
  // Runs the event loop for a moment, giving a deferred call that survived the reset the chance to
  // show itself.
  gui_test::pump(0.05);
  EXPECT_EQ(pdf_output_folder, "");
  // Must reach whatever handler is now in place, and not the lambda installed above.
  report_internal_error("efter nulstilling");
  EXPECT_TRUE(reported_errors.empty());
  EXPECT_EQ(open_chooser_count, 0);
  EXPECT_EQ(look_and_feel.row_height_, start.row_height_);
  EXPECT_FALSE(left_open.shown());
  EXPECT_EQ(Fl_Group::current(), nullptr);
  being_built.end();
}

}  // namespace
}  // namespace sarnik
