#pragma once
// Identity of the user and the running program, and the search for the product's install
// folder. Stateless.

#include <map>
#include <string>
#include <vector>

namespace Torvex {

class QuarnInternal {
public:
  // MD5 of the bytes, as 32 upper-case hex digits with each 4-byte group written in reverse.
  static std::string hashString(std::string const& text);
  static std::string getUserName();
  static std::string getDomainName();
  static std::string GetUserID();

  // The running executable; "TORVEX_QUARN_TEST_EXE_PATH" replaces it when set.
  static std::wstring GetExePath();
  static std::wstring GetSharedFilesDir();
  static std::wstring GetBestInstallDir(std::wstring const& version);

  // "Platform" and "Distribution".
  static std::map<std::string, std::string> GetOperatingSystemDetails();
  static std::map<std::string, std::string> GetOperatingSystemDetails(std::vector<std::string> const& releaseFiles,
                                                                      std::string const& descriptionCommand);
};

}  // namespace Torvex
