#include "surface/ChassisNetwork.h"

#include <cmath>
#include <set>
#include <sstream>
#include <ostream>

#include "core/Globals.h"
#include "surface/LoaderText.h"

namespace tarrow {

using loader::At;
using loader::Integer;
using loader::NextLine;
using loader::Number;
using loader::Tokens;

void ChassisNetwork::VoltageShiftB(int j, double x) {
  ChassisState& c = chassis.at(static_cast<std::size_t>(j));
  *c.potential += x;
  if (c.history[0] && !c.history[0]->empty()) c.history[0]->back() = *c.potential;
  for (int k = 1; k < 4; ++k)
    if (c.history[k] && !c.history[k]->empty()) c.history[k]->back() += x;
}

void ChassisNetwork::VoltageShiftA(int j, double x) {
  VoltageShiftB(j, x);
  const ChassisState& c = chassis[static_cast<std::size_t>(j)];
  for (std::vector<double>* v : c.elementVectors) {
    if (!v) continue;
    for (std::size_t r : c.rows) (*v)[r] += x;
  }
}

void ChassisNetwork::PotentialBias(int flag) {
  for (std::size_t j = 0; j < chassis.size(); ++j) {
    if (!HasBias(j)) continue;
    const double V0 = *chassis[0].potential;
    const double x = j == 0 ? bias[0] - V0 : bias[j] - (*chassis[j].potential - V0);
    if (flag == 1)
      VoltageShiftB(static_cast<int>(j), x);
    else
      VoltageShiftA(static_cast<int>(j), x);
  }
}

void ChassisNetwork::GroundCurrents(double dt) {
  const std::size_t n = chassis.size();
  for (std::size_t j = 0; j < n; ++j) {
    for (std::size_t l = j + 1; l < n; ++l) {
      const double R = resistance[j][l];
      if (!(R >= kShortCircuit && R < 1e12)) continue;
      if (j == 0 && HasBias(l)) continue;
      const double Cj = chassis[j].capacitance, Cl = chassis[l].capacitance;
      const double t = *chassis[l].potential - *chassis[j].potential;
      const double I = t / R;
      const double u = I * dt / Cj, v = -(I * dt) / Cl;
      const int J = static_cast<int>(j), L = static_cast<int>(l);
      if (std::fabs(u - v) >= std::fabs(t)) {
        if (std::fabs(I) > 0.0 && std::fabs(t) > 0.0) {
          if (j == 0) {
            VoltageShiftB(0, 0.0);
            VoltageShiftB(L, -t);
          } else {
            const double series = Cj * Cl / (Cj + Cl);
            VoltageShiftB(J, series * t / Cj);
            VoltageShiftB(L, -series * t / Cl);
          }
        }
      } else if (std::fabs(I) > 1e-12) {
        if (j == 0) {
          VoltageShiftB(0, 0.0);
          VoltageShiftB(L, v - u);
        } else {
          VoltageShiftB(J, u);
          VoltageShiftB(L, v);
        }
      }
    }
  }
}

RunStatus ChassisCheck(std::unordered_map<int, int>& chassisOf, int& count, std::vector<int>& ordinals) {
  const char* const file = "elements_chassis.dat";
  std::istringstream in;
  bool present = false;
  if (std::string problem = loader::OpenOptional(in, file, present); !problem.empty()) return RunStatus::Failed(problem);
  std::string line;
  int number = 0;
  if (!present) {
    count = 1;
    std::istringstream mesh;
    if (!loader::OpenInput(mesh, "mesh.dat", *kGCout)) {
      return {};
    }
    for (int k = 0; k < 3; ++k) NextLine(mesh, line, number);
    for (int e = 0; NextLine(mesh, line, number); ++e) chassisOf[e] = 1;
    return {};
  }
  int countLine = 0;
  for (int e = 0; NextLine(in, line, number); ++e) {
    const std::vector<std::string> t = Tokens(line);
    const std::optional<int> c = t.size() >= 2 ? Integer(t[1]) : std::nullopt;
    if (!c || *c < 1) return RunStatus::Failed(At(file, number) + ": a line needs a label and the element's chassis number, 1 or more");
    chassisOf[e] = *c;
    if (*c > count) {
      count = *c;
      countLine = number;
    }
  }
  // Every chassis holds an element, so more chassis than elements leave one
  // empty; found without sizing anything by the count, which may be any
  // number a line gives.
  if (static_cast<std::size_t>(count) > chassisOf.size()) {
    std::set<int> used;
    for (const auto& [element, c] : chassisOf) used.insert(c);
    int empty = 1;
    while (used.count(empty)) ++empty;
    return RunStatus::Failed(std::string(file) + ": chassis " + std::to_string(empty) + " has no element, but chassis up to " +
           std::to_string(count) + " are named (line " + std::to_string(countLine) +
           "); number the chassis 1, 2, ... without gaps");
  }
  std::vector<int> counters(static_cast<std::size_t>(count), 0);
  const int elements = static_cast<int>(chassisOf.size());
  for (int e = 0; e < elements; ++e) ordinals.push_back(counters[static_cast<std::size_t>(chassisOf.at(e) - 1)]++);
  // A chassis without elements has no capacitance for the network to divide by.
  for (int c = 0; c < count; ++c)
    if (counters[static_cast<std::size_t>(c)] == 0)
      return RunStatus::Failed(std::string(file) + ": chassis " + std::to_string(c + 1) + " has no element, but chassis up to " +
             std::to_string(count) + " are named; number the chassis 1, 2, ... without gaps");
  return {};
}

RunStatus ReadChassisDefined(int n, std::vector<std::vector<double>>& resistance, std::vector<double>& bias) {
  const std::size_t N = static_cast<std::size_t>(n);
  resistance.assign(N, std::vector<double>(N, 1e6));
  bias.assign(N, ChassisNetwork::kNoBias);
  const char* const file = "chassis_defined.dat";
  std::istringstream in;
  bool present = false;
  if (std::string problem = loader::OpenOptional(in, file, present); !problem.empty() || !present) return RunStatus::Failed(problem);
  std::string line;
  int number = 0;
  NextLine(in, line, number);
  for (std::size_t i = 0; i < N; ++i) {
    if (!NextLine(in, line, number) || !NextLine(in, line, number))
      return RunStatus::Failed(std::string(file) + ": the file ends before the data line of chassis " + std::to_string(i + 1));
    const std::vector<std::string> t = Tokens(line);
    for (std::size_t l = 0; l < N; ++l) {
      const std::optional<double> r = l < t.size() ? Number(t[l]) : std::nullopt;
      if (!r || *r < 0.0)
        return RunStatus::Failed(At(file, number) + ": resistance " + std::to_string(l + 1) + " of chassis " + std::to_string(i + 1) +
               " is not a number of 0 ohm or more");
      // A short between two chassis would need a step far below any the
      // network takes; skipped, it would leave them apart as if open.
      if (l > i && *r < ChassisNetwork::kShortCircuit)
        return RunStatus::Failed(At(file, number) + ": resistance " + std::to_string(l + 1) + " of chassis " + std::to_string(i + 1) +
               " is below 1e-8 ohm, which the network cannot step; put both chassis' elements on one chassis in "
               "elements_chassis.dat, or give 1e-8 ohm or more");
      resistance[i][l] = *r;
    }
    const std::optional<double> b = N < t.size() ? Number(t[N]) : std::optional<double>(0.0);
    if (!b) return RunStatus::Failed(At(file, number) + ": the bias of chassis " + std::to_string(i + 1) + " is not a number");
    bias[i] = *b == 0.0 ? ChassisNetwork::kNoBias : *b;
  }
  return {};
}

}  // namespace tarrow
