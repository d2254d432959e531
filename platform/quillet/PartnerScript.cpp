#include "platform/quillet/PartnerScript.h"

#include <cmath>
#include <cstdlib>
#include <map>
#include <sstream>
#include <stdexcept>

namespace quillet::partner {

namespace {

[[noreturn]] void Bad(int line, const std::string& what) {
  throw std::invalid_argument("partner script line " + std::to_string(line) + ": " + what);
}

double Number(int line, const std::string& word) {
  char* end = nullptr;
  const double v = std::strtod(word.c_str(), &end);
  if (word.empty() || *end != '\0') Bad(line, "\"" + word + "\" is not a number");
  return v;
}

int Count(int line, const std::string& word, int least) {
  const double v = Number(line, word);
  if (v != std::floor(v) || v < least || v > 1e9)
    Bad(line, "\"" + word + "\" is not a whole number of at least " + std::to_string(least));
  return static_cast<int>(v);
}

const std::map<std::string, FaultKind> kFaults = {
    {"dt", FaultKind::Dt},           {"differ", FaultKind::Differ},       {"split", FaultKind::Split},
    {"close", FaultKind::Close},     {"silence", FaultKind::Silence},     {"oversize", FaultKind::Oversize},
    {"count", FaultKind::Count},     {"truncated", FaultKind::Truncated}, {"malformed", FaultKind::Malformed},
    {"long-name", FaultKind::LongName}, {"refuse", FaultKind::Refuse}};

}  // namespace

std::optional<Fault> Script::FaultAt(FaultKind kind, int step) const {
  for (const Fault& f : faults)
    if (f.kind == kind && f.step == step) return f;
  return std::nullopt;
}

bool Script::Has(FaultKind kind) const {
  for (const Fault& f : faults)
    if (f.kind == kind) return true;
  return false;
}

Script ParseScript(const std::string& text) {
  Script s;
  std::istringstream in(text);
  std::string raw;
  for (int line = 1; std::getline(in, raw); ++line) {
    if (const auto hash = raw.find('#'); hash != std::string::npos) raw.erase(hash);
    std::istringstream words(raw);
    std::vector<std::string> w;
    for (std::string x; words >> x;) w.push_back(x);
    if (w.empty()) continue;
    const std::string& key = w[0];
    auto need = [&](std::size_t least, std::size_t most) {
      if (w.size() < least || w.size() > most) Bad(line, "\"" + key + "\" takes " + std::to_string(least - 1) +
                                                         (most > least ? " to " + std::to_string(most - 1) : "") +
                                                         " words");
    };
    if (key == "participants") {
      need(2, 2);
      s.participants = Count(line, w[1], 1);
    } else if (key == "region") {
      need(2, 2);
      s.region = w[1];
    } else if (key == "mesh") {
      need(1, 1);
      s.mesh = true;
    } else if (key == "output" || key == "input") {
      const bool output = key == "output";
      need(output ? 3 : 4, output ? 3 : 4);
      if (w[1] != "scalar" && w[1] != "vector") Bad(line, "\"" + w[1] + "\" is neither scalar nor vector");
      s.variables.push_back({output, w[1] == "vector", w[2], output ? 0.0 : Number(line, w[3])});
    } else if (key == "steps") {
      need(3, 3);
      s.steps = Count(line, w[1], 0);
      s.dt = Number(line, w[2]);
    } else if (key == "summaries") {
      need(2, 2);
      if (w[1] != "on" && w[1] != "off") Bad(line, "summaries are on or off");
      s.summaries = w[1] == "on";
    } else if (key == "timeout") {
      need(2, 2);
      s.timeout = Number(line, w[1]);
      if (!(s.timeout > 0)) Bad(line, "the timeout must be above 0 s");
    } else if (key == "fault") {
      need(2, 4);
      const auto kind = kFaults.find(w[1]);
      if (kind == kFaults.end()) Bad(line, "unknown fault \"" + w[1] + "\"");
      Fault f;
      f.kind = kind->second;
      if (w.size() > 2) f.step = Count(line, w[2], 1);
      if (f.kind == FaultKind::Dt) {
        if (w.size() != 4) Bad(line, "\"fault dt\" takes a step and a value");
        f.value = Number(line, w[3]);
      } else if (w.size() > 3) {
        Bad(line, "\"fault " + w[1] + "\" takes at most a step");
      }
      s.faults.push_back(f);
    } else {
      Bad(line, "unknown directive \"" + key + "\"");
    }
  }
  return s;
}

}  // namespace quillet::partner
