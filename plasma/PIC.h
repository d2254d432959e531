// Particle-in-cell member of the root object (ReadNew::PIC): the species,
// the particle store and the model's state between its set-up and its steps.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/PlasmaSettings.h"
#include "core/RunStatus.h"
#include "plasma/Creation.h"
#include "plasma/ElementMoments.h"
#include "plasma/NodeMoments.h"
#include "plasma/ParticleStore.h"
#include "plasma/PicDomain.h"
#include "plasma/PicResults.h"
#include "plasma/Population.h"
#include "plasma/Refresh.h"
#include "plasma/SheathCoupling.h"
#include "plasma/SheathSeeds.h"
#include "plasma/Sources.h"
#include "plasma/SurfaceTables.h"
#include "plasma/WallCharge.h"
#include "plasma/WallTallies.h"
#include "surface/SurfacePotentials.h"

namespace tarrow {

struct PicFieldHookState;  // plasma/PICPassFieldBinding.h
struct NodeGroups;         // plasma/NodeGroups.h

// What the pass deposits (C/m^3 and sum of w q v per slot) and the fields
// its gather reads (V/m, the solve's level and the one before).
struct PicNodeArrays {
  std::vector<double> controlVolume, density;  // m^3; C/m^3
  std::array<std::vector<double>, 3> current, E, Eold;
};

// Where a sheath model's inputs and results live on the node layout: the
// (rank, slot) of its element's interior nodes' potential and its face's
// nodes among the sheath nodes; with the bulk sheath the same for every
// face whose parent this rank owns.
struct SheathLinks {
  bool built = false;
  std::vector<std::vector<std::pair<int, int>>> interior;
  std::vector<std::vector<int>> faceNodes;            // per model, indices into sheath.sheathNodes
  std::vector<std::pair<int, int>> ownedSheath;       // (sheath node index, owned position) owned here
  std::vector<int> bulkFaces;
  std::vector<std::vector<std::pair<int, int>>> bulkInterior;
  // With fluid ions: every node of the element beside each face, and the
  // ion mass the models return to the fluid (node layout).
  std::vector<std::vector<std::pair<int, int>>> nodes, bulkNodes;
  parvector<double> fluidReturn;
  // Kinetic models on their own species: the fluid's node control volumes
  // (ghosts included), each model's returned mass of a sub-step, and this
  // rank's returned mass and fluid mass gained since the last step's log.
  parvector<double> fluidVolume;
  parvector<double> fluidFixed;  // 1 where the fluid ion density is held fixed (ghosts included)
  std::vector<double> returnMass;
  double returnedMass = 0.0, fluidMassGained = 0.0;
};

// Some members are known by other names elsewhere in the design:
// `sourceElements` is also called the replacement elements, `picSpecies`
// the environments, `targets` (in `model`) the per-element target,
// `refresh.firstRefresh` the first-refresh flag, and the density targets of
// the density surfaces the density-bound elements.
// slpic comes with PicSettings.
class PIC : public PicSettings {
 public:
  std::vector<SMAX> picSpecies;  // the particle species, in species order
  // Field-mesh boundary element -> the surface element that covers it.
  std::unordered_map<int, int> surfaceSlot;

  // ---- set up by the binding (plasma/PICBinding.cpp) ----
  double particlesRequested = 200000.0;
  std::array<double, 3> driftVelocity{};
  bool driftOn = false;
  ParticleStore store;
  std::unique_ptr<PicDomain> domain;  // per mesh set-up
  PopulationModel model;
  RefreshState refresh;
  ElementMoments moments;
  BoundaryLists boundaryLists;                   // per boundary its elements, parents and areas
  std::vector<OpenFaces> openFaces;              // per species, the owned elements' open faces
  std::vector<std::vector<int>> sourceElements;  // per species, the elements a lost particle re-enters in
  std::optional<InitialNodeState> initialState;  // "pic_initial.dat", read and checked at set-up
  std::vector<std::vector<char>> excluded;       // [body][species]: the body bars the species
  std::int64_t picStep = 0;
  AngleTable thetaTable;   // emission polar angles (ThetaCDF), before the first step
  AngleTable cosineTable;  // diffuse reflection angles (CosineCDF)
  // Draws keyed by what each particle belongs to instead of the root's
  // engine: the same particles on any rank count (for checks across ranks).
  std::optional<std::uint64_t> keyedSeed;
  RunStatus status;  // a set-up problem, for the driver's collective stop

  // ---- walls and surfaces, fixed at the initial loading (plasma/PICSurfaceBinding.cpp) ----
  std::vector<double> nodeMinEdges;  // per mesh node, m
  double minEdgeLength = kNoEdge;    // m: the length scale of the sub-steps
  SheathSetUp sheath;                // feasibility, sheath nodes, one seed per sheath face owned here
  std::vector<std::vector<char>> openSurfaceElements;  // [species][element]: it owns a face open to the species
  DragFaces drag;
  std::vector<char> seyElements;        // per boundary element
  std::vector<char> chargingBoundaries;  // per 0-based boundary: "Surf_I_Durava"
  std::vector<int> surfaceSlots;         // per boundary element, surfaceSlot made dense
  WallTallyModel wallModel;              // over the tables above
  WallTallies tallies;

  // ---- moments on the field's layouts (plasma/PICMomentBinding.cpp) ----
  // Entry 0 all species, entry s + 1 species s; the densities are the
  // root's particleDensities and particleNodeDensities. Energy is per
  // particle (kT, J).
  std::vector<parvector<double>> elementEnergy, elementMomentumX, elementMomentumY, elementMomentumZ;
  std::vector<parvector<double>> nodeEnergy, nodeMomentumX, nodeMomentumY, nodeMomentumZ;
  RehomePlan momentRehome;
  NodeMeanPlan momentNodes;
  bool momentPlansBuilt = false;  // cleared with every initial population

  // ---- the walls' "ParticlePIC" charge (plasma/PICFieldBinding.cpp) ----
  std::vector<double> wallCharge;  // per element, C/m^3 of the sub-step: the pass's `collected`
  WallChargeSlots wallChargeSlots;

  // ---- the pass's node arrays, one slot per node of this rank's particle
  // elements (nodeLinks.localSlot), and their link to the field's owners ----
  NodeLinkPlan nodeLinks;
  PicNodeArrays nodeArrays;
  bool nodeLinksBuilt = false;  // cleared with every initial population
  std::shared_ptr<NodeGroups> nodeGroups;  // the explicit pass's, kept between passes

  // ---- the particle step (plasma/PICStepBinding.cpp) ----
  // Per species, this rank's counts and speeds of the last pass (before the
  // first step those of the loaded particles).
  std::vector<double> envPushCount, envMaxSpeed, envMinSpeed, envSumSpeed;
  int stepCount = 0, subStepCount = 0;  // steps taken; m of the last step
  double subStepDt = 0.0, subStepTotal = 0.0;
  bool lastSubStep = false;
  std::uint64_t passNumber = 0;  // the keyed draws' pass of a wall event
  bool energyFirstCall = true;   // "energy_tracking.dat": its reference not yet fixed
  double energyTally = 0.0;
  bool kickNoted = false;

  // ---- the surface hits of the last step, every rank's in rank order, per
  // surface element (plasma/PICPostStepBinding.cpp): C and J ----
  std::vector<std::vector<double>> surfaceHitDurava, surfaceHitEnergy;

  // ---- the density surfaces' state (plasma/PICSourceBinding.cpp) ----
  DensitySurfaceState densitySurfaces;
  // What the collision rates' sources added since the start: kg, J.
  double rateAddedMass = 0.0, rateAddedEnergy = 0.0;
  // This rank's secondary-emission impacts and electrons of the step's
  // sub-steps, summed with the step's conservation totals for the log.
  std::array<double, 2> secondaryMade{};

  // ---- the kinetic surfaces' particle sources (plasma/PICSourceBinding.cpp) ----
  // Per species, particle numbers to add at the nodes (node layout): the
  // surface chemistry writes them, the next step's sources take them.
  std::vector<parvector<double>> surfaceChemistrySource;
  // Per owned element, from surfaceChemistryFirst[k], the (owner, position)
  // of each of its nodes in those vectors.
  std::vector<int> surfaceChemistryFirst;
  std::vector<std::array<int, 2>> surfaceChemistryNodes;
  // The model itself never drives the kinetics library: the surface
  // chemistry closes it.
  bool chemistryCoupled = false;

  // ---- the sheath models and their coupling (plasma/PICSheathBinding.cpp) ----
  std::vector<ONEDPIC> sheathModels;  // model k from sheath.seeds[k]
  SheathHandOvers sheathHandOvers;    // the push's wall hits at sheath faces
  SheathNodeTables sheathTables;      // the models' results on this rank's owned nodes
  SheathNodeMerge sheathMerge;        // their meeting at the sheath nodes, kept for its buffer
  SheathLinks sheathLinks;            // per model its nodes' places, built at its first step
  std::unique_ptr<EngineDraws> sheathDraws;  // the models' draws: the root's engine
  std::int64_t sheathSerial = 0;             // creation keys of the particles the models return

  // ---- the implicit and electromagnetic passes' field hooks and their
  // arrays (plasma/PICPassFieldBinding.cpp);
  // made by their set-up, which runs after every initial population ----
  std::shared_ptr<PicFieldHookState> fieldHooks;

  // ---- result files (plasma/PICResultsBinding.cpp) ----
  PicResults results;
  double escapedParticles = 0.0;  // this rank's particles the walls took
  std::vector<double> dragAreas;  // per drag triangle, m^2
  std::vector<int> barredFaceBoundary;  // the wall model's table of that name
  std::vector<char> surfaceTakenFaces;  // per face record: the surface model takes a charge lost there
  // RF-cycle window sums on the node layout (owned positions): the node
  // potential and, per species, the node density and temperature (J) of
  // every particle step since the window opened; `cycleSamples` steps.
  double cycleSamples = 0.0, cycleStart = 0.0, cycleCount = 0.0;
  parvector<double> cyclePotentialSum;
  std::vector<parvector<double>> cycleNodeDensity, cycleNodeTemperature;
};

}  // namespace tarrow
