#include "platform/quarn_service/StandinOptions.h"

#include <charconv>
#include <sstream>

namespace quarn_standin {

namespace {

bool ParseMs(std::string const& text, std::chrono::milliseconds& out) {
  long long v = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (ec != std::errc() || end != text.data() + text.size() || v < 0) return false;
  out = std::chrono::milliseconds(v);
  return true;
}

bool ParseBool(std::string const& text, bool& out) {
  if (text == "true" || text == "1") {
    out = true;
  } else if (text == "false" || text == "0") {
    out = false;
  } else {
    return false;
  }
  return true;
}

}  // namespace

std::filesystem::path Options::PortFile() const {
  if (!httpInfoFile.empty()) return httpInfoFile;
  if (userConfigFile.empty()) return {};
  return std::filesystem::path(userConfigFile).parent_path() / "quarn-service.txt";
}

std::filesystem::path Options::DataFolder() const {
  if (!dataDir.empty()) return dataDir;
  if (userConfigFile.empty()) return {};
  return std::filesystem::path(userConfigFile).parent_path() / "quarn-data";
}

bool ParseArguments(int argc, char const* const* argv, Options& out, std::string& error) {
  out = Options{};
  for (int i = 0; i < argc; ++i) out.arguments.emplace_back(argv[i]);
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg.size() < 2 || arg[0] != '-') {
      error = "unexpected argument: " + arg;
      return false;
    }
    std::string name = arg.substr(arg[1] == '-' ? 2 : 1);
    std::optional<std::string> value;
    if (auto eq = name.find('='); eq != std::string::npos) {
      value = name.substr(eq + 1);
      name.resize(eq);
    }
    if (name == "help" || name == "h") {
      out.help = true;
      continue;
    }
    if (name == "logging") {
      if (value && !ParseBool(*value, out.logging)) {
        error = "invalid boolean value \"" + *value + "\" for -logging";
        return false;
      }
      if (!value) out.logging = true;
      continue;
    }
    std::string* target = name == "dataDir"            ? &out.dataDir
                          : name == "globalConfigFile" ? &out.globalConfigFile
                          : name == "httpInfoFile"     ? &out.httpInfoFile
                          : name == "userConfigFile"   ? &out.userConfigFile
                                                       : nullptr;
    if (!target) {
      error = "flag provided but not defined: -" + name;
      return false;
    }
    if (!value) {
      if (i + 1 >= argc) {
        error = "flag needs an argument: -" + name;
        return false;
      }
      value = argv[++i];
    }
    *target = *value;
  }
  if (!out.help && out.PortFile().empty()) {
    error = "neither -httpInfoFile nor -userConfigFile given";
    return false;
  }
  return true;
}

Faults ParseFaults(std::string const& text, std::string* warnings) {
  Faults f;
  std::istringstream in(text);
  std::string word;
  while (std::getline(in, word, ',')) {
    if (word.empty()) continue;
    auto eq = word.find('=');
    std::string key = word.substr(0, eq);
    std::string val = eq == std::string::npos ? std::string() : word.substr(eq + 1);
    bool ok = true;
    if (key == "status") {
      auto [end, ec] = std::from_chars(val.data(), val.data() + val.size(), f.status);
      ok = ec == std::errc() && end == val.data() + val.size() && f.status >= 100 && f.status <= 999;
      if (!ok) f.status = 0;
    } else if (key == "delay") {
      ok = ParseMs(val, f.delay);
    } else if (key == "idle") {
      ok = ParseMs(val, f.idle);
    } else if (key == "exit" && (val == "0" || val == "1")) {
      f.exitCode = val == "0" ? 0 : 1;
    } else if (key == "noanswer" && eq == std::string::npos) {
      f.noAnswer = true;
    } else if (key == "close" && eq == std::string::npos) {
      f.earlyClose = true;
    } else if (key == "noportfile" && eq == std::string::npos) {
      f.noPortFile = true;
    } else if (key == "forget" && eq == std::string::npos) {
      f.forgetRegistrations = true;
    } else if (key == "oldhelp" && eq == std::string::npos) {
      f.oldHelp = true;
    } else {
      ok = false;
    }
    if (!ok && warnings) *warnings += "ignored fault \"" + word + "\"\n";
  }
  return f;
}

std::string HelpText(bool oldService) {
  if (oldService) {
    return "Usage of quarn-standalone-service:\n"
           "  -userConfigFile=FILE     user configuration file\n"
           "  -globalConfigFile=FILE   region configuration file\n"
           "  -logging=BOOL            log to the console\n";
  }
  return "Usage of quarn-standalone-service:\n"
         "  -dataDir string\n"
         "    \tfolder where the service keeps its data\n"
         "  -globalConfigFile string\n"
         "    \tregion configuration file\n"
         "  -help\n"
         "    \tprint this help and exit\n"
         "  -httpInfoFile string\n"
         "    \tfile the service writes its HTTP port into\n"
         "  -logging\n"
         "    \tlog each request to the console (default true)\n"
         "  -userConfigFile string\n"
         "    \tuser configuration file of the shared service\n";
}

}  // namespace quarn_standin
