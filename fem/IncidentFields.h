// The incident electric and magnetic field at the owned nodes: the imported
// tables and the plane wave of an "EMWAVE" line, into FemAll::forceTerms.
#pragma once

#include <array>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "fem/FieldImport.h"

namespace tarrow {

class FemAll;

// Entries of forceTerms: the current value of E component c is 2c, its value
// of the call before 2c + 1; H likewise from 6.
inline constexpr std::size_t kIncidentE = 0;
inline constexpr std::size_t kIncidentH = 6;


// A plane wave of amplitude E0 (V/m) and frequency f (Hz): E along axis
// `component`, travelling along axis `direction` (both 1-3).
struct PlaneWave {
  int component = 1;
  int direction = 1;
  double amplitude = 0.0;
  double frequency = 0.0;
};

struct IncidentInputs {
  IncidentInputs(const std::vector<int>& owned, const std::vector<std::array<double, 3>>& mesh)
      : ownedNodes(owned), coords(mesh) {}
  const std::vector<int>& ownedNodes;  // global numbers, owned order
  const std::vector<std::array<double, 3>>& coords;
  bool importsOn = false;
  std::vector<FieldImport*> imports;  // mapped, summed in this order
  const PlaneWave* wave = nullptr;    // null: no wave
  // Nodes the wave acts on (the nodes of bodies carrying it).
  const std::unordered_map<int, int>* waveNodes = nullptr;
  std::uint64_t meshBuild = 0;  // the mesh set-up the owned nodes belong to
};

// Owned positions the wave acts on, kept between calls of one mesh set-up.
struct WaveRowCache {
  std::vector<std::uint32_t> rows;
  std::uint64_t mesh = ~std::uint64_t{0};
  std::size_t nodes = 0;
  const std::unordered_map<int, int>* map = nullptr;
};

// What a hand-off to the particle model has put into the owned entries of
// E and B beyond their own values; empty until the first hand-off and after
// the fields are re-shaped.
struct HeldIncidentFields {
  std::array<std::vector<double>, 3> e, b;
};

// Refills the current arrays of forceTerms at f.time, keeping the call
// before in the previous arrays; the wave, when on, replaces the imports.
// Clears forceFirstPass.
void BuildIncidentTerms(FemAll& f, const IncidentInputs& in);

}  // namespace tarrow
