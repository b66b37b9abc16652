#include "kolvaro_gui/toolkit/print_file_device.hpp"

namespace sarnik {

Print_file_device::Print_file_device(const std::filesystem::path& target, Fl_Paged_Device::Page_Format format,
                                     Fl_Paged_Device::Page_Layout layout)
    : staged_(target), stream_(staged_) {
  // With a stream of its own FLTK asks for no file and opens none.
  start_job(stream_.get(), 0, format, layout);
}

Print_file_device::~Print_file_device() = default;

void Print_file_device::end_job() {
  if (ended_) return;
  ended_ = true;
  // Writes the trailer and closes the stream.
  Fl_PostScript_File_Device::end_job();
  stream_.throw_failure();
  if (abandoned_) return;
  staged_.finish();
  Staged_file* const files[] = {&staged_};
  replace_files(files);
}

}  // namespace sarnik
