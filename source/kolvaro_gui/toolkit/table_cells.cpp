/*
 * Keeps each cell's text in the cell itself or in a heap block that the cell owns through its tag
 * byte. Cell has no destructor, so the store must release a cell before dropping it, while moving
 * one is a plain copy of its bytes. The side map others_ is keyed by cell index and has an entry
 * just where other_bit is set; set, set_text, resize and erase keep the two in step, and the
 * readers look there only when the bit says so.
 */
#include "kolvaro_gui/toolkit/table_cells.hpp"

#include <cstdlib>
#include <cstring>
#include <iterator>
#include <new>

namespace sarnik {

// The pointer and length are copied out with memcpy because bytes is not aligned for them. The
// view points into the cell or its block, so it ends when the cell changes or the vector moves its
// cells.
std::string_view Cell_store::Cell::view() const {
  if (tag != large) return {reinterpret_cast<const char*>(bytes), tag};
  const char* data = nullptr;
  std::uint32_t size = 0;
  std::memcpy(&data, bytes, sizeof data);
  std::memcpy(&size, bytes + sizeof data, sizeof size);
  return {data, size};
}

void Cell_store::Cell::release() {
  if (tag == large) {
    char* data = nullptr;
    std::memcpy(&data, bytes, sizeof data);
    std::free(data);
  }
  tag = 0;
}

void Cell_store::Cell::assign(std::string_view text) {
  // Released first, so the tag is already 0 if an allocation below throws and the old block cannot
  // be freed twice. A text of 12 bytes stays inline with tag 12; one of 13 gets a block and tag
  // 255.
  release();
  if (text.size() <= sizeof bytes) {
    std::memcpy(bytes, text.data(), text.size());
    tag = static_cast<std::uint8_t>(text.size());
    return;
  }
  if (text.size() > UINT32_MAX) throw std::bad_alloc();
  auto* data = static_cast<char*>(std::malloc(text.size()));
  if (data == nullptr) throw std::bad_alloc();
  std::memcpy(data, text.data(), text.size());
  const auto size = static_cast<std::uint32_t>(text.size());
  std::memcpy(bytes, &data, sizeof data);
  std::memcpy(bytes + sizeof data, &size, sizeof size);
  tag = large;
}

Cell_store::~Cell_store() {
  for (Cell& cell : cells_) cell.release();
}

void Cell_store::resize(std::size_t n) {
  for (std::size_t i = n; i < cells_.size(); ++i) cells_[i].release();
  if (n < cells_.size()) drop_others_from(n);
  cells_.resize(n);
}

void Cell_store::drop_others_from(std::size_t first) {
  for (auto it = others_.begin(); it != others_.end();) {
    if (it->first >= first)
      it = others_.erase(it);
    else
      ++it;
  }
}

Display_element Cell_store::get(std::size_t i) const {
  const Cell& cell = cells_[i];
  Display_element element;
  element.valid = (cell.flags & Cell::valid_bit) != 0;
  element.blank = (cell.flags & Cell::not_blank_bit) == 0;
  element.text = cell.view();
  if ((cell.flags & Cell::other_bit) != 0) {
    const Other_forms& other = others_.at(i);
    element.formatted_text = other.formatted_text;
    element.display_text = other.display_text;
  } else {
    element.formatted_text = element.text;
    element.display_text = element.text;
  }
  return element;
}

std::string_view Cell_store::formatted_text(std::size_t i) const {
  const Cell& cell = cells_[i];
  if ((cell.flags & Cell::other_bit) != 0) return others_.at(i).formatted_text;
  return cell.view();
}

void Cell_store::set(std::size_t i, const Display_element& element) {
  Cell& cell = cells_[i];
  cell.assign(element.text);
  std::uint8_t flags = 0;
  if (element.valid) flags |= Cell::valid_bit;
  if (!element.blank) flags |= Cell::not_blank_bit;
  // cell.flags still holds the old flags here, which tells whether a side entry is left to erase.
  // The bit and the entry must agree, since get reads others_ with at, which throws when the entry
  // is absent.
  if (element.formatted_text != element.text || element.display_text != element.text) {
    flags |= Cell::other_bit;
    others_[i] = Other_forms{element.formatted_text, element.display_text};
  } else if ((cell.flags & Cell::other_bit) != 0) {
    others_.erase(i);
  }
  cell.flags = flags;
}

void Cell_store::set_text(std::size_t i, std::string_view text) {
  Cell& cell = cells_[i];
  cell.assign(text);
  if ((cell.flags & Cell::other_bit) != 0) others_.erase(i);
  cell.flags = text.empty() ? Cell::valid_bit : Cell::valid_bit | Cell::not_blank_bit;
}

void Cell_store::erase(std::size_t first, std::size_t last) {
  if (first >= last) return;
  for (std::size_t i = first; i < last; ++i) cells_[i].release();
  cells_.erase(cells_.begin() + static_cast<std::ptrdiff_t>(first),
               cells_.begin() + static_cast<std::ptrdiff_t>(last));
  if (others_.empty()) return;
  // Cells before `first` keep their entries in place; the later ones are
  // taken out and put back under their new index, their nodes reused.
  const std::size_t gap = last - first;
  // Shifted entries wait here until the loop is over: with a gap of 1, index 5 becomes 4 while the
  // old entry 4 may still be in the map. Nodes of removed cells are extracted too, but die unkept.
  std::vector<decltype(others_)::node_type> later;
  for (auto it = others_.begin(); it != others_.end();) {
    const std::size_t index = it->first;
    if (index < first) {
      ++it;
      continue;
    }
    auto next = std::next(it);
    auto node = others_.extract(it);
    if (index >= last) {
      node.key() = index - gap;
      later.push_back(std::move(node));
    }
    it = next;
  }
  for (auto& node : later) others_.insert(std::move(node));
}

}  // namespace sarnik
