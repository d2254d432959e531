// Reading a single word of a case line as a value.
#pragma once

#include <sstream>
#include <string>

namespace tarrow {

// A value word read as a number: `missing` when the line had no such word,
// 0 when the word does not start a number.
template <class T = double>
T WordValue(const std::string& word, T missing = T{}) {
  if (word.empty()) return missing;
  std::istringstream in(word);
  T v{};
  if (!(in >> v)) v = T{};
  return v;
}

}  // namespace tarrow
