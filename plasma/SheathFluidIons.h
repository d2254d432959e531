#pragma once
// The fluid ion species on the particle model's sheath faces: the plasma the
// models see beside a face, and the ions they return into the fluid.
#include <array>
#include <span>
#include <utility>
#include <vector>

#include "plasma/Sheath.h"

namespace tarrow {

// Node values as a parvector holds them: [rank][slot], owned or ghost.
using NodeSlots = std::vector<std::vector<double>>;

// The mean over an element's nodes (given as (rank, slot)) of the fluid ion
// temperature (K) and mass density (kg/m^3): {kT in J, number density in
// m^-3} for ions of `mass` kg. No nodes give zeros.
std::array<double, 2> FluidIonsAt(const NodeSlots& temperature, const NodeSlots& massDensity, double mass,
                                  std::span<const std::pair<int, int>> nodes);

// Takes model m's ion crossing records (positive charge) out of its lists
// and returns the number density (m^-3) they carry into an element of
// `volume` m^3, summed as the particle hand-over sums them.
double TakeIonCrossings(ONEDPIC& m, double volume);

// Adds `perNode` at each listed node slot.
void AddAtNodes(std::span<const std::pair<int, int>> nodes, double perNode, NodeSlots& into);

}  // namespace tarrow
