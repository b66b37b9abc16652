#pragma once
// Cancelling a long operation. The user-interface thread owns a cancel flag and
// sets it when the user presses Esc; a worker thread reads it at its own
// checkpoints and ends the operation by raising `user_cancel`. The flag is an
// atomic so that reading it while the other thread writes it is well defined.
#include <atomic>
#include <stdexcept>

namespace sarnik {

// A caller's cancel flag: true means "stop". Operations take a pointer to it;
// a null pointer means the operation cannot be cancelled.
using Cancel_flag = std::atomic<bool>;

// Raised when an operation stops because its cancel flag was set. The text is
// always "afbrudt af bruger".
class user_cancel : public std::runtime_error {
 public:
  user_cancel();
};

// Whether `flag` is set; false for a null pointer. Safe while another thread
// sets the flag.
bool cancel_requested(const Cancel_flag* flag) noexcept;

// Raises `user_cancel` when `flag` is set; does nothing for a null pointer.
void throw_if_cancelled(const Cancel_flag* flag);

}  // namespace sarnik
