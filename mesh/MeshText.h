// Word-level reading of the mesh text files: the whole file in memory, lines
// and words as views into it, numbers parsed in place (no per-line copies).
#pragma once

#include <array>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <limits>
#include <string>
#include <string_view>

namespace tarrow::mesh {

inline bool IsBlank(char c) {
  // One look-up per character: the parsers spend most of their time here.
  static constexpr auto kTable = [] {
    std::array<bool, 256> t{};
    for (unsigned char b : {' ', '\t', '\r', '\v', '\f'}) t[b] = true;
    return t;
  }();
  return kTable[static_cast<unsigned char>(c)];
}

// Splits up to `max` words of `line` into `words`; returns how many there are
// (counting at most max + 1, so a caller can tell "more than max").
inline std::size_t SplitWords(std::string_view line, std::string_view* words, std::size_t max) {
  std::size_t n = 0;
  std::size_t i = 0;
  const std::size_t len = line.size();
  while (i < len) {
    while (i < len && IsBlank(line[i])) ++i;
    if (i == len) break;
    std::size_t j = i;
    while (j < len && !IsBlank(line[j])) ++j;
    if (n < max) words[n] = line.substr(i, j - i);
    ++n;
    if (n > max) break;
    i = j;
  }
  return n;
}

// The whole word must be a decimal integer of 32 bits, with an optional sign.
inline bool ParseInt(std::string_view w, int& v) {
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

// The whole word must be a finite real.
inline bool ParseReal(std::string_view w, double& v) {
  if (!w.empty() && w.front() == '+') w.remove_prefix(1);
  const auto r = std::from_chars(w.data(), w.data() + w.size(), v);
  return r.ec == std::errc() && r.ptr == w.data() + w.size() && std::isfinite(v);
}

// Reads a file whole; false when it cannot be opened or read.
bool LoadFile(const std::string& path, std::string& bytes);

// Calls f(lineNumber, line) for each line (1-based numbers, line end and a
// trailing carriage return excluded). A last line without line end counts.
template <class F>
void ForEachLine(std::string_view bytes, F&& f) {
  std::size_t start = 0;
  std::size_t number = 0;
  while (start < bytes.size()) {
    std::size_t end = bytes.find('\n', start);
    if (end == std::string_view::npos) end = bytes.size();
    std::string_view line = bytes.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    f(++number, line);
    start = end + 1;
  }
}

inline bool IsBlankLine(std::string_view line) {
  for (char c : line)
    if (!IsBlank(c)) return false;
  return true;
}

}  // namespace tarrow::mesh
