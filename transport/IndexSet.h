// A set of indices into one table, kept in the order they were first added,
// with a mark per index so that adding one is a load and a branch. A run's
// deposits touch a small part of a large mesh (the layers where a beam
// stops): the per-run clearing, the node averages and the hand-back visit
// these indices instead of the whole table.
#pragma once

#include <cstddef>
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

 private:
  std::vector<unsigned char> mark_;
  std::vector<int> list_;
};

}  // namespace transport
