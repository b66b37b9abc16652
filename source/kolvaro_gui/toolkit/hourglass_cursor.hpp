#pragma once
// The wait cursor while a scope lives. There is no nesting count: when two
// scopes overlap, the end of either brings the default cursor back.
// User-interface thread only; never throws.

namespace sarnik {

class Hourglass_cursor {
 public:
  Hourglass_cursor() noexcept;
  Hourglass_cursor(const Hourglass_cursor&) = delete;
  Hourglass_cursor& operator=(const Hourglass_cursor&) = delete;
  ~Hourglass_cursor();
};

}  // namespace sarnik
