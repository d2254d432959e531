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

#include "core/NumberWords.h"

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

// The whole word must be a decimal integer of 32 bits, or a finite real: the
// one number reading of the input.
inline bool ParseInt(std::string_view w, int& v) { return ParseNumber(w, v); }
inline bool ParseReal(std::string_view w, double& v) { return ParseNumber(w, v); }

// Reads a file whole; false when it cannot be opened or read.
bool LoadFile(const std::string& path, std::string& bytes);

// Calls f(lineNumber, line) for each line (1-based numbers, line end and a
// excluded). A last line without line end counts.
template <class F>
void ForEachLine(std::string_view bytes, F&& f) {
  std::size_t start = 0;
  std::size_t number = 0;
  // LF, CR-LF and a lone CR all end a line (two memchr scans per line).
  while (start < bytes.size()) {
    std::size_t end = bytes.find('\n', start);
    if (end == std::string_view::npos) end = bytes.size();
    std::string_view line = bytes.substr(start, end - start);
    const std::size_t cr = line.find('\r');
    if (cr != std::string_view::npos && cr + 1 < line.size()) {
      end = start + cr;  // a lone CR ends the line
      line = line.substr(0, cr);
    } else if (cr != std::string_view::npos) {
      line.remove_suffix(1);
    }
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
