// The particle model's side of its sheath models: what a face does with the
// particles the walls hand to it, the emission settings of a kinetic face,
// the re-creation of the particles that left a kinetic model at its plasma
// side, and the node tables of the models' results with their merges over
// the ranks. The binding (plasma/PICSheathBinding.cpp) reads the root.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include "platform/mpi_wrapper/wmpi.h"
#include "plasma/Creation.h"
#include "plasma/ParticleStore.h"
#include "plasma/PicDomain.h"
#include "plasma/Sheath.h"

namespace tarrow {

// The particles the walls handed to the sheath models during one push, with
// the element each hit (whose face carries the model).
struct SheathHandOvers {
  std::vector<std::uint32_t> slots;
  std::vector<int> elements;
  void clear() {
    slots.clear();
    elements.clear();
  }
};

// Slot j's particle appended to the arrival lists of a kinetic model.
void AppendArrival(ONEDPIC& m, const ParticleStore& s, std::size_t j);

// A particle handed to a face whose model is steady: returns true when it
// goes back into the plasma (an electron whose normal energy, eV, is below
// -sheathPotential, or any particle when P < U); otherwise its momentum after
// crossing the sheath reaches `wallMomentum` (0-2 electrons, 3-5 the others).
bool SteadyFaceEvent(const ParticleStore& s, std::size_t j, bool electron, double P, double U, double sheathPotential,
                     const std::array<double, 3>& normal, std::array<double, 6>& wallMomentum);

// Electrons a face emits over dt (before the cap): thermionic with work
// function W and temperature T (eV) lowered by the wall field's Schottky
// term; field emission with work function phi, the field capped at 10 V/nm.
// Field emission returns -1 when the field is at or below 1e-6 V/nm.
double ThermionicEmissionCount(double W, double T, double wallField, double area, double dt);
double FieldEmissionCount(double phi, double wallField, double area, double dt);
// N above 1000 stores 1000, from 1e-6 to 1000 N, each with bit k set;
// otherwise the bit is cleared and the stored count kept.
void StoreEmission(double N, std::vector<bool>& on, std::size_t k, double& count);

// The records of the particles that left a kinetic model at its plasma side
// as, per environment, the number density over the element volume V (m^-3)
// and the speed sum (density times mean speed), scaled by the face area:
// records of charge <= 0 go to `electronEnv`, the others to their own
// species index. Both lists are resized to `environments` and zeroed first.
void SumCrossings(const ONEDPIC& m, double volume, int electronEnv, std::size_t environments,
                  std::vector<double>& N, std::vector<double>& P);
void ClearCrossings(ONEDPIC& m);

// How many particles carry density N into an element of volume V that holds
// `have` particles of the species at density `density`: 0 when N V is at
// most one physical particle or N is a negligible share of what is there;
// at least 2, and at most 10 where that exceeds `have`.
int HandOverCount(double N, double V, double density, std::size_t have);

// One hand-over into the particle store: n particles of environment `env`
// at random points of element `element` (owned), all with velocity u, mass
// m, macro charge q w and weight w. Keys from (element, env, step, serial + i).
void AddHandedOver(const PicDomain& d, ParticleStore& s, DrawSource& draws, int element, int env, int n,
                   const std::array<double, 3>& u, double m, double q, double w, std::int64_t step,
                   std::int64_t serial);

// Per model and environment (models x environments, row-major) the live
// particles in the model's element, from one pass over the store;
// `modelOfElement` gives per volume element its model (-1 none).
std::vector<std::size_t> CountByModel(const ParticleStore& s, std::span<const int> modelOfElement, std::size_t models,
                                      std::size_t environments);

// Where a kinetic model's crossing particles return: its element (global
// number), the element's owned position on this rank and its volume.
struct CrossingTarget {
  int element = -1, position = -1;
  double volume = 0.0;
};

// The whole return of model m: its records summed per environment, each
// environment with a density worth handing over given n particles at the
// target (`density` and `have` per environment at its owned position), its
// velocity along the model's normal at the mean speed; the records emptied.
// `species` gives per environment the mass and charge of one physical
// particle. Returns the particles made; `serial` counts on for the keys.
int ReturnCrossings(const PicDomain& d, ParticleStore& s, DrawSource& draws, ONEDPIC& m, const CrossingTarget& t,
                    std::span<const double> density, std::span<const std::size_t> have,
                    std::span<const SpeciesParticle> species, int electronEnv, std::int64_t step,
                    std::int64_t& serial);

// The models' results on this rank's owned nodes (node layout positions).
struct SheathNodeTables {
  static constexpr std::size_t kTables = 11;
  // plasma potential, Debye length, bulk, radius, velocity, then the six
  // momentum fluxes (electron x, y, z, ion x, y, z): the merge's order.
  std::array<std::vector<double>, kTables> t;
  std::vector<double>& plasmaPotential() { return t[0]; }
  std::vector<double>& debye() { return t[1]; }
  std::vector<double>& bulk() { return t[2]; }
  std::vector<double>& radius() { return t[3]; }
  std::vector<double>& velocity() { return t[4]; }
  std::vector<double>& momentum(std::size_t k) { return t[5 + k]; }
  // Sizes every table to `owned`, keeping values; the momentum fluxes zeroed.
  void Shape(std::size_t owned);
};

// The faces' results met at the sheath nodes over the ranks, so that a node
// owned by a rank that holds none of its faces' models still gets them: each
// model adds its eleven values (table order) at its face's nodes, given as
// indices into the sheath node list, which is the same on every rank; one
// packed sum over `comm`; every owned sheath node then takes the mean over
// the faces that wrote it (Debye length, bulk, radius and velocity over the
// steady faces only). A table no face wrote at a node keeps its value.
class SheathNodeMerge {
 public:
  void Reset(std::size_t sheathNodes);
  void Add(std::span<const int> faceNodes, const std::array<double, SheathNodeTables::kTables>& values, bool steady);
  // `owned`: (sheath node index, owned position) of this rank's sheath nodes.
  void Merge(WMPI_Handle comm, std::span<const std::pair<int, int>> owned, SheathNodeTables& tables);

 private:
  static constexpr std::size_t kRows = SheathNodeTables::kTables + 2;  // sums, faces, steady faces
  std::size_t nodes_ = 0;
  std::vector<double> sums_;
};

// The eleven tables summed onto `root` as whole-mesh arrays (one value per
// mesh node, owned values at their global numbers), in one reduction.
// Collective over `comm`; ranks other than root get empty arrays.
std::array<std::vector<double>, SheathNodeTables::kTables> FlushSheathTables(const SheathNodeTables& tables,
                                                                             std::span<const int> ownedNodes,
                                                                             std::size_t meshNodes, WMPI_Handle comm,
                                                                             int root);

// Per 0-based boundary the bulk sheath's six sums (count, electron energy,
// electron density, ion density, ion energy, potential), summed over the
// ranks in one packed reduction.
struct BulkSums {
  std::vector<std::array<double, 6>> rows;
  void Merge(WMPI_Handle comm);
};

}  // namespace tarrow
