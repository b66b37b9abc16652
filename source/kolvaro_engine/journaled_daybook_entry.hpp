#pragma once
// A daybook line as it was posted (bogførte_kladdeposter.csv): the eight
// texts exactly as typed and the stamp of the posting that took it; and the
// list of a book's posted lines, held packed.
#include <array>
#include <cstddef>
#include <cstdint>
#include <istream>
#include <iterator>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "kolvaro_engine/daybook_entry.hpp"

namespace sarnik {

struct Journaled_daybook_entry {
  Daybook_entry entry;
  std::string stamp;

  friend bool operator==(const Journaled_daybook_entry&, const Journaled_daybook_entry&) = default;
};

// The posted lines of a book in the order posted. A big book has hundreds of
// thousands of them, so they are packed: a line's eight texts lie back to
// back in one buffer, each after its length or, where it repeats the text
// above it, as where that one lies; the stamp, shared by the lines of one
// posting, is kept once per posting. Lines are handed out as
// values or text by text. The list only grows, except for the way back of a
// posting that failed.
class Journaled_daybook_entries {
 public:
  // Lines handed out by value, in order.
  class const_iterator {
   public:
    using iterator_category = std::input_iterator_tag;
    using value_type = Journaled_daybook_entry;
    using difference_type = std::ptrdiff_t;
    using pointer = void;
    using reference = Journaled_daybook_entry;

    const_iterator() = default;
    const_iterator(const Journaled_daybook_entries* list, std::size_t position) : list_(list), position_(position) {}
    Journaled_daybook_entry operator*() const { return (*list_)[position_]; }
    const_iterator& operator++() {
      ++position_;
      return *this;
    }
    const_iterator operator++(int) {
      const_iterator old = *this;
      ++position_;
      return old;
    }
    friend bool operator==(const const_iterator& a, const const_iterator& b) { return a.position_ == b.position_; }

   private:
    const Journaled_daybook_entries* list_ = nullptr;
    std::size_t position_ = 0;
  };

  // The number of texts of a line: the daybook's eight, then the stamp.
  static constexpr std::size_t columns = 9;

  std::size_t size() const { return starts_.size(); }
  bool empty() const { return starts_.empty(); }
  // The line at `position`. Precondition: position < size().
  Journaled_daybook_entry operator[](std::size_t position) const;
  // One text of a line: column 0..7 the daybook's texts in the order of
  // Daybook_entry's members, 8 the stamp. Valid until the list changes.
  // Preconditions: position < size(), column < columns.
  std::string_view field(std::size_t position, std::size_t column) const;
  // The line's eight daybook texts (columns 0..7 of field) read at once.
  // Valid until the list changes. Precondition: position < size().
  std::array<std::string_view, 8> daybook_texts(std::size_t position) const;
  const_iterator begin() const { return const_iterator(this, 0); }
  const_iterator end() const { return const_iterator(this, size()); }

  // Appends a line.
  void push_back(const Daybook_entry& entry, std::string_view stamp);
  void push_back(const Journaled_daybook_entry& line) { push_back(line.entry, line.stamp); }
  void append(const std::vector<Journaled_daybook_entry>& lines);
  // Room for this many more lines and bytes of their texts.
  void reserve(std::size_t lines, std::size_t text_bytes);
  // Keeps the first `count` lines. Precondition: count <= size().
  void truncate(std::size_t count) noexcept;
  void clear() noexcept { truncate(0); }

  // The lines as separate values.
  std::vector<Journaled_daybook_entry> to_vector() const;

  // Line by line, text by text.
  friend bool operator==(const Journaled_daybook_entries& a, const Journaled_daybook_entries& b);

 private:
  std::string texts_;                   // per line: each daybook text after its length, or where it lies above
  std::vector<std::size_t> starts_;     // where each line's texts begin
  std::vector<std::uint32_t> stamp_of_;  // per line, the index of its stamp
  std::string stamps_;                  // the distinct stamps of consecutive lines, back to back
  std::vector<std::size_t> stamp_starts_;
};

// The eight daybook column names and "bogført".
const std::vector<std::string>& journaled_daybook_header();

// The header, then one record per line: the eight texts and the stamp.
// Throws std::runtime_error "Skrivefejl" as soon as the stream has failed.
void write_journaled_daybook_entries(std::ostream& out, const Journaled_daybook_entries& entries);
void write_journaled_daybook_entries(std::ostream& out, const std::vector<Journaled_daybook_entry>& entries);
// The records of the lines alone, without the header, byte for byte as the
// whole file has them: what a posting adds to the file.
void write_journaled_daybook_records(std::ostream& out, const std::vector<Journaled_daybook_entry>& entries);
// The record of one line alone.
std::string journaled_daybook_record(const Journaled_daybook_entry& line);

// Empties `entries`, then appends one line per record that has fields: the
// first eight fields (missing ones empty) and the ninth as the stamp. A
// record that stands as the writer writes it is taken as it stands, its
// texts neither trimmed nor cut, so that the lines written again give back
// the records an earlier version wrote; any other is cleaned as the CSV
// dialect cleans every field. Returns
// whether the file is, byte for byte, the one write_journaled_daybook_entries
// writes of the lines read (a file written by another program, or holding
// fields that reading cleans, is not). `size_hint` is the stream's
// length where known (room is made for it). Throws "Læsefejl" when the stream
// went bad; the CSV reader's errors pass unchanged.
bool read_journaled_daybook_entries(std::istream& in, Journaled_daybook_entries& entries,
                                    std::uint64_t size_hint = 0);
void read_journaled_daybook_entries(std::istream& in, std::vector<Journaled_daybook_entry>& entries);

}  // namespace sarnik
