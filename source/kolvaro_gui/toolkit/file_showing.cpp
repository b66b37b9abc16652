#include "kolvaro_gui/toolkit/file_showing.hpp"

#include <FL/Fl.H>

#include <memory>
#include <thread>
#include <utility>

#include "foundation/open_file.hpp"
#include "kolvaro_gui/toolkit/choice_dialogue.hpp"

namespace sarnik {
namespace {

void show_handed_over_information(void* data) {
  const std::unique_ptr<std::string> text(static_cast<std::string*>(data));
  show_information_with_product_title(*text, 0);
}

// Shows the message on `ui_thread` (the caller's), or hands it over to it
// from another thread.
void show_information_from(std::thread::id ui_thread, const std::string& text) {
  auto copy = std::make_unique<std::string>(text);
  if (std::this_thread::get_id() == ui_thread) {
    show_handed_over_information(copy.release());
    return;
  }
  if (Fl::awake(show_handed_over_information, copy.get()) == 0) copy.release();
}

}  // namespace

void show_file_or_tell(const std::filesystem::path& path, std::string text_when_not_shown) {
  os_open_file(path, [text = std::move(text_when_not_shown), ui_thread = std::this_thread::get_id()] {
    show_information_from(ui_thread, text);
  });
}

}  // namespace sarnik
