// quillet-partner: the scripted co-simulation partner on a loopback port.
//
//   quillet-partner --script FILE [--record FILE] [--port N] [--port-file FILE]
//
// Serves the participants the script names (PartnerScript.h) and records what
// they send (Partner.h), one JSON object a line. The port it listens on goes
// to standard output and, when asked, to the port file, which appears whole.
// Exit code 0 when every participant connected, 1 otherwise or on a bad script.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "platform/quillet/Partner.h"

namespace {

int Usage(const std::string& problem) {
  std::cerr << "quillet-partner: " << problem
            << "\nusage: quillet-partner --script FILE [--record FILE] [--port N] [--port-file FILE]\n";
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  std::string scriptPath, recordPath, portFile;
  long port = 0;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (i + 1 >= argc) return Usage("\"" + a + "\" needs a value");
    const std::string v = argv[++i];
    if (a == "--script") scriptPath = v;
    else if (a == "--record") recordPath = v;
    else if (a == "--port-file") portFile = v;
    else if (a == "--port") {
      char* end = nullptr;
      port = std::strtol(v.c_str(), &end, 10);
      if (v.empty() || *end != '\0' || port < 0 || port > 65535) return Usage("the port must be 0 to 65535");
    } else {
      return Usage("unknown option \"" + a + "\"");
    }
  }
  if (scriptPath.empty()) return Usage("no script given");
  std::ifstream in(scriptPath);
  if (!in) return Usage("cannot read the script " + scriptPath);
  std::ostringstream text;
  text << in.rdbuf();
  try {
    quillet::partner::Partner partner(quillet::partner::ParseScript(text.str()), static_cast<std::uint16_t>(port),
                                      recordPath);
    std::cout << partner.port() << std::endl;
    if (!portFile.empty()) {
      const std::string part = portFile + ".part";
      {
        std::ofstream f(part, std::ios::out | std::ios::trunc);
        f << partner.port() << "\n";
        if (!f) return Usage("cannot write the port file " + part);
      }
      if (std::rename(part.c_str(), portFile.c_str()) != 0)
        return Usage("cannot write the port file " + portFile + ": " + std::strerror(errno));
    }
    return partner.Run() ? 0 : 1;
  } catch (const std::exception& e) {
    std::cerr << "quillet-partner: " << e.what() << "\n";
    return 1;
  }
}
