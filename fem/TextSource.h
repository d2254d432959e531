// A ".txt" volume source as the source assembly reads it.
#pragma once

#include <istream>
#include <string>

namespace tarrow {

// One ".txt" source: its stream of one number per mesh node and block, and
// where the reader stands in it.
struct TextSource {
  std::istream* stream = nullptr;
  std::string file;
  int line = 1;            // line of the next number
  bool exhausted = false;  // the end was reached (and logged once)
};

}  // namespace tarrow
