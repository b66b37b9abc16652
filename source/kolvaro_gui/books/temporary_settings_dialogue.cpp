/*
 * Shows five of the temporary settings as check buttons and writes them back on request. The
 * constructor presets the boxes from the flags; after that the flags stay untouched until
 * save_handler copies all five boxes at once, which is why cancelling needs only to hide the
 * window. tick_all_handler goes through the same save. Flags, boxes and texts are matched by index
 * alone, so their orders must agree.
 */
#include "kolvaro_gui/books/temporary_settings_dialogue.hpp"

#include <FL/Enumerations.H>

#include "kolvaro_gui/common/entry_trace.hpp"
#include "kolvaro_gui/toolkit/look_and_feel.hpp"
#include "kolvaro_gui/toolkit/widget_creation.hpp"

namespace sarnik {
namespace {

// The flags in the order of the boxes.
std::array<bool*, 5> flags_of(Temporary_settings& settings) {
  // Returns pointers into the caller's settings, so one list serves both for reading the presets
  // and for writing the result. A new flag needs its place here, in `boxes_` and in the permission
  // texts.
  return {&settings.allow_reused_voucher_number, &settings.allow_first_and_last_day,
          &settings.allow_closed_book_postings, &settings.allow_old_vouchers, &settings.allow_account_type_change};
}

}  // namespace

Edit_settings_dialogue::Edit_settings_dialogue(const General_settings& general_settings,
                                               Temporary_settings& temporary_settings)
    : Dialogue_window(look_and_feel.dialogue_width_, 16 * look_and_feel.vertical_spacing_,
                      "Kolvaro - midlertidige indstillinger", -1.0),
      temporary_settings_(temporary_settings) {
  entry_trace("Edit_settings_dialogue::Edit_settings_dialogue");
  cancel_call_ = [this] { hide(); };
  save_call_ = [this] { save_handler(); };
  tick_all_call_ = [this] { tick_all_handler(); };

  // The box text is a std::string because the fourth one is put together at run time from the
  // number of days in the general settings.
  struct Permission {
    std::string box;
    const char* hint;
    int hint_lines;
  };
  // Entry i describes flag i of flags_of; swapping two entries would put a text beside the wrong
  // permission.
  const Permission permissions[] = {
      {"Tillad senere posteringer på eksisterende bilagsnummer",
       "Foretag kun senere posteringer på et eksisterende bilagsnummer,\nhvis du er helt klar over, hvad du gør. "
       "(\"Revisorindstilling\")",
       2},
      {"Tillad posteringer på første og sidste dag i regnskabsåret",
       "\"Revisorindstilling\": Posteringer på første og sidste dag i regnskabsåret bør forbeholdes revisor", 1},
      {"Tillad posteringer i afsluttet regnskab - og ændringer af kontoplanen",
       "\"Revisorindstilling\": Hvis et regnskab er afsluttet, bør yderligere posteringer forbeholdes revisor", 1},
      {"Tillad postering af bilag ældre end " + std::to_string(general_settings.old_voucher_days) + " dage",
       "Bilag skal altid bogføres snarest muligt - men der gives selvfølgelig undtagelser", 1},
      {"Tillad ændring af kontotype",
       "Normalt bør man ikke ændre typen af en eksisterende konto - men hvis man nu har lavet en fejl...", 1},
  };

  const Look_and_feel& laf = look_and_feel;
  const int h = laf.widget_height_;
  const std::array<bool*, 5> flags = flags_of(temporary_settings_);
  Place p;
  p.y += p.dy;
  for (std::size_t i = 0; i < boxes_.size(); ++i) {
    boxes_[i] = Widget_factory::create<FLButton<Fl_Check_Button>>(&p, work_area.w, h, permissions[i].box);
    boxes_[i]->value(*flags[i] ? 1 : 0);
    // Back to the left edge and down one line, so the hint stands under its box instead of to the
    // right of it.
    p.x = p.x0;
    p.y += h;
    Widget_factory::create<Label>(&p, work_area.w, permissions[i].hint_lines * h, permissions[i].hint);
    // The next box starts a line below the hint's first line (below the
    // second line of a two-line hint); the last hint is followed by a gap.
    p.x = p.x0;
    // With the present texts, the first box advances by h + dy, the next three by dy and the last
    // by 2 * dy.
    p.y += permissions[i].hint_lines == 2 ? h + p.dy : (i + 1 == boxes_.size() ? 2 * p.dy : p.dy);
  }
  // The label doubles as the F12 shortcut: the key is bound to it and runs tick_all_call_, so it
  // works without a button of its own.
  Widget_factory::create<Active_label>(
      &p, work_area.w, 2 * h,
      "Snydekode for dovne revisorer:\nTryk F12 for at sætte alle ovenstående flueben og gemme indstillinger",
      &tick_all_call_, FL_F + 12);
  p.x = p.x0;
  p.y += 2 * p.dy;
  Widget_factory::create<Cancel_button>(&p, laf.button_width_, h, "Fortryd (Esc)", &cancel_call_);
  Widget_factory::create<Return_button>(&p, laf.button_width_, h, "&Gem", &save_call_);
  end();
}

void Edit_settings_dialogue::save_handler() {
  entry_trace("Edit_settings_dialogue::save_handler");
  const std::array<bool*, 5> flags = flags_of(temporary_settings_);
  // Unticked boxes are written as well, so a permission granted earlier can be withdrawn here.
  for (std::size_t i = 0; i < boxes_.size(); ++i) *flags[i] = boxes_[i]->value() != 0;
  hide();
}

void Edit_settings_dialogue::tick_all_handler() {
  entry_trace("Edit_settings_dialogue::tick_all_handler");
  // Setting a box from code changes only the widget; the flags follow through save_handler, which
  // also hides the window.
  for (auto* box : boxes_) box->value(1);
  save_handler();
}

void run_temporary_settings_dialogue(const General_settings& general_settings,
                                     Temporary_settings& temporary_settings) {
  // The dialogue's result is a dummy 0: the outcome reaches the caller through the
  // `temporary_settings` reference.
  run_dialogue<Edit_settings_dialogue>([](Edit_settings_dialogue&) { return 0; }, general_settings,
                                       temporary_settings);
}

}  // namespace sarnik
