// quarn-standalone-service: a stand-in for the local telemetry service.
//
// Listens on 127.0.0.1, publishes its port in the port file, logs its process
// id and arguments ("arguments.log", one JSON object a start) and every request
// ("requests.log") in its data folder, and ends after an idle time. Faults for tests come from the
// environment variable named in StandinOptions.h.
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iostream>
#include <nlohmann/json.hpp>

#include "platform/quarn_service/StandinOptions.h"
#include "platform/quarn_service/StandinServer.h"

int main(int argc, char** argv) {
  using namespace quarn_standin;
  char const* faultText = std::getenv(kFaultVariable);
  std::string warnings;
  Faults faults = ParseFaults(faultText ? faultText : "", &warnings);
  std::cerr << warnings;

  Options options;
  std::string error;
  if (!ParseArguments(argc, argv, options, error)) {
    std::cerr << error << '\n' << HelpText(faults.oldHelp);
    return 2;
  }
  if (options.help) {
    std::cout << HelpText(faults.oldHelp);
    return 0;
  }

  std::filesystem::path data = options.DataFolder();
  if (!data.empty()) {
    nlohmann::json line = {{"pid", ::getpid()}, {"arguments", options.arguments}};
    AppendLogLine(data / "arguments.log", line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
  }
  if (faults.exitCode) return *faults.exitCode;

  try {
    Settings settings;
    settings.faults = faults;
    settings.dataFolder = data;
    settings.echo = options.logging;
    settings.stopOnSignals = true;
    Server server(settings);
    std::filesystem::path portFile = options.PortFile();
    if (!faults.noPortFile && !WritePortFile(portFile, server.Port())) {
      std::cerr << "cannot write the port file " << portFile
                << " (its folder must be the user's own, and not writable by others)\n";
      return 1;
    }
    server.Run();
    // A shared port file may name a newer service by now.
    std::error_code ignored;
    std::ifstream current(portFile);
    std::string text;
    if (!faults.noPortFile && std::getline(current, text) && text == std::to_string(server.Port()))
      std::filesystem::remove(portFile, ignored);
  } catch (std::exception const& e) {
    std::cerr << "quarn-standalone-service: " << e.what() << '\n';
    return 1;
  }
  return 0;
}
