#pragma once
// Fixture folders and environment for the telemetry tests: nothing reaches the real HOME,
// TMPDIR or install folders.

#include <boost/filesystem.hpp>

#include <map>
#include <optional>
#include <string>

namespace Torvex::testing {

namespace fs = boost::filesystem;

// A fresh folder below the test's working directory, removed at the end.
class TestFolder {
public:
  TestFolder();
  ~TestFolder();
  TestFolder(TestFolder const&) = delete;
  TestFolder& operator=(TestFolder const&) = delete;
  fs::path const& path() const { return m_path; }
  // Writes a file (making its folders) and returns its path.
  fs::path write(fs::path const& relative, std::string const& content) const;

private:
  fs::path m_path;
};

std::string readFile(fs::path const& path);

// Sets or unsets environment variables for a scope and restores them afterwards.
class ScopedEnv {
public:
  ScopedEnv() = default;
  ~ScopedEnv();
  ScopedEnv(ScopedEnv const&) = delete;
  ScopedEnv& operator=(ScopedEnv const&) = delete;
  void set(std::string const& name, std::string const& value);
  void unset(std::string const& name);

private:
  void remember(std::string const& name);
  std::map<std::string, std::optional<std::string>> m_saved;
};

}  // namespace Torvex::testing
