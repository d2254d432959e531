// The sparsity pattern of one partition layout, shared by every pattern-mode
// matrix on it: per owned row, where each column's value sits in the row's
// value list (columnSlots) and which column each slot holds (slotColumns).
// Rows lie back to back in flat arrays (12 bytes per entry for both
// directions); a column is found by binary search in its row.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

// One pattern entry; first/second read like the column -> slot map it stands for.
struct ColumnSlot {
  int first;   // global column index
  int second;  // slot in the row's value list
  bool operator==(const ColumnSlot&) const = default;
};

// One row of columnSlots: its entries in ascending column order.
class ColumnSlotRow {
 public:
  ColumnSlotRow(const ColumnSlot* b, const ColumnSlot* e) : b_(b), e_(e) {}
  const ColumnSlot* begin() const { return b_; }
  const ColumnSlot* end() const { return e_; }
  std::size_t size() const { return static_cast<std::size_t>(e_ - b_); }
  bool empty() const { return b_ == e_; }
  // The entry of `column`, or end().
  const ColumnSlot* find(int column) const {
    const ColumnSlot* it =
        std::lower_bound(b_, e_, column, [](const ColumnSlot& s, int c) { return s.first < c; });
    return it != e_ && it->first == column ? it : e_;
  }
  std::size_t count(int column) const { return find(column) != e_ ? 1 : 0; }
  int at(int column) const {
    const ColumnSlot* it = find(column);
    if (it == e_) throw std::out_of_range("column " + std::to_string(column) + " is not in the pattern row");
    return it->second;
  }

 private:
  const ColumnSlot* b_;
  const ColumnSlot* e_;
};

// One row of slotColumns: the column of each slot.
class SlotColumnRow {
 public:
  SlotColumnRow(const int* b, const int* e) : b_(b), e_(e) {}
  const int* begin() const { return b_; }
  const int* end() const { return e_; }
  std::size_t size() const { return static_cast<std::size_t>(e_ - b_); }
  bool empty() const { return b_ == e_; }
  int operator[](std::size_t slot) const { return b_[slot]; }
  int at(std::size_t slot) const {
    if (slot >= size()) throw std::out_of_range("slot " + std::to_string(slot) + " is not in the pattern row");
    return b_[slot];
  }

 private:
  const int* b_;
  const int* e_;
};

// Rows of one layout, appended in owned-position order.
template <class Entry, class Row>
class PatternRowTable {
 public:
  std::size_t size() const { return begin_.empty() ? 0 : begin_.size() - 1; }
  bool empty() const { return size() == 0; }
  Row operator[](std::size_t r) const { return Row(entries_.data() + begin_[r], entries_.data() + begin_[r + 1]); }
  Row at(std::size_t r) const {
    if (r >= size()) throw std::out_of_range("row " + std::to_string(r) + " is not in the pattern");
    return (*this)[r];
  }
  std::size_t entryCount() const { return entries_.size(); }
  // Heap bytes held, for the memory figures of the benchmarks.
  std::size_t bytes() const {
    return begin_.capacity() * sizeof(std::size_t) + entries_.capacity() * sizeof(Entry);
  }
  void clear() {
    begin_.clear();
    entries_.clear();
  }
  void reserve(std::size_t rows, std::size_t entries) {
    begin_.reserve(rows + 1);
    entries_.reserve(entries);
  }
  void shrink_to_fit() {
    begin_.shrink_to_fit();
    entries_.shrink_to_fit();
  }
  bool operator==(const PatternRowTable&) const = default;

 protected:
  void open() {
    if (begin_.empty()) begin_.push_back(0);
  }
  void close() { begin_.push_back(entries_.size()); }
  std::vector<std::size_t> begin_;
  std::vector<Entry> entries_;
};

class ColumnSlotRows : public PatternRowTable<ColumnSlot, ColumnSlotRow> {
 public:
  // Appends a row whose slots 0, 1, ... hold columns[0], columns[1], ...
  // (distinct); the row is kept in column order.
  void AddRow(const int* columns, std::size_t n) {
    open();
    const std::size_t first = entries_.size();
    for (std::size_t s = 0; s < n; ++s) entries_.push_back({columns[s], static_cast<int>(s)});
    std::sort(entries_.begin() + static_cast<std::ptrdiff_t>(first), entries_.end(),
              [](const ColumnSlot& a, const ColumnSlot& b) { return a.first < b.first; });
    close();
  }
  void AddRow(const std::vector<int>& columns) { AddRow(columns.data(), columns.size()); }
};

class SlotColumnRows : public PatternRowTable<int, SlotColumnRow> {
 public:
  void AddRow(const int* columns, std::size_t n) {
    open();
    entries_.insert(entries_.end(), columns, columns + n);
    close();
  }
  void AddRow(const std::vector<int>& columns) { AddRow(columns.data(), columns.size()); }
};
