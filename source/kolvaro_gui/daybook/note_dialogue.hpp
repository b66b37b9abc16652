#pragma once
// The note dialogue: a small editor in which the user writes a note that
// becomes a voucher file, "notat.pdf" (80 characters a line, portrait A4) in
// a fresh folder inside the program's temporary folder. The caller runs the
// dialogue modally and then reads its result path; it never touches the book.
// User-interface thread only.
#include <FL/Fl_Text_Buffer.H>
#include <FL/Fl_Text_Editor.H>

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "kolvaro_gui/toolkit/std_function_callbacks.hpp"
#include "kolvaro_gui/toolkit/windows.hpp"

namespace sarnik {

// The note's lines as the PDF prints them: split at line ends (CR and CR LF
// count as LF, a final one adds no line), each line cleaned of control bytes
// and trimmed; an empty line stays one empty line; a longer line is cut into
// pieces of at most 80 UTF-16 code units, at the last blank among the first
// 81 units (the blank is dropped), or hard after 80 units when there is none.
std::vector<std::string> split_note_text(std::string_view text);

class Create_note_dialogue : public Dialogue_window {
 public:
  // The window "Opret notat" of the standard dialogue size. `result` is set
  // to the note's path only once the PDF was written whole; it is untouched
  // when the user cancels, saves an empty note or the writing fails.
  explicit Create_note_dialogue(std::filesystem::path& result);
  Create_note_dialogue(const Create_note_dialogue&) = delete;
  Create_note_dialogue& operator=(const Create_note_dialogue&) = delete;
  ~Create_note_dialogue() override;

  // "&Gem notat" (F10): an empty text is told ("Ingen tekst? - Ingen note
  // oprettet"); otherwise the PDF is written, a failure shown as "Fejl under
  // oprettelse af notat". Hides the dialogue in every case.
  void save_handler();
  // Detaches the buffer from the editor, then hides.
  void hide() override;

  Fl_Text_Editor& editor() { return *editor_; }

 private:
  // The destructor detaches it from the editor, which the window destroys
  // only after the members.
  Fl_Text_Buffer buffer_;
  Callback hide_call_;
  Callback save_call_;
  std::filesystem::path& result_;
  Fl_Text_Editor* editor_ = nullptr;
};

}  // namespace sarnik
