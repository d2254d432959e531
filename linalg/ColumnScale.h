// Column scales of one matrix, by global column: one table of rowCount + 1
// entries on every rank, whatever the rank's share of the rows. Kept once, not
// per matrix: copies share their table until one of them writes to it, and a
// table of one value throughout (every matrix's unit scaling when made or
// grown) is one table per process for each length and value. Otherwise each
// matrix on a rank would hold a global-length table, and its memory would not
// shrink as ranks are added.
//
// Reads through a const object never copy. A write through operator[],
// begin(), end() or data() of a non-const object first gives this matrix a
// table of its own (so read hot loops through a const reference). Not for
// writes from several threads at once.
#pragma once

#include <cstddef>
#include <memory>
#include <type_traits>
#include <vector>

class ColumnScale {
 public:
  ColumnScale() = default;

  std::size_t size() const { return table_ ? table_->size() : 0; }
  bool empty() const { return size() == 0; }
  const double& operator[](std::size_t i) const { return (*table_)[i]; }
  const double& at(std::size_t i) const;
  const double* data() const { return table_ ? table_->data() : nullptr; }
  const double* begin() const { return data(); }
  const double* end() const { return data() + size(); }

  double& operator[](std::size_t i) { return Own()[i]; }
  double& at(std::size_t i);
  double* data() { return table_ ? Own().data() : nullptr; }
  double* begin() { return data(); }
  double* end() { return data() + size(); }

  // n entries of v: the process's shared table of that length and value.
  void assign(std::size_t n, double v);
  template <class It>
    requires(!std::is_integral_v<It>)
  void assign(It first, It last) {
    table_ = std::make_shared<std::vector<double>>(first, last);
    pooled_ = false;
  }
  // Entries beyond the old length are v; a uniform table of v stays shared.
  void resize(std::size_t n, double v = 0.0);
  void clear();

  // Whether the two hold one table (a write to either would part them).
  bool SharesWith(const ColumnScale& other) const { return table_ && table_ == other.table_; }
  // Heap bytes of the table, divided among the matrices that share it.
  double HeldBytes() const;

 private:
  std::vector<double>& Own();

  std::shared_ptr<std::vector<double>> table_;
  bool pooled_ = false;  // table_ is a shared uniform table: never written in place
};
