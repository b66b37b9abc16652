#pragma once
// Fits a text into a fixed number of character columns, as printed reports
// and tables need it. Toolkit-free.
#include <string>
#include <string_view>

namespace sarnik {

struct Text_field {
  static constexpr int left = 0;
  static constexpr int centred = 1;
  static constexpr int right = 2;

  int width = 0;      // characters (code points)
  int alignment = left;
  bool cut_with_ellipsis = false;

  // The UTF-8 text fitted to exactly `width` characters: padded with blanks by
  // the alignment (centring puts the smaller half before the text); a longer
  // text is cut to width - 1 characters and "…" with the ellipsis flag, and is
  // `width` dollar signs without it (a number is never shown in part). An
  // alignment other than the three gives an empty text.
  std::string format(std::string_view text) const;
};

}  // namespace sarnik
