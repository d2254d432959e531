// The kinetics library's message list, for the tests of the library and of
// its callers.
#pragma once

#include <Zyketics.h>

#include <string>
#include <vector>

namespace tarrow::zyketics_test {

inline std::vector<std::string> ZykMessages() {
  std::vector<std::string> all;
  for (int i = 0;; ++i) {
    const char* m = ZykGetErrorMessages(&i);
    if (!m) break;
    all.emplace_back(m);
  }
  return all;
}

}  // namespace tarrow::zyketics_test
