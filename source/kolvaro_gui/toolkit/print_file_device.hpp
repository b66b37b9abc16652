#pragma once
// A print job sent to a file ("Udskriv til fil"): FLTK's PostScript file
// device, writing the one safe way. The PostScript goes into a temporary
// beside the chosen file and takes the file's place only when the job ends
// whole, so a failed or abandoned printout leaves the file as it was, and a
// file that is a hard link to another is replaced, never written through.
#include <FL/Fl_PostScript.H>

#include <filesystem>

#include "foundation/safe_write.hpp"
#include "foundation/staged_stdio_stream.hpp"

namespace sarnik {

class Print_file_device : public Fl_PostScript_File_Device {
 public:
  // Starts a job of `format` pages in `layout` for the file `target`. Throws
  // Write_error "Kunne ikke oprette filen \"<target>\"" when the temporary
  // cannot be made, std::system_error when no stream can be made over it.
  Print_file_device(const std::filesystem::path& target, Fl_Paged_Device::Page_Format format,
                    Fl_Paged_Device::Page_Layout layout);
  Print_file_device(const Print_file_device&) = delete;
  Print_file_device& operator=(const Print_file_device&) = delete;
  // A job that was not ended leaves the file as it was.
  ~Print_file_device() override;

  // The job's printout is not wanted: ending the job leaves the file as it was.
  void abandon() { abandoned_ = true; }
  // Ends the job and puts the printout in the file's place (unless
  // abandoned). Throws Write_error when it could not be written or put in
  // place; the file is then as it was. Ending it again does nothing.
  void end_job() override;

 private:
  Staged_file staged_;
  Staged_stdio_stream stream_;
  bool ended_ = false;
  bool abandoned_ = false;
};

}  // namespace sarnik
