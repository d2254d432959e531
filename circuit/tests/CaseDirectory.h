// A scratch case directory, the working directory while the test runs.
#pragma once

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace circuittest {

class CaseDirectory {
 public:
  explicit CaseDirectory(const std::string& name) : previous_(std::filesystem::current_path()) {
    path_ = previous_ / ("case_" + name);
    std::filesystem::remove_all(path_);
    std::filesystem::create_directories(path_);
    std::filesystem::current_path(path_);
  }
  ~CaseDirectory() { std::filesystem::current_path(previous_); }
  CaseDirectory(const CaseDirectory&) = delete;
  CaseDirectory& operator=(const CaseDirectory&) = delete;

  void Write(const std::string& file, const std::string& text) const {
    const std::filesystem::path p(file);
    if (p.has_parent_path()) std::filesystem::create_directories(p.parent_path());
    std::ofstream(file) << text;
  }
  const std::filesystem::path& Path() const { return path_; }

 private:
  std::filesystem::path previous_, path_;
};

}  // namespace circuittest
