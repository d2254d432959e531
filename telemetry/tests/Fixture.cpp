#include "telemetry/tests/Fixture.h"

#include <cstdlib>
#include <ctime>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace Torvex::testing {

TestFolder::TestFolder() {
  std::string pattern = (fs::current_path() / "quarn-test-XXXXXX").string();
  if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  m_path = pattern;
}

TestFolder::~TestFolder() {
  boost::system::error_code ec;
  fs::remove_all(m_path, ec);
}

fs::path TestFolder::write(fs::path const& relative, std::string const& content) const {
  fs::path const file = m_path / relative;
  fs::create_directories(file.parent_path());
  std::ofstream(file.string(), std::ios::binary) << content;
  return file;
}

std::string readFile(fs::path const& path) {
  std::ifstream in(path.string(), std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

ScopedEnv::~ScopedEnv() {
  for (auto const& [name, value] : m_saved) {
    if (value) {
      setenv(name.c_str(), value->c_str(), 1);
    } else {
      unsetenv(name.c_str());
    }
  }
  tzset();
}

void ScopedEnv::remember(std::string const& name) {
  if (m_saved.count(name)) return;
  char const* old = std::getenv(name.c_str());
  m_saved[name] = old ? std::optional<std::string>(old) : std::nullopt;
}

void ScopedEnv::set(std::string const& name, std::string const& value) {
  remember(name);
  setenv(name.c_str(), value.c_str(), 1);
}

void ScopedEnv::unset(std::string const& name) {
  remember(name);
  unsetenv(name.c_str());
}

}  // namespace Torvex::testing
