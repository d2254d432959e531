// A set of indices into one table, kept in the order they were first added,
// with a mark per index so that adding one is a load and a branch. A run's
// deposits touch a small part of a large mesh (the layers where a beam
// stops): the per-run clearing, the node averages and the hand-back visit
// these indices instead of the whole table.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace transport {

class IndexSet {
 public:
  // Empties the set and makes room for indices below n.
  void Resize(std::size_t n) {
    mark_.assign(n, 0);
    list_.clear();
    list_.reserve(n);
  }
  std::size_t Extent() const { return mark_.size(); }
  // Indices at or beyond the extent are not kept.
  void Add(std::size_t i) {
    if (i >= mark_.size() || mark_[i]) return;
    mark_[i] = 1;
    list_.push_back(static_cast<int>(i));
  }
  void Clear() {
    for (const int i : list_) mark_[static_cast<std::size_t>(i)] = 0;
    list_.clear();
  }
  const std::vector<int>& List() const { return list_; }
  // The indices in ascending order, into `out`. Visiting a large table in
  // index order instead of the order of first adds keeps its reads close
  // together; the marks are read eight at a time, so the scan costs about a
  // byte per index of the extent.
  void Ascending(std::vector<int>& out) const {
    out.clear();
    const std::size_t n = mark_.size();
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8) {
      std::uint64_t word;
      std::memcpy(&word, mark_.data() + i, sizeof word);
      if (word == 0) continue;
      for (std::size_t k = 0; k < 8; ++k)
        if (mark_[i + k]) out.push_back(static_cast<int>(i + k));
    }
    for (; i < n; ++i)
      if (mark_[i]) out.push_back(static_cast<int>(i));
  }

 private:
  std::vector<unsigned char> mark_;
  std::vector<int> list_;
};

}  // namespace transport
