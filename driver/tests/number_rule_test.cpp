// The one number rule of the case files, word by word, through every reader
// that takes numbers from them: each reader accepts exactly the words the
// rule accepts, with the same value, and refuses the rest (a word that only
// starts with a number, a second point, a trailing comma, infinities, NaN,
// values beyond the double range, hexadecimal spellings).
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <optional>
#include <sstream>
#include <string>

#include "core/CaseLine.h"
#include "core/CaseTokens.h"
#include "core/NumberWords.h"
#include "core/tests/RootFixture.h"
#include "driver/RunFile.h"
#include "mesh/MeshText.h"
#include "surface/LoaderText.h"
#include "transport/ExtractFiles.h"
#include "transport/PlumeParse.h"

namespace tarrow::driver {
namespace {

using NumberRule = roottest::FreshGlobals;
using Reader = std::function<std::optional<double>(const std::string&)>;

std::optional<double> Of(bool ok, double v) { return ok ? std::optional<double>(v) : std::nullopt; }

// Each reader as a case file feeds it the word (the value is taken after
// the read: argument order is unspecified).
const std::pair<const char*, Reader> kReaders[] = {
    {"durava.call keyword values",
     [](const std::string& w) {
       NumberFaultScope scope;
       double v = -7.0;
       const bool read = CaseTokens("Key = " + w).Skip(2).Double(v);
       return Of(read && !scope.fault, v);
     }},
    {"time-table rows",
     [](const std::string& w) {
       double v[2] = {0.0, 0.0};
       const NumberRow r = ReadNumberRow("0 " + w, v, 2);
       return Of(r.count == 2 && r.problem.empty(), v[1]);
     }},
    {"mesh files",
     [](const std::string& w) {
       double v = 0.0;
       const bool read = mesh::ParseReal(w, v);
       return Of(read, v);
     }},
    {"surface loaders",
     [](const std::string& w) { return loader::Number(w); }},
    {"transport files (xyar9138.dat, spectrum.dat)",
     [](const std::string& w) {
       double v = 0.0;
       const bool read = transport::LeadingValue(w + " scale", v);
       return Of(read, v);
     }},
    {"plume description values",
     [](const std::string& w) {
       std::ostringstream log;
       const double v = TrimString2("<double>" + w + "</double>", log);
       return Of(std::isfinite(v), v);
     }},
    {"globalSim.dat",
     [](const std::string& w) {
       roottest::kStateAtLoad.Restore();
       std::istringstream in("a\nb\nc\nd\nEnergy " + w + "\n");
       RunFileRecord s;
       FemMatrix solver;
       std::ostringstream log;
       const RunFileResult r = ReadRunFile(in, {}, s, solver, log);
       const bool read = r.error.find("energy threshold") == std::string::npos;
       return Of(read, s.energyThreshold);
     }},
};

TEST_F(NumberRule, EveryReaderTakesTheWordsTheRuleTakes) {
  const struct {
    const char* word;
    std::optional<double> value;
  } words[] = {
      {"100.0", 100.0}, {"-2.5e-3", -2.5e-3}, {"+5", 5.0},       {".5", 0.5},           {"5.", 5.0},
      {"1e308", 1e308}, {"1OO.0", {}},      {"1..2", {}},        {"2e-6,", {}},         {"1e-5x", {}},
      {"1e400", {}},    {"-1e400", {}},     {"nan", {}},         {"NaN", {}},           {"inf", {}},
      {"-INF", {}},     {"0x10", {}},       {"0X1p3", {}},       {"1,5", {}},           {"--1", {}},
      {"+-1", {}},      {"e5", {}},         {"1e", {}},
  };
  for (const auto& [name, read] : kReaders)
    for (const auto& w : words) {
      double ruled = 0.0;
      ASSERT_EQ(ParseNumber(w.word, ruled), w.value.has_value()) << "the rule itself, \"" << w.word << "\"";
      const std::optional<double> got = read(w.word);
      EXPECT_EQ(got.has_value(), w.value.has_value()) << name << ": \"" << w.word << "\"";
      if (got && w.value) {
        EXPECT_EQ(*got, *w.value) << name << ": \"" << w.word << "\"";
      }
    }
}

}  // namespace
}  // namespace tarrow::driver
