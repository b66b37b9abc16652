#pragma once
// When the daybook view saves the lines while the user types. A change is
// saved once the daybook has been left alone for `quiet`, and never later
// than `longest` after the first change not yet saved, so steady typing is
// saved every `longest` and a killed program loses at most the last seconds.
// A save that fails is to be shown once, until a save succeeds again; the
// next change tries again. No FLTK (the view runs the timer and the save);
// user-interface thread only.
#include <chrono>
#include <optional>

namespace sarnik {

class Daybook_autosave {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr Clock::duration quiet = std::chrono::seconds(1);
  static constexpr Clock::duration longest = std::chrono::seconds(2);

  // A change at `now`; returns when its save is due.
  Clock::time_point changed(Clock::time_point now);
  // A change waits for its save.
  bool pending() const { return first_.has_value(); }
  // When the save is due. Precondition: pending().
  Clock::time_point due() const;
  // The changes so far are being saved (or need no save): nothing waits
  // until the next change.
  void taken();
  // A save succeeded: the next failure is shown again.
  void saved();
  // A save failed; the lines wait for the next change. True when this
  // failure is to be shown (the first since the last successful save).
  bool failed();

 private:
  std::optional<Clock::time_point> first_;
  Clock::time_point last_;
  bool failure_shown_ = false;
};

}  // namespace sarnik
