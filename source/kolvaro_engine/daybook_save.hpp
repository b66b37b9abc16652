#pragma once
// A save of the daybook in three steps, so that the files can be written away
// from the user-interface thread while the user goes on typing:
//
//   Book::begin_daybook_save   (the book's thread) takes the lines (or
//                              pointers to them, copied by write) and a
//                              copy of the book state the files record;
//   Daybook_save::write        (any thread) writes kassekladde.csv,
//                              stamdata.csv and slægtslinje.csv through the
//                              safe writer as one step, or nothing when the
//                              lines are the book's daybook;
//   Book::end_daybook_save     (the book's thread) makes the book hold what
//                              was written.
//
// From begin to end nothing else may write the book's files or change its
// daybook, metadata or lineage (write() reads the book's daybook to compare):
// whoever starts the write joins it before any other book operation.
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "kolvaro_engine/daybook_entry.hpp"
#include "kolvaro_engine/lineage.hpp"
#include "kolvaro_engine/metadata.hpp"

namespace sarnik {

// A daybook's lines as the view hands them to a save without copying them:
// a pointer to each line, which the view keeps alive and unchanged until the
// save's write has ended, so taking the lines costs a pointer a line and the
// writing thread copies them. Lines the view has let go of since an earlier
// save (changed or removed) travel with a later one, which frees them once
// written, on its thread.
struct Daybook_lines_to_save {
  std::vector<const Daybook_entry*> lines;
  std::vector<std::shared_ptr<const Daybook_entry>> let_go;
};

class Daybook_save {
 public:
  Daybook_save(Daybook_save&&) = default;
  Daybook_save& operator=(Daybook_save&&) = default;
  Daybook_save(const Daybook_save&) = delete;
  Daybook_save& operator=(const Daybook_save&) = delete;
  ~Daybook_save();

  // Writes the files unless the lines equal the daybook the book held at
  // begin. Throws the safe writer's error; the files are then as they were.
  // Precondition: not written before.
  void write();
  // write() put new files in place.
  bool written() const { return written_; }

 private:
  friend class Book;
  Daybook_save() = default;

  std::vector<Daybook_entry> lines_;
  // Copied into lines_ by write(), on the writing thread.
  Daybook_lines_to_save taken_;
  const std::vector<Daybook_entry>* stored_ = nullptr;
  std::filesystem::path folder_;
  Metadata metadata_;
  Lineage lineage_;
  std::string program_version_;
  bool tried_ = false;
  bool written_ = false;
};

}  // namespace sarnik
