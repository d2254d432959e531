#include "fem/IncidentFields.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <stdexcept>
#include <string>

#include "core/Globals.h"
#include "fem/FemAll.h"

namespace tarrow {

namespace {

constexpr double kTwoPi = 2 * std::numbers::pi;

// The current arrays become the previous ones (zeros on the first call) and
// start again from zero.
void StartArrays(FemAll& f, std::size_t n, bool first) {
  for (std::size_t c = 0; c < 6; ++c) {
    std::vector<double>& now = f.forceTerms[2 * c];
    std::vector<double>& before = f.forceTerms[2 * c + 1];
    if (!first && now.size() == n)
      before.swap(now);
    else
      before.assign(n, 0.0);
    now.assign(n, 0.0);
  }
}

void ZeroCurrent(FemAll& f) {
  for (std::size_t c = 0; c < 6; ++c) std::fill(f.forceTerms[2 * c].begin(), f.forceTerms[2 * c].end(), 0.0);
}

// H = p x E / (mu0 c) for E along axis a and travel along p (0-based): the
// H axis and sign per (a, p). An E along the travel (a = p) has no such H;
// it gets the entry of the default travel axis of its row.
struct HRule {
  std::size_t axis;
  double sign;
};
constexpr HRule kHRule[3][3] = {
    {{2, -1.0}, {2, -1.0}, {1, 1.0}},   // E along x
    {{2, 1.0}, {2, 1.0}, {0, -1.0}},    // E along y
    {{1, -1.0}, {0, 1.0}, {1, -1.0}}};  // E along z

// Owned positions of the wave's nodes, found once per mesh set-up.
const std::vector<std::uint32_t>& WaveRows(FemAll& f, const IncidentInputs& in) {
  auto& cache = f.waveRows;
  if (cache.mesh != in.meshBuild || cache.nodes != in.ownedNodes.size() || cache.map != in.waveNodes) {
    cache.rows.clear();
    for (std::size_t j = 0; j < in.ownedNodes.size(); ++j)
      if (in.waveNodes && in.waveNodes->count(in.ownedNodes[j])) cache.rows.push_back(static_cast<std::uint32_t>(j));
    cache.mesh = in.meshBuild;
    cache.nodes = in.ownedNodes.size();
    cache.map = in.waveNodes;
  }
  return cache.rows;
}

}  // namespace

void BuildIncidentTerms(FemAll& f, const IncidentInputs& in) {
  const std::size_t n = in.ownedNodes.size();
  if (in.importsOn || in.wave) StartArrays(f, n, f.forceFirstPass);
  if (in.importsOn) {
    if (f.importSteps.size() != in.imports.size()) f.importSteps.assign(in.imports.size(), {});
    const std::array<double*, 3> e{f.forceTerms[0].data(), f.forceTerms[2].data(), f.forceTerms[4].data()};
    const std::array<double*, 3> h{f.forceTerms[6].data(), f.forceTerms[8].data(), f.forceTerms[10].data()};
    for (std::size_t i = 0; i < in.imports.size(); ++i) {
      FieldImportSteps& steps = f.importSteps[i];
      if (!steps.BoundTo(*in.imports[i], in.ownedNodes)) steps.Bind(*in.imports[i], in.ownedNodes);
      steps.Add(f.time, e, h);
    }
  }
  if (in.wave) {
    ZeroCurrent(f);
    const PlaneWave& w = *in.wave;
    // The case reader refuses any other axis at set-up.
    if (w.component < 1 || w.component > 3 || w.direction < 1 || w.direction > 3)
      throw std::logic_error("plane wave along axis " + std::to_string(w.direction) + " with E along " +
                             std::to_string(w.component));
    const auto a = static_cast<std::size_t>(w.component - 1);
    const auto p = static_cast<std::size_t>(w.direction - 1);
    const HRule rule = kHRule[a][p];
    std::vector<double>& e = f.forceTerms[kIncidentE + 2 * a];
    std::vector<double>& h = f.forceTerms[kIncidentH + 2 * rule.axis];
    const double eta = clight * kPerm;
    for (const std::uint32_t j : WaveRows(f, in)) {
      const double x = in.coords[static_cast<std::size_t>(in.ownedNodes[j])][p];
      const double v = std::sin((clight * f.time - x) * kTwoPi * w.frequency / clight) * w.amplitude;
      e[j] += v;
      h[j] += rule.sign * (v / eta);
    }
  }
  f.forceFirstPass = false;
}

}  // namespace tarrow
