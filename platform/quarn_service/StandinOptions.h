// Command line and test faults of the stand-in telemetry service.
//
// The stand-in accepts the options of the standard service ("-dataDir",
// "-globalConfigFile", "-httpInfoFile", "-logging", "-help") and of the older
// shared service ("-userConfigFile="). Options take "-name value" or
// "-name=value"; a boolean option alone means true.
#ifndef TARROW_QUARN_STANDIN_OPTIONS_H
#define TARROW_QUARN_STANDIN_OPTIONS_H

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace quarn_standin {

struct Options {
  bool help = false;
  bool logging = true;
  std::string dataDir;
  std::string globalConfigFile;
  std::string httpInfoFile;
  std::string userConfigFile;
  std::vector<std::string> arguments;  // the whole command line, program first

  // Shared mode: no port file was named, the user file's folder holds it.
  bool Shared() const { return httpInfoFile.empty() && !userConfigFile.empty(); }
  std::filesystem::path PortFile() const;
  std::filesystem::path DataFolder() const;
};

// False with a message in `error` for an unknown option, a missing value, or a
// command line that names neither a port file nor a user file.
bool ParseArguments(int argc, char const* const* argv, Options& out, std::string& error);

// Faults that tests select through the environment variable kFaultVariable: a
// comma-separated list of "status=N", "delay=MS", "noanswer", "close",
// "exit=0", "exit=1", "noportfile", "forget", "oldhelp" and "idle=MS".
inline constexpr char kFaultVariable[] = "TD_QUARN_STANDIN_FAULTS";

struct Faults {
  int status = 0;  // reply status in place of the normal one; 0 keeps it
  std::chrono::milliseconds delay{0};
  bool noAnswer = false;    // read each request, never answer
  bool earlyClose = false;  // close each connection after reading the request
  bool noPortFile = false;
  bool forgetRegistrations = false;       // the list of applications stays empty
  bool oldHelp = false;                   // help text of the older service
  std::optional<int> exitCode;            // end at once with this code
  std::chrono::milliseconds idle{15000};  // end after this long without a request; 0 never
};

// Unknown words are reported in `warnings` and otherwise ignored.
Faults ParseFaults(std::string const& text, std::string* warnings = nullptr);

std::string HelpText(bool oldService);

}  // namespace quarn_standin

#endif
