/*
 * Checks the wait dialogue, its animation, and the functions that keep the event loop running
 * under it until a condition holds. Steps given to a Modal_driver are queued before the blocking
 * call and carried out inside its loop; they press keys, inspect the dialogue or release the job
 * while the test itself is blocked. Background jobs run on another thread, report their end
 * through the completion function, and pass an exception on through finish. Callers wait until the
 * job is done and then call finish.
 */
#include "kolvaro_gui/gui_test_kit.hpp"

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>

#include "kolvaro_gui/toolkit/background_job.hpp"
#include "kolvaro_gui/toolkit/wait_indicator.hpp"

namespace sarnik {
namespace {

using namespace std::chrono_literals;

class Wait_indicator_test : public gui_test::Gui_test {};

// The dialogue's last text is the message followed by this line, so with an empty message it is
// this line alone.
std::string frame_line(int i) { return "\n" + std::string(wait_animation_frames[static_cast<std::size_t>(i)]); }

TEST_F(Wait_indicator_test, FramesAreTheRingReadFromSuccessiveStarts) {
  const std::string ring = "Vent.....";
  // The ring has nine characters, and doubling it lets substr read past its end. Frame 0 starts at
  // 4 and reads ".....Vent"; frame 5 starts at (4 + 5) % 9 = 0 and reads "Vent.....".
  for (std::size_t i = 0; i < wait_animation_frames.size(); ++i)
    EXPECT_EQ(wait_animation_frames[i], (ring + ring).substr((4 + i) % 9, 9)) << i;
}

TEST_F(Wait_indicator_test, AnimationStepsAndWrapsAfterNine) {
  Wait_indicator_dialogue dialogue("Sikkerhedskopiering udføres", "Arkiv", true);
  gui_test::Dialogue_snapshot s = gui_test::snapshot(dialogue);
  EXPECT_EQ(s.texts.back(), "Arkiv" + frame_line(0));
  EXPECT_EQ(s.texts.front(), "i");
  EXPECT_EQ(s.buttons, std::vector<std::string>{"Afbryd (Esc)"});
  for (int step = 1; step <= 9; ++step) {
    dialogue.animate();
    EXPECT_EQ(dialogue.frame(), step % 9);
    EXPECT_EQ(gui_test::snapshot(dialogue).texts.back(), "Arkiv" + frame_line(step % 9));
  }
}

TEST_F(Wait_indicator_test, AnimationRunsOnItsTimer) {
  Wait_indicator_dialogue dialogue("Vent", "", false);
  gui_test::show_and_draw(dialogue);
  EXPECT_EQ(dialogue.frame(), 0);
  // Two animation steps of 0.3 s take about 0.6 s, which leaves a slow machine plenty of the 2 s
  // limit.
  ASSERT_TRUE(gui_test::pump_until([&] { return dialogue.frame() == 2; }, 2.0));
  dialogue.hide();
  const int frame = dialogue.frame();
  // Longer than one 0.3 s step, so a timer still running would have moved the frame.
  gui_test::pump(0.4);
  EXPECT_EQ(dialogue.frame(), frame);  // hiding stopped it
}

TEST_F(Wait_indicator_test, JobAlreadyDoneShowsNothing) {
  gui_test::Log_capture log;
  std::atomic<bool> done{true};
  run_with_wait_indicator(done, "Sikkerhedskopiering udføres", true);
  run_with_wait_indicator_until([] { return true; }, false);
  gui_test::pump(0.05);
  EXPECT_TRUE(gui_test::dialogues_seen().empty());
  EXPECT_EQ(log.count("Modal window open \"Sikkerhedskopiering udføres\""), 1u);  // made...
  EXPECT_EQ(log.count("Modal window close \"Sikkerhedskopiering udføres\""), 0u);  // ...never shown
}

TEST_F(Wait_indicator_test, WithoutButtonEscAndEnterDoNothing) {
  std::atomic<bool> done{false};
  gui_test::Modal_driver driver;
  // The look at the dialogue is queued after both keys, so finding it shown proves that they were
  // ignored. Setting done here is what lets the blocking call below return.
  driver.key(FL_Escape).key(FL_Enter).then([&](Fl_Window& w, const gui_test::Dialogue_snapshot& s) {
    EXPECT_TRUE(w.shown());  // still open after both keys
    EXPECT_TRUE(s.buttons.empty());
    done = true;
  });
  run_with_wait_indicator(done, "Forbereder fjernsikkerhedskopiering", false);
  EXPECT_TRUE(driver.finished());
  EXPECT_EQ(driver.seen().front().title, "Forbereder fjernsikkerhedskopiering");
  EXPECT_EQ(driver.seen().front().texts.back(), frame_line(0));
}

TEST_F(Wait_indicator_test, CancellableClosedByEscOrButtonLeavesJobNotDone) {
  for (const bool by_button : {false, true}) {
    std::atomic<bool> done{false};
    gui_test::Modal_driver driver;
    if (by_button)
      driver.press("Afbryd (Esc)");
    else
      driver.key(FL_Escape);
    // Returns because the dialogue was closed, with done still false: a caller must look at the
    // flag to tell cancelling from completion.
    run_with_wait_indicator(done, "Sikkerhedskopiering udføres", true);
    EXPECT_TRUE(driver.finished());
    EXPECT_FALSE(done);
    EXPECT_EQ(Fl::modal(), nullptr);
  }
}

TEST_F(Wait_indicator_test, UntilPollsItsTestWhileShown) {
  // Asked once before the dialogue is shown, then after each return of the
  // loop, which the 0.1 s tick guarantees.
  int asked = 0;
  run_with_wait_indicator_until([&] { return ++asked >= 4; }, false);
  EXPECT_EQ(asked, 4);
  gui_test::Modal_driver looking;
  std::vector<gui_test::Dialogue_snapshot> seen;
  bool stop = false;
  // This step makes the condition true, so the call cannot end before the dialogue has been seen
  // once.
  looking.then([&](Fl_Window&, const gui_test::Dialogue_snapshot& s) {
    seen.push_back(s);
    stop = true;
  });
  run_with_wait_indicator_until([&] { return stop; }, false);
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].title, "Fjernsikkerhedskopiering afsluttes");
  EXPECT_EQ(seen[0].texts.back(), "Vent et øjeblik" + frame_line(0));
  // Calling an empty std::function throws, and the exception has to reach the caller.
  EXPECT_THROW(run_with_wait_indicator_until({}, false), std::bad_function_call);
}

TEST_F(Wait_indicator_test, SignalFromAnotherThreadWakesBlockedLoop) {
  std::atomic<bool> done{false};
  std::thread job([&] {
    std::this_thread::sleep_for(50ms);
    signal_job_done(done);
  });
  const auto start = std::chrono::steady_clock::now();
  while (!done) Fl::wait(30.0);  // nothing else can end this wait
  const auto waited = std::chrono::steady_clock::now() - start;
  job.join();
  // The job signals after about 50 ms. A wait below 20 s cannot have run into the 30 s timeout, so
  // the signal must have ended it; the wide margin allows for a busy machine.
  EXPECT_LT(waited, 20s);
}

TEST_F(Wait_indicator_test, BackgroundJobCompletesUnderIndicator) {
  std::atomic<bool> go{false};
  // The job spins until the driver has seen the dialogue, so it cannot be over before the
  // indicator is shown.
  Background_job job([&](const std::atomic<bool>&, const std::function<void()>& completion) {
    while (!go) std::this_thread::sleep_for(1ms);
    completion();
  });
  gui_test::Modal_driver driver;
  driver.then([&](Fl_Window& w, const gui_test::Dialogue_snapshot&) {
    EXPECT_TRUE(w.shown());
    go = true;
  });
  while (!job.done()) job.wait("Sikkerhedskopiering udføres", true);
  EXPECT_TRUE(driver.finished());
  job.finish();
  EXPECT_EQ(Fl::modal(), nullptr);
}

TEST_F(Wait_indicator_test, JobExceptionRaisedOnUserInterfaceThreadAfterJoin) {
  std::thread::id job_thread;
  Background_job job([&](const std::atomic<bool>&, const std::function<void()>& completion) {
    job_thread = std::this_thread::get_id();
    // The destructor calls completion while the exception unwinds the stack, so the job reports
    // its end even though it never returns normally. A local class cannot use the enclosing
    // function's parameters, hence the reference member.
    struct Last {
      const std::function<void()>& run;
      ~Last() { run(); }
    } last{completion};
    throw std::runtime_error("Disken er fuld");
  });
  while (!job.done()) job.wait("Systemsikkerhedskopiering udføres", true);
  try {
    job.finish();
    ADD_FAILURE() << "no exception";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "Disken er fuld");
  }
  // job_thread is a plain variable written by the job, so it is read only after finish has handed
  // over the exception.
  EXPECT_NE(job_thread, std::this_thread::get_id());
}

TEST_F(Wait_indicator_test, CancelledJobSeesItsFlag) {
  // Only the cancel flag ends this loop, so the job's end proves that cancel reached it. The throw
  // follows completion: done can already be true while the exception is still on its way, and
  // finish must deliver it all the same.
  Background_job job([](const std::atomic<bool>& cancel, const std::function<void()>& completion) {
    while (!cancel) std::this_thread::sleep_for(1ms);
    completion();
    throw std::runtime_error("afbrudt af bruger");
  });
  gui_test::Modal_driver driver;
  driver.key(FL_Escape);
  job.wait("Sikkerhedskopiering udføres", true);
  EXPECT_FALSE(job.done());  // the user closed it
  // Closing the dialogue ended only the wait. The job runs on until its flag is set, and it then
  // has to be waited for again, this time without a button.
  job.cancel();
  while (!job.done()) job.wait("Operationen afbrydes", false);
  EXPECT_THROW(job.finish(), std::runtime_error);
  // The job may end before a second dialogue shows; one that shows has the
  // second title.
  const auto& seen = gui_test::dialogues_seen();
  ASSERT_FALSE(seen.empty());
  EXPECT_EQ(seen.front(), "Sikkerhedskopiering udføres");
  for (std::size_t i = 1; i < seen.size(); ++i) EXPECT_EQ(seen[i], "Operationen afbrydes");
}

TEST_F(Wait_indicator_test, JobWithoutWakeUpIsNoticedByTheAnimation) {
  // The job ends while its dialogue is shown and does not wake the event
  // loop; the dialogue's own timers (its 0.1 s tick, the 0.3 s animation)
  // make the loop look again, so one wait returns with the job done soon
  // after. Nothing else wakes the loop here: without those timers the wait
  // would last until the test's time limit.
  std::atomic<bool> go{false};
  std::atomic<std::chrono::steady_clock::rep> done_at{0};
  Background_job job(
      [&](const std::atomic<bool>&, const std::function<void()>& completion) {
        while (!go) std::this_thread::sleep_for(1ms);
        // Stored before completion is called, so the time is there to read once the job is done.
        // It is kept as a bare tick count and turned back into a time_point below.
        done_at = std::chrono::steady_clock::now().time_since_epoch().count();
        completion();
      },
      false);
  gui_test::Modal_driver driver;
  driver.dialogue("Forbereder fjernsikkerhedskopiering").then([&](Fl_Window&, const gui_test::Dialogue_snapshot&) {
    go = true;
  });
  // Called once, not in a loop as in the other tests, because a single wait has to last until the
  // job is done.
  job.wait("Forbereder fjernsikkerhedskopiering", false);
  const auto returned = std::chrono::steady_clock::now();
  ASSERT_TRUE(job.done()) << "the wait ended before the job";
  job.finish();
  const auto noticed_after =
      returned - std::chrono::steady_clock::time_point(std::chrono::steady_clock::duration(done_at.load()));
  EXPECT_LT(noticed_after, 5s) << "a few animation steps at most, even on a busy machine";
  EXPECT_EQ(Fl::modal(), nullptr);
}

// Work run behind the indicator hands back its result, or its exception, on
// this thread. While it takes long the event loop goes on under a wait
// dialogue the user cannot close: the work here ends only once that dialogue
// has been seen.
TEST_F(Wait_indicator_test, WorkBehindTheIndicatorHandsBackItsResult) {
  EXPECT_EQ(run_behind_wait_indicator("Kunder indlæses", [] { return 7; }), 7);

  std::atomic<bool> go{false};
  std::thread::id worker;
  gui_test::Modal_driver driver;
  driver.dialogue("Kunder indlæses").then([&](Fl_Window&, const gui_test::Dialogue_snapshot& seen) {
    EXPECT_TRUE(seen.buttons.empty());
    go = true;
  });
  const std::string result = run_behind_wait_indicator("Kunder indlæses", [&] {
    while (!go) std::this_thread::sleep_for(1ms);
    // Written on the worker and read only after the call has handed back the result, so the two
    // accesses cannot overlap.
    worker = std::this_thread::get_id();
    return std::string("færdig");
  });
  EXPECT_TRUE(driver.finished());
  EXPECT_EQ(result, "færdig");
  EXPECT_NE(worker, std::this_thread::get_id());
  EXPECT_EQ(Fl::modal(), nullptr);

  try {
    // Without "-> int" the return type of a lambda that only throws would be deduced as void, and
    // this would not be work with a result.
    run_behind_wait_indicator("Kunder indlæses", []() -> int { throw std::runtime_error("Linje 3: Kundenavn må ikke være tomt"); });
    ADD_FAILURE() << "no exception";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "Linje 3: Kundenavn må ikke være tomt");
  }
}

TEST_F(Wait_indicator_test, ThirteenLinesFit) {
  std::string text;
  // Twelve lines with a line end and one without make thirteen; the animation frame then takes a
  // further line below them.
  for (int i = 0; i < 12; ++i) text += "linje\n";
  text += "linje";
  Wait_indicator_dialogue dialogue("Vent", text, false);
  EXPECT_EQ(gui_test::snapshot(dialogue).texts.back(), text + frame_line(0));
}

TEST(Wait_indicator_death_test, FourteenLinesAreTooMany) {
  // This test has no fixture, so it sets up the toolkit itself.
  gui_test::initialise_gui();
  std::string text;
  // Thirteen line ends and a last word make fourteen lines, one more than the test above shows to
  // fit.
  for (int i = 0; i < 13; ++i) text += "linje\n";
  text += "linje";
  // The constructor ends the process with code 1, so EXPECT_EXIT runs it in a child process and
  // matches what that writes to standard error.
  EXPECT_EXIT(Wait_indicator_dialogue("Vent", text, false), ::testing::ExitedWithCode(1),
              "Fejl detekteret i Wait_indicator_dialogue: the text passed to the ctor is too long to be used in a "
              "Wait_indicator_dialogue\n'someone' should fix this...");
}

}  // namespace
}  // namespace sarnik
