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
  bool help = false;           // "--help": the usage, and no run
  bool version = false;        // "--version": the version, and no run
  // An option the program does not know, or a port that is no number: the
  // run must not start (it would overwrite the case's results).
  std::string error;
};

// Scans the arguments one at a time. An option's value is itself examined as
// an option in turn; an option that needs a value and ends the line is ignored.
// Words that do not start with '-' are ignored.
CommandLineOptions ParseCommandLine(int argc, const char* const* argv);

// The usage text that "--help" and a refused command line print.
const char* CommandLineUsage();
// "tarrow_durava 0.1.0"
const char* ProgramVersion();

}  // namespace tarrow::driver
