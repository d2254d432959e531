#pragma once
// Process start-up shared by the service launchers.

#include <string>
#include <vector>

namespace Torvex::detail {

// A program and its arguments converted for execv before any fork.
class ChildImage {
 public:
  explicit ChildImage(std::vector<std::wstring> const& arguments);
  // In a forked child: keeps only the standard streams and replaces the program by the first
  // argument (an absolute path); if that fails, says so on standard error and ends with code 1.
  [[noreturn]] void Exec() const;

 private:
  std::vector<std::string> m_storage;
  std::vector<char*> m_argv;
  std::string m_failure;
};

// Starts the program detached, as a shell's "&" would: an intermediate child starts it and
// ends at once, and is reaped here. False when either fork fails.
bool StartDetached(ChildImage const& image);

}  // namespace Torvex::detail
