#pragma once
// The fluid ion species on the particle model's sheath faces: the plasma the
// models see beside a face, and the ions they return into the fluid.
#include <array>
#include <span>
#include <utility>
#include <vector>

#include "linalg/FemMatrix.h"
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

// The ions' mass back into the fluid's mass density without changing the
// fluid's mass by more than it: masses[k] (kg) is shared equally among the
// nodes of element k (nodes[k], (rank, slot) as AddAtNodes takes them) whose
// density is not held fixed (`fixed`, same slots, non-zero: the next fluid
// step would reset such a node and lose its share; null: none fixed), the
// owners sum the shares, and each node's sum becomes a density over the
// node's control volume (`volume`, ghosts included). The sum over the owned
// nodes of density change times control volume then gains the masses' sum,
// less the masses of elements without a free node, which stay out. `work`
// is scratch; ghost densities change with their owners'. Collective over
// `part`'s ranks. Returns this rank's share of the mass gained.
double ReturnMassToNodes(const FemMatrix& part, std::span<const std::vector<std::pair<int, int>>> nodes,
                         std::span<const double> masses, const parvector<double>& volume, parvector<double>& work,
                         parvector<double>& density, const NodeSlots* fixed = nullptr);

}  // namespace tarrow
