#pragma once
// The Danish order of texts shown to the user (Æ, Ø, Å after Z).
#include <string_view>

namespace sarnik {

// True when `a` sorts strictly before `b` in the collation of the calling
// thread's Danish locale; a strict weak order, usable directly by std::sort.
bool collate_less(std::string_view a, std::string_view b);

}  // namespace sarnik
