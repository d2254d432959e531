// The initial population: the target count of macro-particles per element
// and species, the initial element state (from the species at the start
// time, or from the node table of "pic_initial.dat"), and the per-species
// replacement lists of the wall losses.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "core/RunStatus.h"
#include "plasma/Directions.h"
#include "plasma/ElementMoments.h"
#include "plasma/PicDomain.h"
#include "plasma/Refresh.h"

namespace tarrow {

// Per species: the elements of the whole mesh whose body holds it, c, and
// the target t = (requested / species) / c rounded up, then up to even. A
// species no body holds gets target 0; its index is in `unheld`.
std::vector<int> ElementTargets(const PicDomain& d, const PopulationModel& model, std::vector<int>* unheld = nullptr);

// The node table of "pic_initial.dat": per species and node, density,
// momentum x, y, z and energy (eV).
struct InitialNodeState {
  std::vector<std::vector<std::array<double, 5>>> species;  // [species][node]
};
// From the file's lines: one line per mesh node (later lines unused), three
// coordinates unless `elmerOut`, six all-species values, then five per
// species. A short file or line, or a word that is no number, fails naming
// the file and line.
RunStatus ReadInitialState(const std::vector<std::string>& lines, std::size_t nodes, std::size_t species,
                           bool elmerOut, InitialNodeState& out);

// The initial density, kT and (with the file) momentum of every owned
// element, for the species its body holds, and the energy content
// kT x maxwellMean x V x n of every table.
void FirstElementUpdate(const PicDomain& d, const PopulationModel& model, const InitialNodeState* file, double time,
                        ElementMoments& m);

// Per species, the elements a lost particle re-enters in: each element of
// the whole mesh once per share of requested / total volume (the fraction by
// one draw of the element), for the species its body does not exclude.
std::vector<std::vector<int>> ReplacementLists(const PicDomain& d, const PopulationModel& model,
                                               const std::vector<std::vector<char>>& excluded, DrawSource& draws);

// A particle taken by a wall re-enters as a fresh particle of its species:
// an element drawn from its replacement list, an energy of its spectrum at
// `time`, an isotropic direction and a point in the element, which is also
// its start of move (it entered there); its weight, charge and species stay. With an empty list it cannot re-enter: false,
// the slot unchanged (the caller counts it lost).
bool Replacement(const PicDomain& d, ParticleStore& s, std::size_t j, const std::vector<std::vector<int>>& sourceElements,
                 const PopulationModel& model, double time, DrawSource& draws);

}  // namespace tarrow
