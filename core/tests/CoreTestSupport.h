// Small helpers of the root-object tests: a captured log, a scratch working
// directory, text files written into it and read back, and a check that
// every rank holds the same bytes.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <sstream>
#include <string>

#include "core/Globals.h"

namespace coretest {

// Points kGCout at a string for the lifetime of the object.
class CapturedLog {
 public:
  CapturedLog() : saved_(kGCout) { kGCout = &text_; }
  ~CapturedLog() { kGCout = saved_; }
  std::string str() const { return text_.str(); }
  bool Has(const std::string& s) const { return text_.str().find(s) != std::string::npos; }
  void Clear() { text_.str(""); }

 private:
  std::ostream* saved_;
  std::ostringstream text_;
};

// A fresh directory that becomes the working directory while the object lives.
class ScratchDir {
 public:
  ScratchDir() {
    char name[] = "/tmp/td_core_XXXXXX";
    path_ = mkdtemp(name);
    old_ = std::filesystem::current_path();
    std::filesystem::current_path(path_);
  }
  ~ScratchDir() {
    std::filesystem::current_path(old_);
    std::filesystem::remove_all(path_);
  }
  void Write(const std::string& file, const std::string& text) const {
    std::ofstream(path_ / file) << text;
  }

 private:
  std::filesystem::path path_, old_;
};

// The whole file, bytes as stored; empty when it does not open.
inline std::string Slurp(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// True on every rank when every rank passes the same bytes (a hash compared
// over the world).
inline bool SameOnEveryRank(const std::string& bytes) {
  std::uint64_t h = 1469598103934665603ull;
  for (unsigned char c : bytes) h = (h ^ c) * 1099511628211ull;
  int parts[2] = {static_cast<int>(h & 0x7fffffff), static_cast<int>((h >> 32) & 0x7fffffff)};
  int lo[2], hi[2];
  WMPI_Allreduce(parts, lo, 2, WMPI_INT, WMPI_MIN, WMPI_COMM_WORLD);
  WMPI_Allreduce(parts, hi, 2, WMPI_INT, WMPI_MAX, WMPI_COMM_WORLD);
  return lo[0] == hi[0] && lo[1] == hi[1];
}

}  // namespace coretest
