#include "kolvaro_gui/gui_test_kit.hpp"

#include <FL/Fl_Box.H>
#include <FL/Fl_Input.H>
#include <FL/Fl_Scroll.H>

#include <chrono>
#include <stdexcept>
#include <thread>

#include "kolvaro_gui/toolkit/choice_dialogue.hpp"
#include "kolvaro_gui/toolkit/expanding_input_table.hpp"
#include "kolvaro_gui/toolkit/look_and_feel.hpp"
#include "kolvaro_gui/toolkit/windows.hpp"

namespace sarnik {
namespace {

class Windows_test : public gui_test::Gui_test {};

// Counts its ticks and its hides.
class Counting_window : public Timed_modal_window {
 public:
  Counting_window(const std::string& title, double timeout) : Timed_modal_window(200, 100, title, timeout) {
    end();
  }
  void tick() override { ++ticks; }
  // What the window's two timeouts are armed with.
  const void* close_timeout_data() const { return &hide_call_; }
  const void* tick_timeout_data() const { return &tick_call_; }
  void hide() override {
    if (hides == 0) tick_armed_at_first_hide = Fl::has_timeout(run_std_function_timeout, &tick_call_) != 0;
    ++hides;
    Timed_modal_window::hide();
  }
  int ticks = 0;
  int hides = 0;
  bool tick_armed_at_first_hide = false;
};

TEST_F(Windows_test, TimedWindowClosesItselfTicksAndLogs) {
  gui_test::Log_capture log;
  Counting_window window("Lukker selv", 0.4);
  EXPECT_TRUE(window.modal());
  gui_test::own_window(window);
  run_modal_loop(window);  // returns only when the window hid itself
  EXPECT_EQ(window.hides, 1);
  // The first tick is due before the close, so it ran even on a machine
  // too busy to run a second one in time; the tick re-armed itself up to the
  // close, and hiding removed both timeouts, so nothing ticks any more.
  EXPECT_GE(window.ticks, 1);
  EXPECT_TRUE(window.tick_armed_at_first_hide);
  EXPECT_FALSE(Fl::has_timeout(run_std_function_timeout, const_cast<void*>(window.tick_timeout_data())));
  EXPECT_FALSE(Fl::has_timeout(run_std_function_timeout, const_cast<void*>(window.close_timeout_data())));
  EXPECT_EQ(log.count("Modal window open \"Lukker selv\""), 1u);
  EXPECT_EQ(log.count("Modal window close \"Lukker selv\""), 1u);
}

// A timed message stays its whole time when it is shown after the
// user-interface thread was busy: FLTK 1.3 takes how late the last timeout
// ran off the next one armed, so the close came that much early.
TEST_F(Windows_test, TimedMessageStaysItsTimeAfterABusySpell) {
  constexpr double shown_for = 1.0;
  struct Message {
    double stayed = -1.0;
    static void show(void* data) {
      const auto opened = std::chrono::steady_clock::now();
      show_information_message("Kolvaro", "Færdig", shown_for);
      static_cast<Message*>(data)->stayed =
          std::chrono::duration<double>(std::chrono::steady_clock::now() - opened).count();
    }
  } message;
  gui_test::Modal_driver driver;
  driver.dialogue("Kolvaro").expect_text("Færdig").wait_until_closed();
  Fl::add_timeout(0.01, Message::show, &message);
  // Busy for longer than the message's time is not: the timeout runs late.
  std::this_thread::sleep_for(std::chrono::milliseconds(800));
  EXPECT_TRUE(gui_test::pump_until([&] { return message.stayed >= 0; }, 10.0, "the message to close"));
  EXPECT_TRUE(driver.finished());
  EXPECT_GE(message.stayed, shown_for);
}

TEST_F(Windows_test, WindowWithoutTimeoutStaysOpen) {
  for (double timeout : {-1.0, 0.0}) {
    Counting_window window("Bliver", timeout);
    gui_test::show_and_draw(window);
    // Four ticks are 0.4 s of the window's own time; a window that hid
    // itself meanwhile stops ticking, so the wait ends there too.
    EXPECT_TRUE(gui_test::pump_until([&] { return window.ticks >= 4 || !window.shown(); }, 5.0,
                                     "four ticks of the window without timeout"))
        << timeout;
    EXPECT_TRUE(window.shown()) << timeout;
    EXPECT_GE(window.ticks, 4) << timeout;
    EXPECT_EQ(window.hides, 0) << timeout;
    window.hide();
  }
}

TEST_F(Windows_test, NothingLoggedBelowDebug) {
  gui_test::Log_capture log(logging::severity_level::trace);
  {
    Counting_window window("Stille", -1.0);
    window.show();
    window.hide();
  }
  EXPECT_TRUE(log.lines().size() <= 1u);  // at most the log file's own opening line
  EXPECT_EQ(log.count("Modal window open \"Stille\""), 0u);
}

TEST_F(Windows_test, NestedWindowsKeepTheirOwnTimeouts) {
  Counting_window outer("Ydre", -1.0);
  gui_test::show_and_draw(outer);
  {
    Counting_window inner("Indre", 0.3);
    gui_test::own_window(inner);
    run_modal_loop(inner);
    EXPECT_EQ(inner.hides, 1);
  }
  // The inner window's hide left the outer tick armed, and it still runs.
  EXPECT_TRUE(Fl::has_timeout(run_std_function_timeout, const_cast<void*>(outer.tick_timeout_data())));
  const int ticks = outer.ticks;
  EXPECT_TRUE(gui_test::pump_until([&] { return outer.ticks > ticks; }, 5.0, "the outer window's next tick"));
  EXPECT_EQ(outer.hides, 0);
  EXPECT_TRUE(outer.shown());
  outer.hide();
}

TEST_F(Windows_test, DestroyedUnshownWindowLeavesNoTimeout) {
  // A timeout left behind would run on freed memory (AddressSanitizer would
  // report it during the pump).
  const void* close_data = nullptr;
  const void* tick_data = nullptr;
  {
    Counting_window window("Aldrig vist", 0.05);
    close_data = window.close_timeout_data();
    tick_data = window.tick_timeout_data();
    EXPECT_TRUE(Fl::has_timeout(run_std_function_timeout, const_cast<void*>(close_data)));
    EXPECT_TRUE(Fl::has_timeout(run_std_function_timeout, const_cast<void*>(tick_data)));
  }
  EXPECT_FALSE(Fl::has_timeout(run_std_function_timeout, const_cast<void*>(close_data)));
  EXPECT_FALSE(Fl::has_timeout(run_std_function_timeout, const_cast<void*>(tick_data)));
  gui_test::pump(0.25);
}

TEST_F(Windows_test, EscAndCloseButtonHideThroughOverride) {
  Counting_window by_esc("Esc", -1.0);
  gui_test::show_and_draw(by_esc);
  gui_test::press_key(by_esc, FL_Escape);
  EXPECT_EQ(by_esc.hides, 1);
  EXPECT_FALSE(by_esc.shown());

  Counting_window by_close("Luk", -1.0);
  gui_test::show_and_draw(by_close);
  by_close.do_callback();  // what the title bar's close button does
  EXPECT_EQ(by_close.hides, 1);
}

TEST_F(Windows_test, DialogueWindowWorkAreaAndCornerBox) {
  Dialogue_window dialogue(400, 300, "Dialog", -1.0);
  dialogue.end();
  EXPECT_EQ(dialogue.work_area.x, look_and_feel.margin_);
  EXPECT_EQ(dialogue.work_area.y, 0);
  EXPECT_EQ(dialogue.work_area.w, 400 - 2 * look_and_feel.margin_);
  EXPECT_EQ(dialogue.work_area.h, 300);
  ASSERT_NE(dialogue.resizable(), nullptr);
  EXPECT_NE(dialogue.resizable(), &dialogue);
}

void throw_once_the_driver_watches(void* driver) {
  if (static_cast<gui_test::Modal_driver*>(driver)->seen().empty())
    return Fl::repeat_timeout(0.02, throw_once_the_driver_watches, driver);
  throw std::runtime_error("fejl i løkken");
}

TEST_F(Windows_test, ModalRunRestoresCurrentGroupWhenLeftByException) {
  Fl_Group being_built(0, 0, 100, 100);
  ASSERT_EQ(Fl_Group::current(), &being_built);
  gui_test::Modal_driver driver;
  driver.dialogue("Titel").wait_until_closed();
  // The throw comes once the driver watches the dialogue: on a loaded machine
  // a fixed delay can run out before the dialogue is even shown.
  Fl::add_timeout(0.05, throw_once_the_driver_watches, &driver);
  EXPECT_THROW(show_information_message("Titel", "tekst", -1.0), std::runtime_error);
  Fl::remove_timeout(throw_once_the_driver_watches);
  EXPECT_EQ(Fl_Group::current(), &being_built);
  EXPECT_EQ(Fl::modal(), nullptr);  // the dialogue is gone with its timeouts
  being_built.end();
  gui_test::pump(0.2);
}

TEST_F(Windows_test, DialogueIsNotAChildOfGroupBeingBuilt) {
  Fl_Group being_built(0, 0, 100, 100);
  gui_test::Modal_driver driver;
  Fl_Window* seen = nullptr;
  driver.then([&](Fl_Window& w, const gui_test::Dialogue_snapshot&) {
    seen = &w;
    EXPECT_EQ(w.parent(), nullptr);
    EXPECT_EQ(Fl_Group::current(), nullptr);
  });
  driver.press("OK");
  show_information_message("Titel", "tekst", -1.0);
  EXPECT_TRUE(driver.finished());
  EXPECT_NE(seen, nullptr);
  EXPECT_EQ(being_built.children(), 0);
  EXPECT_EQ(Fl_Group::current(), &being_built);
  being_built.end();
}

// A form larger than the screen is made the screen's size; its fields
// scroll, and the field Tab goes to is brought into view.
TEST_F(Windows_test, AFormLargerThanTheScreenScrollsToTheFocusedField) {
  const Work_area room = window_room();
  Current_group_guard guard;
  Dialogue_window d(room.w + 400, room.h + 300, "For stor", -1.0);
  auto* first = new Fl_Input(20, 20, 100, 25);
  auto* far = new Fl_Input(room.w + 250, room.h + 250, 100, 25);
  d.end();
  gui_test::show_and_draw(d);
  EXPECT_LE(d.w(), room.w);
  EXPECT_LE(d.h(), room.h);
  ASSERT_NE(dynamic_cast<Fl_Scroll*>(far->parent()), nullptr) << "the content scrolls";
  first->take_focus();
  gui_test::press_key(d, FL_Tab);
  gui_test::pump(0.05);
  ASSERT_EQ(Fl::focus(), far);
  int x = 0;
  int y = 0;
  gui_test::window_position(*far, x, y);
  EXPECT_GE(x, 0);
  EXPECT_GE(y, 0);
  EXPECT_LE(x + far->w(), d.w());
  EXPECT_LE(y + far->h(), d.h());
  d.hide();
}

// A table that is a window's resizable widget takes the window's shrinking
// to the screen (it scrolls, nothing else does), and widens the window
// within the screen when its columns ask for more width.
TEST_F(Windows_test, ATableWindowShrinksOrGrowsWithItsTable) {
  const Work_area room = window_room();
  struct Case {
    const char* name;
    int window_width;
    int column_characters;
    int expected_width;  // 0: the table's wanted width
  };
  const Case cases[] = {
      {"wider than the screen", room.w + 500, 10, room.w},
      {"columns wider than the window", 300, 30, 0},
      {"columns wider than the screen", 300, 400, room.w},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Current_group_guard guard;
    Dialogue_window d(c.window_width, 200, "Tabel", -1.0);
    auto* table = new General_display_table(10, 10, c.window_width - 20, 180, 3, 2);
    table->end();
    for (int column = 0; column < 3; ++column)
      table->set_column_data(column, "k", "", FL_ALIGN_LEFT, column == 1 ? -c.column_characters : 8, nullptr);
    d.resizable(table);
    d.end();
    const int wanted = table->wanted_width() + 20;
    gui_test::show_and_draw(d);
    EXPECT_EQ(d.w(), c.expected_width != 0 ? c.expected_width : wanted);
    EXPECT_EQ(table->parent(), &d) << "the content went into a scrolling area";
    EXPECT_EQ(table->w(), d.w() - 20);
    d.hide();
  }
}

}  // namespace
}  // namespace sarnik
