#include "kolvaro_gui/books/autobackup_dialogue.hpp"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "foundation/logging.hpp"
#include "kolvaro_engine/book_files_batch.hpp"
#include "kolvaro_engine/lock_failure_text.hpp"
#include "kolvaro_gui/common/entry_trace.hpp"
#include "kolvaro_gui/toolkit/choice_dialogue.hpp"
#include "kolvaro_gui/toolkit/file_choosers.hpp"
#include "kolvaro_gui/toolkit/look_and_feel.hpp"
#include "kolvaro_gui/toolkit/widget_creation.hpp"

namespace sarnik {
namespace {

const char* const autobackup_key = "autokopi";

// The backups at exit go where this setting says: a folder that would be
// read back as another, or a choice that cannot be saved (it then holds
// until Kolvaro closes), is told now rather than found out at some exit.
void store_choice(Kolvaro_user_files& user_files, const std::filesystem::path& folder) {
  try {
    user_files.choose_folder_setting(autobackup_key, folder);
  } catch (const std::exception& e) {
    logging::log_error() << "autobackup folder \"" << folder.string() << "\": " << e.what();
    show_error_message("Automatisk sikkerhedskopiering", failure_text_for_user(e), 0);
  }
}

// The height of the chosen folder's room: a path too long for one line (a
// folder deep down, a long name) wraps, its end in sight, instead of running
// past the dialogue's edge. Three lines show without a scroll bar, a longer
// path scrolls: FLTK's text display shows its scroll bar as soon as the text
// fills its lines, so it gets one line more, and it keeps a pixel above and
// below them.
int folder_room_height() { return (3 + 1) * look_and_feel.line_height_ + 2; }

}  // namespace

Edit_autobackup_dialogue::Edit_autobackup_dialogue(Kolvaro_user_files& user_files)
    : Dialogue_window(look_and_feel.dialogue_width_,
                      15 * look_and_feel.vertical_spacing_ + folder_room_height() - look_and_feel.widget_height_,
                      "Kolvaro - opsætning af automatisk sikkerhedskopiering", -1.0),
      user_files_(&user_files) {
  entry_trace("Edit_autobackup_dialogue::Edit_autobackup_dialogue");
  activate_call_ = [this] { activate_handler(); };
  deactivate_call_ = [this] { deactivate_handler(); };
  close_call_ = [this] { hide(); };

  const Look_and_feel& laf = look_and_feel;
  const int h = laf.widget_height_;
  Place p;
  p.y += p.dy;
  const int intro_height = h + 11 * laf.label_size_;
  Widget_factory::create<Label>(
      &p, work_area.w, intro_height,
      "Du kan sætte Kolvaro op til at automatisk sikkerhedskopiere regnskaber,\n"
      "du har ændret, når du lukker Kolvaro.\n\n"
      "Se automatisk sikkerhedskopiering som et supplement til din almindelige rutine\n"
      "omkring sikkerhedskopiering: Sørg stadig for at lagre sikkerhedskopier flere\n"
      "forskellige steder - og brug gerne USB-pinde.\n\n"
      "Når du aktiverer automatisk sikkerhedskopiering, vælger du den mappe,\n"
      "hvori sikkerhedskopierne skal placeres");
  p.new_row(intro_height + p.dy);
  state_label_ = Widget_factory::create<Label>(&p, work_area.w, h);
  p.new_row();
  // No wider than the dialogue can be on the screen (a dialogue wider than
  // the screen is narrowed when shown), so the path wraps where it shows.
  const int folder_width = std::min(work_area.w, window_room().w - 2 * laf.margin_);
  folder_display_ = Widget_factory::create<Fl_Text_Display>(&p, folder_width, folder_room_height());
  folder_display_->box(FL_FLAT_BOX);
  folder_display_->color(FL_BACKGROUND_COLOR);
  folder_display_->textfont(laf.font_);
  folder_display_->textsize(laf.label_size_);
  folder_display_->wrap_mode(Fl_Text_Display::WRAP_AT_BOUNDS, 0);
  folder_display_->clear_visible_focus();
  folder_display_->end();
  folder_display_->buffer(&folder_text_);
  p.new_row(folder_room_height() + 2 * p.dy - h);
  activate_button_ = Widget_factory::create<Button>(&p, laf.width_40_, h, "&Aktivér automatisk sikkerhedskopiering",
                                                    &activate_call_);
  deactivate_button_ = Widget_factory::create<Button>(
      &p, laf.width_40_, h, "&Deaktivér automatisk sikkerhedskopiering", &deactivate_call_);
  p.new_row();
  Widget_factory::create<OK_button>(&p, laf.button_width_, h, &close_call_);
  end();
  update_status();
}

Edit_autobackup_dialogue::~Edit_autobackup_dialogue() {
  // The display goes with the window, after the buffer it shows.
  folder_display_->buffer(nullptr);
}

std::string Edit_autobackup_dialogue::folder_text() const {
  char* text = folder_text_.text();
  std::string copy(text);
  std::free(text);
  return copy;
}

void Edit_autobackup_dialogue::update_status() {
  const std::filesystem::path folder = user_files_->get_folder_setting(autobackup_key);
  if (folder.empty()) {
    state_label_->copy_label("Automatisk sikkerhedskopiering er deaktiveret");
    folder_text_.text("");
    activate_button_->activate();
    deactivate_button_->deactivate();
  } else {
    state_label_->copy_label("Automatisk sikkerhedskopiering er aktiveret; valgt mappe er:");
    folder_text_.text(path_text(folder).c_str());
    activate_button_->deactivate();
    deactivate_button_->activate();
  }
  redraw();
}

void Edit_autobackup_dialogue::activate_handler() {
  entry_trace("Edit_autobackup_dialogue::activate_handler");
  const std::filesystem::path folder = choose_folder("Vælg mappe til automatiske sikkerhedskopier", {});
  if (!folder.empty()) store_choice(*user_files_, folder);
  update_status();
}

void Edit_autobackup_dialogue::deactivate_handler() {
  entry_trace("Edit_autobackup_dialogue::deactivate_handler");
  store_choice(*user_files_, {});
  update_status();
}

void run_autobackup_dialogue(Kolvaro_user_files& user_files) {
  run_dialogue<Edit_autobackup_dialogue>([](Edit_autobackup_dialogue&) { return 0; }, user_files);
}

}  // namespace sarnik
