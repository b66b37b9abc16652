/*
 * Keeps one save deadline from the times of changes, which lasts until taken() clears first_.
 */
#include "kolvaro_gui/daybook/daybook_autosave.hpp"

#include <algorithm>

#include "foundation/contract.hpp"

namespace sarnik {

Daybook_autosave::Clock::time_point Daybook_autosave::changed(Clock::time_point now) {
  if (!first_) first_ = now;
  last_ = now;
  return due();
}

Daybook_autosave::Clock::time_point Daybook_autosave::due() const {
  PRECONDITION(first_.has_value());
  // Changes at 0, 0.9 and 1.8 s give min(2.8, 2), so the save is due at 2 s.
  return std::min(last_ + quiet, *first_ + longest);
}

void Daybook_autosave::taken() { first_.reset(); }

void Daybook_autosave::saved() { failure_shown_ = false; }

bool Daybook_autosave::failed() {
  const bool show = !failure_shown_;
  failure_shown_ = true;
  return show;
}

}  // namespace sarnik
