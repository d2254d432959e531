// The one strict reading of a number word, shared by every table and keyword
// value of the input: the whole word must be a finite number of the kind
// asked for. Stream extraction read "1OO.0" as 1 and "2e-6," as 2e-6, so a
// typo changed a result without a word.
#pragma once

#include <charconv>
#include <cmath>
#include <cstddef>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

namespace tarrow {

// A decimal integer of 32 bits with an optional sign.
inline bool ParseNumber(std::string_view w, int& v) {
  std::size_t i = 0;
  const bool negative = !w.empty() && w[0] == '-';
  if (!w.empty() && (w[0] == '-' || w[0] == '+')) i = 1;
  if (i == w.size() || w.size() - i > 10) return false;
  long long x = 0;
  for (; i < w.size(); ++i) {
    const unsigned d = static_cast<unsigned char>(w[i]) - static_cast<unsigned>('0');
    if (d > 9) return false;
    x = x * 10 + d;
  }
  if (negative) x = -x;
  if (x < std::numeric_limits<int>::min() || x > std::numeric_limits<int>::max()) return false;
  v = static_cast<int>(x);
  return true;
}

// A finite real; "inf", "nan" and values beyond the double range are refused.
inline bool ParseNumber(std::string_view w, double& v) {
  // One sign at most: "+-1" is no number.
  if (!w.empty() && w.front() == '+') {
    w.remove_prefix(1);
    if (!w.empty() && w.front() == '-') return false;
  }
  if (w.empty() || w.front() == '+') return false;
  double x = 0.0;
  const auto r = std::from_chars(w.data(), w.data() + w.size(), x);
  if (r.ec != std::errc() || r.ptr != w.data() + w.size() || !std::isfinite(x)) return false;
  v = x;
  return true;
}

template <class T>
constexpr const char* NumberKind() {
  return std::numeric_limits<T>::is_integer ? "an integer" : "a finite number";
}

// The first word of a line that was read as a number and is not one.
struct NumberFault {
  std::string word;
  const char* kind = "";
};

// While one lives on a thread, the case-line word readers record in it the
// first word they could not read as a number; whoever reads the line names it
// with the file and line it knows.
class NumberFaultScope {
 public:
  NumberFaultScope() : outer_(current_) { current_ = this; }
  ~NumberFaultScope() { current_ = outer_; }
  NumberFaultScope(const NumberFaultScope&) = delete;
  NumberFaultScope& operator=(const NumberFaultScope&) = delete;

  static void Note(std::string_view word, const char* kind) {
    if (current_ && !current_->fault) current_->fault = NumberFault{std::string(word), kind};
  }
  // "the word \"1OO.0\" is not a finite number"
  std::string Problem() const {
    return fault ? "the word \"" + fault->word + "\" is not " + fault->kind : std::string();
  }

  std::optional<NumberFault> fault;

 private:
  NumberFaultScope* outer_;
  inline static thread_local NumberFaultScope* current_ = nullptr;
};

}  // namespace tarrow
