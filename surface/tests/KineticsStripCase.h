// The strip's reactor table and case: three kinetic surfaces (boundaries 0,
// 2 and 3) served by one reactor, a background gas of 300 K and 1e19 /m3
// for both gas species, and one surface species whose sink goes to PIC
// environment 2 or fluid species 2.
#pragma once

#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "surface/tests/KineticsFixture.h"
#include "surface/tests/KineticsStrip.h"

namespace tarrow::kinetics_test {

inline void WriteStripTable(bool fluidSink) {
  KineticsDir::Write("reactor1.key", "Surface Chemistry = True\n");
  KineticsDir::WriteLines("durava.kinetic.bnd",
                          {"Reactor count 1", "reactor1.key", "", "Background Environments 1", "300 1e19", "",
                           "Surface species count 1", "Bulk species count 2", "",
                           fluidSink ? "Surface PIC env -1" : "Surface PIC env 2",
                           fluidSink ? "Surface fluid env 2" : "Surface fluid env -1", "", "Bulk PIC env -1 -1",
                           "Bulk fluid env -1 -1", "Bulk background env 1 1", "", "Surface 1", "Reactor 1",
                           "Surface 3", "Reactor 1", "Surface 4", "Reactor 1"});
}

inline KineticsCase StripCase(int rank) {
  KineticsCase c;
  c.kineticSurfaces = {{0, "Pyrolan"}, {2, "Pyrolan"}, {3, "Pyrolan"}};
  c.kineticSurfaceLines = {{0, "durava.call line 7"}, {2, "durava.call line 8"}, {3, "durava.call line 9"}};
  c.processRank = rank;
  return c;
}

// The strip with particle-in-cell electrons (species 1) and ions (2).
inline KineticsCase PicStripCase(int rank) {
  KineticsCase c = StripCase(rank);
  c.picModel = true;
  c.picSpeciesCodes = {1, 2};
  c.picSpeciesCount = 2;
  return c;
}

// The particle-in-cell plasma of the strip: electrons (species 1) and ions
// (2) with their element moments and sink tables, held by the caller.
struct PicPlasma {
  std::vector<double> ne, Te, ni, Ti;  // 1/m3, J
  NodeParts electronSink, ionSink;
  PicPlasma(const Strip& s, double n, double kTe, double nIons, double kTi)
      : ne(s.Moments(n)), Te(s.Moments(kTe)), ni(s.Moments(nIons)), Ti(s.Moments(kTi)),
        electronSink(s.Parts()), ionSink(s.Parts()) {}
  KineticsPlasmaView View() {
    KineticsPlasmaView v;
    v.picDensity = {&ne, &ni};
    v.picEnergy = {&Te, &Ti};
    v.picElectronEnv = 0;
    v.picIonEnv = 1;
    v.picSinks = {&electronSink, &ionSink};
    return v;
  }
};

// The closed-form thickness (cm) of one step of the strip's reactor: SiH4
// at x = 0.5 of P = 300 K · k · 2e19 /m3 · 10 dyn/cm2 sticks with s0 = 0.1.
inline double StripThickness(double step) {
  const double P = 300 * 1.380649e-23 * 2e19 * 10;
  const double mass = 32.117 / 6.02214076e23;
  const double flux = 0.5 * P / std::sqrt(2 * M_PI * mass * 1.380649e-16 * 300);
  return 0.1 * flux * 28.0855 / (2.33 * 6.02214076e23) * step;
}

// Σ over the kinetic boundary elements of the whole mesh of nodes × weight:
// the sink total per unit of thickness × surface density.
inline double StripSinkWeight(const Strip& strip) {
  const auto& m = strip.mesh;
  double mean = 0;
  for (const auto& b : m.boundaryElements) mean += m.elementVolumes[b.parent];
  mean /= static_cast<double>(m.boundaryElements.size());
  double total = 0;
  for (const auto& b : m.boundaryElements)
    if (b.boundary == 0 || b.boundary == 2 || b.boundary == 3)
      total += static_cast<double>(b.nodes.size()) * b.area * std::pow(m.elementVolumes[b.parent] / mean, 0.6);
  return total;
}

// How many kinetic surfaces each node lies on.
inline std::vector<int> StripSurfaceCount(const Strip& strip) {
  std::vector<std::set<int>> on(strip.nodes());
  for (const auto& b : strip.mesh.boundaryElements)
    if (b.boundary == 0 || b.boundary == 2 || b.boundary == 3)
      for (int n : b.nodes) on[n].insert(b.boundary);
  std::vector<int> count;
  for (const auto& s : on) count.push_back(static_cast<int>(s.size()));
  return count;
}

}  // namespace tarrow::kinetics_test
