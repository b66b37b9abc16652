#include "foundation/user_cancel.hpp"

namespace sarnik {

user_cancel::user_cancel() : std::runtime_error("afbrudt af bruger") {}

bool cancel_requested(const Cancel_flag* flag) noexcept {
  // Acquire pairs with the setter's store, so whatever the user-interface
  // thread did before cancelling is visible to the worker that stops.
  return flag != nullptr && flag->load(std::memory_order_acquire);
}

void throw_if_cancelled(const Cancel_flag* flag) {
  if (cancel_requested(flag)) throw user_cancel();
}

}  // namespace sarnik
