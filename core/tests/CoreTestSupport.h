// Small helpers of the root-object tests: a captured log, a scratch working
// directory, and text files written into it.
#pragma once

#include <unistd.h>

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

}  // namespace coretest
