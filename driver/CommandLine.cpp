#include "driver/CommandLine.h"

#include <cstring>

#include "core/NumberWords.h"

namespace tarrow::driver {

CommandLineOptions ParseCommandLine(int argc, const char* const* argv) {
  CommandLineOptions o;
  bool isValue = false;  // this argument follows an option that takes a value
  for (int i = 1; i < argc; ++i) {
    const char* a = argv[i];
    const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
    const bool wasValue = isValue;
    isValue = false;
    if (std::strcmp(a, "--qlhost") == 0) {
      if (value) o.partnerHost = value;
      isValue = true;
    } else if (std::strcmp(a, "--qlport") == 0) {
      // The low 16 bits of the decimal value.
      int port = 0;
      if (value && !ParseNumber(value, port) && o.error.empty())
        o.error = std::string("the port of --qlport is not a decimal number: ") + value;
      if (value) o.partnerPort = static_cast<std::uint16_t>(port);
      isValue = true;
    } else if (std::strcmp(a, "--qlname") == 0) {
      if (value) o.participantName = value;
      isValue = true;
    } else if (std::strcmp(a, "--qlrestart") == 0) {
      isValue = true;  // accepted with its value; changes nothing
    } else if (std::strcmp(a, "--qlsetup") == 0) {
      // accepted; changes nothing
    } else if (std::strcmp(a, "--quilletlink") == 0) {
      o.coupled = true;
    } else if (std::strcmp(a, "--transport-only") == 0) {
      o.transportOnly = true;
    } else if (std::strcmp(a, "--help") == 0 || std::strcmp(a, "-h") == 0) {
      o.help = true;
    } else if (std::strcmp(a, "--version") == 0) {
      o.version = true;
    } else if (a[0] == '-' && !wasValue && o.error.empty()) {
      o.error = std::string("unknown option ") + a;
    }
  }
  return o;
}

const char* ProgramVersion() { return "tarrow_durava " TD_VERSION; }

const char* CommandLineUsage() {
  return "Usage: mpirun -np N tarrow_durava [--transport-only]\n"
         "                     [--quilletlink --qlhost HOST --qlport PORT --qlname NAME]\n"
         "Runs the case in the current directory (globalSim.dat, durava.call, the mesh files).\n"
         "  --transport-only  stand-alone particle transport\n"
         "  --quilletlink     a co-simulation with the partner at HOST:PORT as participant NAME\n"
         "  --help            this text; --version: the program's version\n";
}

}  // namespace tarrow::driver
