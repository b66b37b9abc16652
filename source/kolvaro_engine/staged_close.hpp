#pragma once
// Closing a book in two steps: the closed state is written to temporaries
// first and put in place later. The year-end close makes the next period's
// book in between, so a failed write of the closed state stops the close
// before the new book exists.
#include "kolvaro_engine/book.hpp"
#include "kolvaro_engine/book_files_batch.hpp"
#include "kolvaro_engine/lineage.hpp"
#include "kolvaro_engine/metadata.hpp"

namespace sarnik {

class Staged_close {
 public:
  // Writes the book's stamdata.csv ("Afsluttet" = "ja", a new saved state)
  // and slægtslinje.csv (one more row) to temporaries in its folder; the
  // book and its files stay as they were. A book that is closed already
  // stages nothing. Throws the writers' errors. Precondition (fatal, named
  // "set_closed"): the book is valid.
  explicit Staged_close(Book& book);
  Staged_close(const Staged_close&) = delete;
  Staged_close& operator=(const Staged_close&) = delete;
  // Temporaries not put in place are removed.
  ~Staged_close() = default;

  // Puts both files in place as one step and marks the book closed with the
  // staged master data and lineage. Throws the safe writer's error; the book
  // and its files are then as they were. Does nothing the second time.
  void put_in_place();

 private:
  Book& book_;
  bool pending_ = false;
  Book_files_batch batch_;
  Metadata metadata_;
  Lineage lineage_;
};

}  // namespace sarnik
