// Value extraction from one case-file line.
#pragma once

#include <sstream>
#include <string>
#include <vector>

namespace tarrow {

// Reads whitespace-separated tokens from the start of a line with stream
// extraction. A value whose token is missing keeps its previous content; a
// token that does not start a number makes the value 0 and ends the line:
// every later read keeps its value. Numbers stop at the first character that
// cannot continue them, so "10.5" read as an integer gives 10 and leaves ".5".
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
    T t{};
    if (in_ >> t) {
      v = t;
    } else {
      v = T{};
      ok_ = false;
    }
    return true;
  }

  std::istringstream in_;
  bool ok_ = true;
  bool ended_ = false;
};

}  // namespace tarrow
