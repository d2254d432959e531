// The program's command line.
#pragma once

#include <cstdint>
#include <string>

namespace tarrow::driver {

struct CommandLineOptions {
  std::string partnerHost;
  std::uint16_t partnerPort = 0;
  std::string participantName;
  bool coupled = false;        // "--quilletlink"
  bool transportOnly = false;  // "--transport-only"
};

// Scans the arguments one at a time. An option's value is itself examined as
// an option in turn; an option that needs a value and ends the line is ignored.
CommandLineOptions ParseCommandLine(int argc, const char* const* argv);

}  // namespace tarrow::driver
