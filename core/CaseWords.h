// Reading a single word of a case line as a value.
#pragma once

#include <string>

#include "core/NumberWords.h"

namespace tarrow {

// A value word read as a number: `missing` when the line had no such word,
// 0 when the word is not wholly a number, which the thread's NumberFaultScope
// records for the line's reader to name.
template <class T = double>
T WordValue(const std::string& word, T missing = T{}) {
  if (word.empty()) return missing;
  T v{};
  if (!ParseNumber(word, v)) {
    NumberFaultScope::Note(word, NumberKind<T>());
    v = T{};
  }
  return v;
}

}  // namespace tarrow
