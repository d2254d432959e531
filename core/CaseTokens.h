// Value extraction from one case-file line.
#pragma once

#include <sstream>
#include <string>
#include <vector>

#include "core/NumberWords.h"

namespace tarrow {

// Reads whitespace-separated tokens from the start of a line. A value whose
// token is missing keeps its previous content; a token that is not wholly a
// number of the kind asked for ("10.5" as an integer, "1e-5x", "nan") makes
// the value 0, ends the line (every later read keeps its value) and is
// recorded in the thread's NumberFaultScope for the line's reader to name.
class CaseTokens {
 public:
  explicit CaseTokens(const std::string& line) : in_(line) {}

  // Discards n words (keyword words, "=" signs); they are not examined.
  CaseTokens& Skip(int n) {
    std::string w;
    for (int i = 0; i < n; ++i) Word(w);
    return *this;
  }

  // True when a token was there to read (whatever its value).
  bool Word(std::string& w) {
    if (!open()) return false;
    std::string t;
    if (!(in_ >> t)) return false;
    w = t;
    return true;
  }
  bool Int(int& v) { return Number(v); }
  bool Double(double& v) { return Number(v); }

  // Values up to the first token that is not one; false when none was read.
  template <class T, class Out>
  bool List(Out&& add) {
    bool any = false;
    T v{};
    while (open() && Number(v) && ok_) {
      add(v);
      any = true;
    }
    return any;
  }

  bool ended() const { return !ok_ || ended_; }
  // A word read as a number was not one (the fault is recorded).
  bool failed() const { return !ok_; }

 private:
  bool open() {
    if (!ok_ || ended_) return false;
    in_ >> std::ws;
    if (in_.eof()) ended_ = true;
    return !ended_;
  }

  template <class T>
  bool Number(T& v) {
    if (!open()) return false;
    std::string w;
    in_ >> w;
    if (!ParseNumber(w, v)) {
      v = T{};
      ok_ = false;
      NumberFaultScope::Note(w, NumberKind<T>());
    }
    return true;
  }

  std::istringstream in_;
  bool ok_ = true;
  bool ended_ = false;
};

}  // namespace tarrow
