// Line building for every text result file: the value layout of the ElmerPost
// and plain result files (scientific, six digits after the point, left-
// justified in 15) byte for byte as a C++ stream would write it, without the
// stream's per-value cost.
#pragma once

#include <ostream>
#include <string>
#include <string_view>

namespace tarrow::results {

class LineBuffer {
 public:
  // Scientific notation with `digits` after the point, left-justified in
  // `width` (no padding when the text is longer).
  void Sci(double v, int digits = 6, int width = 15);
  // Decimal integer, left-justified in `width`.
  void Int(long long v, int width = 0);
  // Text left-justified in `width`.
  void Left(std::string_view text, int width = 0);
  void Text(std::string_view text) { s_.append(text); }
  void Char(char c) { s_.push_back(c); }
  void Blanks(int n) { s_.append(static_cast<std::size_t>(n), ' '); }

  const std::string& str() const { return s_; }
  std::size_t size() const { return s_.size(); }
  void clear() { s_.clear(); }
  // Writes the buffer to `out` and empties it.
  void WriteTo(std::ostream& out);

 private:
  void Pad(std::size_t start, int width);
  std::string s_;
};

}  // namespace tarrow::results
