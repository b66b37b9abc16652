/*
 * Tests what becomes of deferred calls and of exceptions that leave FLTK event handlers. Posted
 * calls run from a timer once the posting handler has returned. Failures that can be named to the
 * user are told in a dialogue and the program goes on, while a plain exception from an event
 * handler or a failed precondition ends the process with code 1. The event dispatcher is a hook
 * global to FLTK, so the tests that install it in the test process remove it at their end. The
 * death tests run a scenario in a child process and judge it by exit code, stderr and a log file.
 */
#include "kolvaro_gui/gui_test_kit.hpp"

#include <gmock/gmock.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <fstream>
#include <stdexcept>
#include <thread>

#include "foundation/contract.hpp"
#include "foundation/internal_error.hpp"
#include "foundation/safe_write.hpp"
#include "foundation/sentinel.hpp"
#include "kolvaro_gui/toolkit/basic_widgets.hpp"
#include "kolvaro_gui/toolkit/event_dispatch.hpp"
#include "kolvaro_gui/toolkit/internal_error_dialogue.hpp"
#include "kolvaro_gui/toolkit/widget_creation.hpp"
#include "kolvaro_gui/toolkit/windows.hpp"
#include "support/temp_folder.hpp"

namespace sarnik {
namespace {

using ::testing::AllOf;
using ::testing::HasSubstr;
using ::testing::Not;

class Event_dispatch_test : public gui_test::Gui_test {};

// A posts C while B still waits, so the order A, B, C shows that a call posted from a running call
// goes to the back of the queue instead of running at once.
TEST_F(Event_dispatch_test, DeferredCallsRunAfterTheEventOnePerTimeoutInPostingOrder) {
  install_event_dispatcher();
  std::vector<std::string> ran;
  std::vector<std::size_t> queued_while_running;
  bool in_callback = false;
  Window window(200, 100, "Udsæt");
  auto* button = add_widget<Button>(10, 10, 100, 30, "Post", [&] {
    in_callback = true;
    // Both calls are posted while in_callback is true. The flag is cleared as the handler's last
    // step, so A would see it still set if posting ran the call directly.
    post_deferred_call([&] {
      EXPECT_FALSE(in_callback);
      // A call is taken off the queue before it runs, so it does not count itself. A sees 1 (B)
      // and, having posted C, leaves two; B then sees 1 (C).
      queued_while_running.push_back(deferred_call_count());
      ran.push_back("A");
      post_deferred_call([&] { ran.push_back("C"); });
    });
    post_deferred_call([&] {
      queued_while_running.push_back(deferred_call_count());
      ran.push_back("B");
    });
    EXPECT_TRUE(ran.empty());  // nothing runs inside the handler that posted
    in_callback = false;
  });
  window.end();
  gui_test::show_and_draw(window);
  gui_test::click(*button);
  // Waiting for three entries covers C too, which is not posted until A has run.
  ASSERT_TRUE(gui_test::pump_until([&] { return ran.size() == 3; }));
  EXPECT_EQ(ran, (std::vector<std::string>{"A", "B", "C"}));
  // While A ran, B was still queued: one call per timeout.
  EXPECT_EQ(queued_while_running, (std::vector<std::size_t>{1, 1}));
  EXPECT_EQ(deferred_call_count(), 0u);
  window.hide();
  Fl::event_dispatch(nullptr);
}

TEST_F(Event_dispatch_test, DispatcherPassesEventsThrough) {
  install_event_dispatcher();
  Window window(200, 100, "Igennem");
  int pressed = 0;
  auto* button = add_widget<Button>(10, 10, 100, 30, "Tryk", [&] { ++pressed; });
  window.end();
  gui_test::show_and_draw(window);
  gui_test::click(*button);
  EXPECT_EQ(pressed, 1);
  // Calling the hook directly shows its return value: no widget takes this shortcut, so FLTK
  // answers 0 and the hook must hand on that 0.
  EXPECT_EQ(my_dispatcher(FL_SHORTCUT, &window), 0);  // what FLTK answers is returned
  window.hide();
  Fl::event_dispatch(nullptr);
}

// A failure that a deferred call leaves to others (a lock or a file that
// cannot be had now) is told with its text for the user, and the calls after
// it run: no failure of a timer ends the program.
TEST_F(Event_dispatch_test, FailingDeferredCallIsToldAndTheCallsAfterItRun) {
  install_event_dispatcher();
  struct Case {
    const char* name;
    Callback call;
    std::string text;
  };
  const Case cases[] = {
      {"the program's own text", [] { throw std::runtime_error("Regnskabsoversigten kan ikke læses"); },
       "Regnskabsoversigten kan ikke læses"},
      {"a system error",
       [] {
         throw std::filesystem::filesystem_error("open", "/x/index.csv",
                                                 std::make_error_code(std::errc::permission_denied));
       },
       "Fejl ved \"/x/index.csv\":\nAdgang nægtet: du har ikke rettighed til det"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The second call is posted before the first has run, so it is already queued when the first
    // one throws. Seeing later_ran set proves that the failure did not stall the queue.
    bool later_ran = false;
    gui_test::Modal_driver driver;
    driver.dialogue("Kolvaro").expect_text(c.text).press("Luk");
    post_deferred_call(c.call);
    post_deferred_call([&] { later_ran = true; });
    EXPECT_TRUE(gui_test::pump_until([&] { return later_ran && driver.finished(); }, 5.0, "the call after it"));
  }
  Fl::event_dispatch(nullptr);
}

// A failure an event handler leaves to others that the program can name (a
// lock another running copy holds, a file that cannot be written) is told,
// and the program goes on: the same button works again.
TEST_F(Event_dispatch_test, ANamedFailureLeavingAnEventHandlerIsToldAndTheProgramGoesOn) {
  install_event_dispatcher();
  // The folder is just named in the exception and in the expected text; nothing in this test
  // creates it. Without an error code, lock_failed is told as a lock held by another running copy.
  const std::filesystem::path data_folder = std::filesystem::temp_directory_path() / "kolvaro-dispatch";
  // Access refused, as a data folder the user may not write (mode 0555)
  // refuses a new lock file, and as a lock file the user may not open
  // refuses its opening.
  const testing::Temp_folder unwritable;
  // Both folders get the same exception with the same error code. What picks the message is
  // whether "~index.csv.lock" exists: without it the text says that the lock file cannot be
  // created, with it that the file cannot be used. The permissions of the folders are not changed;
  // the refusal comes from the error code alone.
  const testing::Temp_folder with_lock_file;
  testing::write_bytes(with_lock_file / "~index.csv.lock", "");
  const auto refused = [](const std::filesystem::path& folder) {
    // The folder is captured by copy because the returned function runs at the button click, long
    // after the parameter of refused has gone.
    return [folder] {
      throw Sentinel::lock_failed(folder / "index.csv", std::make_error_code(std::errc::permission_denied));
    };
  };
  struct Case {
    const char* name;
    std::function<void()> fail;
    std::string text;
  };
  const Case cases[] = {
      {"the data folder's lock held by another running copy",
       [&] { throw Sentinel::lock_failed(data_folder / "index.csv"); },
       "Kolvaros datamappe\n\"" + data_folder.string() + "\"\ner i brug af en anden kørende Kolvaro"},
      {"a lock file that cannot be made in a data folder the user may not write", refused(unwritable.path()),
       "Regnskabsoversigtens låsefil kan ikke oprettes, fordi mappen \"" + unwritable.path().string() +
           "\" ikke kan skrives i:\nAdgang nægtet: du har ikke rettighed til det\nGiv dig selv adgang til mappen, og "
           "prøv igen."},
      {"a lock file the user may not open", refused(with_lock_file.path()),
       "Regnskabsoversigtens låsefil \"" + (with_lock_file / "~index.csv.lock").string() +
           "\" kan ikke bruges:\nAdgang nægtet: du har ikke rettighed til det\nGiv dig selv adgang til filen, og prøv "
           "igen."},
      {"a file that cannot be written",
       [] {
         // A Write_error already carries a text meant for the user, so the dialogue is expected to
         // show it unchanged.
         throw Write_error("Kunne ikke oprette filen \"/x/indstillinger.csv\":\nDer er ikke mere plads på disken",
                           std::make_error_code(std::errc::no_space_on_device));
       },
       "Kunne ikke oprette filen \"/x/indstillinger.csv\":\nDer er ikke mere plads på disken"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int pressed = 0;
    Window window(200, 100, "Fejl");
    auto* button = add_widget<Button>(10, 10, 100, 30, "Tryk", [&] {
      // Just the first press fails. The second click must then reach the handler as usual and
      // bring pressed to 2.
      if (++pressed == 1) c.fail();
    });
    window.end();
    gui_test::show_and_draw(window);
    {
      // The driver must be in place before the click, because the dialogue opens and is closed
      // within it. Its scope ends before the second click, which opens none.
      gui_test::Modal_driver driver;
      driver.dialogue("Kolvaro").expect_text(c.text).press("Luk");
      gui_test::click(*button);
      EXPECT_TRUE(driver.finished());
    }
    gui_test::click(*button);
    EXPECT_EQ(pressed, 2) << "the program went on";
    window.hide();
  }
  Fl::event_dispatch(nullptr);
}

TEST_F(Event_dispatch_test, MessagesForInternalErrors) {
  EXPECT_EQ(fatal_error_message("x"),
            std::string("Vi beklager!\n\nDu er blevet offer for en håndkodet, intern fejl i Kolvaro\n\nKontakt meget "
                        "gerne ") +
                error_report_contact + " - på forhånd tak!\n\nFejlbeskrivelse:\nx");
  // The nonfatal text opens like the fatal one but adds, before the error description, that
  // Kolvaro will try to carry on.
  EXPECT_THAT(nonfatal_error_message("y"),
              AllOf(HasSubstr(" - på forhånd tak!\nKolvaro vil prøve at rette op på problemet og fortsætte - men der "
                              "kan være problemer forbundet hermed.\n\nFejlbeskrivelse:\ny"),
                    ::testing::StartsWith("Vi beklager!")));
}

// --- The fatal path, each case in a process of its own. ---

// One file per test: ctest runs the cases side by side. The death test's
// child runs the same test, so it finds the same name.
std::filesystem::path death_log_path() {
  // The name comes from the running test, so this works only inside one.
  // FailedPreconditionEndsInDialogue, for instance, logs to
  // gui_death_FailedPreconditionEndsInDialogue.log.
  const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
  return std::filesystem::path(KOLVARO_BINARY_DIR) / (std::string("gui_death_") + test->name() + ".log");
}

// Returns the message of each log line, cut out between the first "] " and the last "[$]": "[x]
// boom[$]" has start 2 and end 8, and substr(4, 4) gives "boom". A line lacking either mark is
// skipped, so a message that spans several lines is not found here. A log that cannot be opened
// gives an empty list.
std::vector<std::string> death_log_lines() {
  std::vector<std::string> texts;
  std::ifstream in(death_log_path());
  for (std::string line; std::getline(in, line);) {
    const auto start = line.find("] ");
    const auto end = line.rfind("[$]");
    if (start != std::string::npos && end != std::string::npos && end > start)
      texts.push_back(line.substr(start + 2, end - start - 2));
  }
  return texts;
}

// Everything a scenario needs: dialogues installed and closed through stderr,
// the dispatch hook, a log file, and a window with a button.
struct Fatal_scenario {
  // Built inside the child process, so the GUI, the log file and the dispatcher set up here do not
  // touch the parent. The parent reads the log after the child has exited.
  explicit Fatal_scenario(Callback on_click) : window(200, 100, "Hoved") {
    gui_test::initialise_gui();
    logging::control().set_level(logging::severity_level::debug);
    logging::control().open_log_file(death_log_path());
    // The dialogues' titles and texts go to stderr, which is what EXPECT_EXIT matches against.
    gui_test::close_error_dialogues_to_stderr();
    install_event_dispatcher();
    button = add_widget<Button>(10, 10, 100, 30, "Tryk", std::move(on_click));
    window.end();
    gui_test::show_and_draw(window);
  }
  Window window;
  Button* button;
};

// Fails for zero and below. The function's name and the text of the condition are both part of the
// messages expected below, so changing either breaks those tests.
void guarded(int x) { PRECONDITION(x > 0); }

// The dots are escaped because EXPECT_EXIT takes a plain string as a regular expression. Tests
// that use HasSubstr write the title unescaped.
const char* const fatal_title = "dialogue title: Ups\\.\\.\\. Intern fejl! - Kolvaro lukkes\n";

class Event_dispatch_death_test : public ::testing::Test {
 protected:
  // A log left by an earlier run would otherwise mix its lines with those of this one.
  void SetUp() override { std::filesystem::remove(death_log_path()); }
  void TearDown() override { std::filesystem::remove(death_log_path()); }
};

TEST_F(Event_dispatch_death_test, ExceptionLeavingEventHandlerEndsInDialogue) {
  auto scenario = [] {
    Fatal_scenario s([] { throw std::runtime_error("boom"); });
    gui_test::click(*s.button);
    // Reached only if the click returns. The exit code would then be 0 and the expected 1 would
    // fail the test.
    std::exit(0);
  };
  EXPECT_EXIT(scenario(), ::testing::ExitedWithCode(1),
              std::string(fatal_title) +
                  "dialogue text: Vi beklager!.*Fejlbeskrivelse:\nFejl detekteret i my_dispatcher: boom\n");
  const auto log = death_log_lines();
  // A button runs its callback when the mouse button is released, so the event logged is
  // FL_RELEASE and not the push.
  EXPECT_THAT(log, ::testing::Contains("dispatcher: boom, event was FL_RELEASE(2)"));
  EXPECT_THAT(log, ::testing::Contains("Internal error: Fejl detekteret i my_dispatcher: boom"));
}

// The report names guarded, where the condition failed, and not my_dispatcher, which is named when
// an ordinary exception gets that far.
TEST_F(Event_dispatch_death_test, FailedPreconditionEndsInDialogue) {
  auto scenario = [] {
    Fatal_scenario s([] { guarded(-1); });
    gui_test::click(*s.button);
    std::exit(0);
  };
  EXPECT_EXIT(scenario(), ::testing::ExitedWithCode(1),
              std::string(fatal_title) +
                  "dialogue text: .*Fejlbeskrivelse:\nFejl detekteret i guarded: indgangsbetingelse ikke "
                  "opfyldt:\nx > 0\n");
}

// An empty call posted is the program's own fault.
TEST_F(Event_dispatch_death_test, EmptyDeferredCallEndsInDialogue) {
  auto scenario = [] {
    Fatal_scenario s([] {});
    // Calling an empty std::function throws std::bad_function_call. Unlike the runtime_error of a
    // deferred call tested above, this one is fatal, and it is reported from timeout_handler
    // because no event is being dispatched.
    post_deferred_call(Callback{});
    gui_test::pump(5.0);
    std::exit(0);
  };
  EXPECT_EXIT(scenario(), ::testing::ExitedWithCode(1),
              std::string(fatal_title) +
                  "dialogue text: .*Fejlbeskrivelse:\nFejl detekteret i dispatcher timeout_handler: bad_function_call\n");
  EXPECT_THAT(death_log_lines(), ::testing::Contains("dispatcher, timeout_handler: bad_function_call"));
}

TEST_F(Event_dispatch_death_test, RunnerWithNothingQueuedIsFatal) {
  auto scenario = [] {
    Fatal_scenario s([] {});
    // Sets the timer without posting a call, so the runner finds its queue empty.
    Fl::add_timeout(0.0, timeout_handler);
    gui_test::pump(5.0);
    std::exit(0);
  };
  EXPECT_EXIT(scenario(), ::testing::ExitedWithCode(1),
              std::string(fatal_title) + "dialogue text: .*Fejlbeskrivelse:\nExtended dispatcher: nothing queued\n");
}

TEST_F(Event_dispatch_death_test, LaterExceptionsWhileDialogueIsOpenAreSwallowed) {
  auto scenario = [] {
    // Set up by hand instead of through Fatal_scenario, which closes error dialogues at once; here
    // the dialogue has to stay open while a second exception is thrown.
    gui_test::initialise_gui();
    install_internal_error_dialogues();
    install_event_dispatcher();
    Window window(200, 100, "Hoved");
    auto* button = add_widget<Button>(10, 10, 100, 30, "Tryk", [] { throw std::runtime_error("første"); });
    window.end();
    gui_test::show_and_draw(window);
    auto* driver = new gui_test::Modal_driver;  // lives until the process ends
    driver->then([](Fl_Window& dialogue, const gui_test::Dialogue_snapshot& s) {
      // FLTK offers events that no widget wants to the added handlers, so the throw happens inside
      // the dialogue's own event loop. The line printed afterwards shows that the dialogue
      // survived it.
      Fl::add_handler([](int) -> int { throw std::runtime_error("anden"); });
      gui_test::press_key(dialogue, 'x');  // unhandled: reaches the throwing handler
      std::fprintf(stderr, "still open: %d, title: %s\n", dialogue.shown() ? 1 : 0, s.title.c_str());
    });
    // Queued after the step above, so the dialogue is closed only when the second exception has
    // been dealt with.
    driver->press("OK (Enter)");
    gui_test::click(*button);
    std::exit(0);
  };
  EXPECT_EXIT(scenario(), ::testing::ExitedWithCode(1),
              AllOf(HasSubstr("still open: 1, title: Ups... Intern fejl! - Kolvaro lukkes"), Not(HasSubstr("anden"))));
}

TEST_F(Event_dispatch_death_test, FatalErrorOnAnotherThreadOpensNoDialogue) {
  auto scenario = [] {
    Fatal_scenario s([] {});
    // The process ends with code 1 from the failing thread, so neither the join nor the exit below
    // completes normally.
    std::thread([] { guarded(0); }).join();
    std::exit(0);
  };
  EXPECT_EXIT(scenario(), ::testing::ExitedWithCode(1),
              AllOf(HasSubstr("Fejl detekteret i guarded: indgangsbetingelse ikke opfyldt:\nx > 0"),
                    Not(HasSubstr("dialogue title"))));
  std::ifstream in(death_log_path());
  // The whole file is read because the message contains a line break, and death_log_lines would
  // drop both halves: the first has no "[$]" and the second no "] ".
  const std::string log((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_THAT(log, HasSubstr("] Internal error: Fejl detekteret i guarded: indgangsbetingelse ikke "
                             "opfyldt:\nx > 0[$]"));
}

TEST_F(Event_dispatch_death_test, NonfatalErrorShownOncePerRun) {
  auto scenario = [] {
    Fatal_scenario s([] {});
    report_internal_error("tabel i uorden");
    // The second report must leave no trace, neither on stderr nor in the log, while the call
    // still returns so that "went on" is printed.
    report_internal_error("igen");
    std::fprintf(stderr, "went on\n");
    std::exit(0);
  };
  EXPECT_EXIT(scenario(), ::testing::ExitedWithCode(0),
              AllOf(HasSubstr("dialogue title: Ups... Intern fejl!\ndialogue text: Vi beklager!"),
                    HasSubstr("forbundet hermed.\n\nFejlbeskrivelse:\ntabel i uorden\nwent on\n"),
                    Not(HasSubstr("igen")), Not(HasSubstr("lukkes"))));
  const auto log = death_log_lines();
  EXPECT_THAT(log, ::testing::Contains("Internal error: tabel i uorden"));
  EXPECT_THAT(log, Not(::testing::Contains(HasSubstr("igen"))));
}

TEST_F(Event_dispatch_death_test, NonfatalErrorOfAnotherThreadIsShownByUserInterfaceThread) {
  auto scenario = [] {
    Fatal_scenario s([] {});
    // The join blocks the user interface thread, so the reporting thread must hand its message
    // over and return without waiting for the dialogue; waiting would lock up both.
    std::thread([] { report_internal_error("fra jobtråden"); }).join();
    gui_test::pump(1.0);  // the hand-over arrives through the event loop
    std::fprintf(stderr, "went on\n");
    std::exit(0);
  };
  EXPECT_EXIT(scenario(), ::testing::ExitedWithCode(0),
              ::testing::ContainsRegex("dialogue title: Ups\\.\\.\\. Intern fejl!\n.*fra jobtråden\nwent on\n"));
}

}  // namespace
}  // namespace sarnik
