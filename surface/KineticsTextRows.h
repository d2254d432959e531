// The node rows of one step of the chemistry's text file, kept whole on the
// control rank from step to step. Every value field has the same width
// whatever its value, so a step rewrites in place the fields of the nodes a
// thickness can reach (all others stay +0) and writes the rows in one piece,
// instead of formatting the whole mesh again.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace tarrow {

class KineticsTextRows {
 public:
  // Width of every value field: "%-15.6e" (at most 14 characters for any
  // double, NaN and infinities included), +0 as "0.000000e+00".
  static constexpr std::size_t kField = 15;
  static void Field(char* at, double v);

  // `rows` rows of `species` fields of +0, each after its node number and
  // coordinates when `coords` is given (the table layout); the fields of
  // `settable` (mesh nodes, ascending, below `rows`) can be set afterwards.
  void Build(int rows, const std::vector<std::array<double, 3>>* coords, int species,
             const std::vector<int>& settable);
  // Built for these arguments of Build (the same settable nodes assumed).
  bool Fits(int rows, const std::vector<std::array<double, 3>>* coords, int species) const {
    return built_ && rows == rows_ && species == species_ &&
           (coords == nullptr ? !withCoords_ : withCoords_ && coords_ == *coords);
  }
  // Field `k` of settable node `i`.
  void Set(std::size_t i, int k, double v) { Field(&text_[fields_[i] + kField * static_cast<std::size_t>(k)], v); }
  std::string_view text() const { return text_; }

 private:
  bool built_ = false, withCoords_ = false;
  int rows_ = 0, species_ = 0;
  std::string text_;
  std::vector<std::size_t> fields_;  // per settable node, where its first field starts
  std::vector<std::array<double, 3>> coords_;
};

}  // namespace tarrow
