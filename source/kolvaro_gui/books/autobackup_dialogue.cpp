#include "kolvaro_gui/books/autobackup_dialogue.hpp"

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

}  // namespace

Edit_autobackup_dialogue::Edit_autobackup_dialogue(Kolvaro_user_files& user_files)
    : Dialogue_window(look_and_feel.dialogue_width_, 15 * look_and_feel.vertical_spacing_,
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
  folder_label_ = Widget_factory::create<Label>(&p, work_area.w, h);
  p.new_row(2 * p.dy);
  activate_button_ = Widget_factory::create<Button>(&p, laf.width_40_, h, "&Aktivér automatisk sikkerhedskopiering",
                                                    &activate_call_);
  deactivate_button_ = Widget_factory::create<Button>(
      &p, laf.width_40_, h, "&Deaktivér automatisk sikkerhedskopiering", &deactivate_call_);
  p.new_row();
  Widget_factory::create<OK_button>(&p, laf.button_width_, h, &close_call_);
  end();
  update_status();
}

void Edit_autobackup_dialogue::update_status() {
  const std::filesystem::path folder = user_files_->get_folder_setting(autobackup_key);
  if (folder.empty()) {
    state_label_->copy_label("Automatisk sikkerhedskopiering er deaktiveret");
    folder_label_->copy_label("");
    activate_button_->activate();
    deactivate_button_->deactivate();
  } else {
    state_label_->copy_label("Automatisk sikkerhedskopiering er aktiveret; valgt mappe er:");
    folder_label_->copy_label(path_text(folder).c_str());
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
