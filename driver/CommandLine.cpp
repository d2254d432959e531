#include "driver/CommandLine.h"

#include <cstdlib>
#include <cstring>

namespace tarrow::driver {

CommandLineOptions ParseCommandLine(int argc, const char* const* argv) {
  CommandLineOptions o;
  for (int i = 1; i < argc; ++i) {
    const char* a = argv[i];
    const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
    if (std::strcmp(a, "--qlhost") == 0) {
      if (value) o.partnerHost = value;
    } else if (std::strcmp(a, "--qlport") == 0) {
      // Low 16 bits of the decimal value; text that is no number gives 0.
      if (value) o.partnerPort = static_cast<std::uint16_t>(std::strtol(value, nullptr, 10));
    } else if (std::strcmp(a, "--qlname") == 0) {
      if (value) o.participantName = value;
    } else if (std::strcmp(a, "--quilletlink") == 0) {
      o.coupled = true;
    } else if (std::strcmp(a, "--transport-only") == 0) {
      o.transportOnly = true;
    }
    // "--qlrestart" (with its value) and "--qlsetup" are accepted and change nothing.
  }
  return o;
}

}  // namespace tarrow::driver
