// The particle model's result files: the four text streams (flux, drag,
// sheath surface, RF-cycle averages) with their ElmerPost headers and
// blocks, the drag surface listing, the track files, the escaped-particle
// line, and the HDF5 groups of the same results in the shared and the
// per-rank files. The writers read a PicResultView that the binding fills;
// a failed write stops this object's writers and is kept for the caller's
// collective stop.
//
// Other names of the members read here: `sheathPlasmaPotential` is the
// root's `sheathPotential`, `sheathNodes` its `sheathNodeSet`,
// `picFluxOutput`/`picDragOutput` `picFlux`/`picDrag`, `fluxDragInterval`
// `picDragInterval`, `picTrackEvery`/`picTrackCount` the pair
// `picTrackOutCounts`, `hdf5PerRank` `hdf5Parallel`, `hdf5Deflate`
// `hdf5DeflateLevel`, `fluidModel` `fluidEnabled`, `partitionNodes`
// `localNodes`, `kElmerInt3`/`kElmerInt4` the sheath and cycle frame
// counters below.
#pragma once

#include <array>
#include <cstdint>
#include <fstream>
#include <ostream>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "plasma/ParticleStore.h"

namespace tarrow {

// One node quantity as a writer reads it: the gathered copy (one value per
// mesh node, for the serial writers) and this rank's node-layout slots (for
// the per-rank writers, through the view's resolved node slots).
struct PicNodeSeries {
  const std::vector<double>* whole = nullptr;
  const std::vector<std::vector<double>>* slots = nullptr;
};

struct PicResultView {
  int species = 0;        // S
  double time = 0.0;      // the field solver's time, s
  bool elmerOut = false;  // ElmerPost layout, else the plain table
  int deflate = 0;
  std::string resultDir;  // "" : the working directory
  int worldRank = 0;
  bool* hdf5FileMade = nullptr;      // the run's shared file exists
  bool* hdf5RankFileMade = nullptr;  // this rank's own file exists

  const std::vector<std::array<double, 3>>* coords = nullptr;  // per mesh node, m
  const std::vector<std::vector<int>>* volumeElements = nullptr;
  const std::vector<std::vector<int>>* boundaryElements = nullptr;
  // This rank's nodes (its own file's rows) and where each one's value sits
  // in a node-layout vector: (slot, position), slot -1 when not held here.
  std::span<const int> localNodes;
  std::span<const std::pair<int, int>> localNodeSlots;

  // plasmav, epx, epy, epz, ipx, ipy, ipz, debye, bulk, velocity, radius
  std::array<PicNodeSeries, 11> sheath{};
  std::span<const char> sheathNode;  // per mesh node: on the sheath surface

  // RF-cycle window sums and the samples they hold.
  PicNodeSeries cyclePotential;
  std::vector<PicNodeSeries> cycleDensity, cycleTemperature;  // per species; temperature in J
  double cycleSamples = 0.0;

  // Entry 0 all species, k species k - 1, per mesh node, summed over the
  // ranks; divided by the sub-steps of the step.
  const std::vector<std::vector<double>>* fluxTally = nullptr;
  double subStepCount = 1.0;

  // Drag triangles (node numbers), in rank blocks of `dragRankCounts`, and
  // their tallies: entry k, component, triangle.
  const std::vector<std::array<int, 3>>* dragTriangles = nullptr;
  std::span<const int> dragRankCounts;
  const std::vector<std::array<std::vector<double>, 3>>* dragTally = nullptr;

  // Track files: the control rank's store, the species that are electrons.
  const ParticleStore* store = nullptr;
  std::span<const char> electronSpecies;
  long long stepCounter = 0;  // 1 in the first particle step
};

struct PicResultSwitches {
  bool flux = false, drag = false, sheath = false, cycles = false;  // cycles: fluid model off
  bool hdf5Serial = false, hdf5PerRank = false;
  bool elmerOut = false;
  int interval = 1;  // flux and drag, particle steps
  bool Text() const { return !hdf5Serial && !hdf5PerRank; }
};

// RF-cycle windows of `period` over the driver's intervals: the frames the
// cycle file holds.
int CycleFrames(std::span<const int> steps, std::span<const double> dt, double period);

class PicResults {
 public:
  static constexpr double kJoulev = 6.242e18;

  // At the model's set-up on the control rank (`control`): the log lines,
  // the text files created by truncation, the sheath and cycle headers with
  // the frames each file will hold. The flux and drag headers follow with
  // the initial state (Headers).
  void SetUp(const PicResultSwitches& on, const PicResultView& v, int sheathFrames, int cycleFrames,
             std::ostream& log, bool control);
  void Headers(const PicResultView& v, int frames);  // flux and drag, control rank

  // Text blocks (control rank).
  void WriteSurfaceResults(const PicResultView& v);
  void WriteCycleResults(const PicResultView& v);
  void PrintFlux(const PicResultView& v);
  void PrintDrag(const PicResultView& v);
  // The track file of the step when it is a multiple of `every`.
  void SpecialWrite(const PicResultView& v, int every, int count);
  // The escaped particles (summed by the caller) on the log; closes the flux
  // file with a checked close.
  void FinalInfo(double escaped, std::ostream& log);

  // HDF5 groups: the serial form on the control rank, the per-rank form on
  // every rank that calls it.
  void WriteSurfaceResultsHDF5(const PicResultView& v, bool perRank);
  void WriteCycleResultsHDF5(const PicResultView& v, bool perRank);
  void PrintFluxHDF5(const PicResultView& v, bool perRank);
  void PrintDragHDF5(const PicResultView& v, bool perRank);

  bool failed() const { return !failure_.empty(); }
  const std::string& failure() const { return failure_; }
  void Fail(std::string why) {
    if (failure_.empty()) failure_ = std::move(why);
  }
  std::string PathOf(const PicResultView& v, const std::string& name) const;

  int sheathFrame = 0, cycleFrame = 0, fluxFrame = 0, dragFrame = 0;

 private:
  struct H5Flags {
    bool sheath = true, cycle = true, flux = true, drag = true;
  };
  void Check(std::ofstream& out, const std::string& name, const char* what);
  void WriteDragListing(const PicResultView& v);
  // One row of a node series in the writer's order into row_.
  void NodeRow(const PicResultView& v, const PicNodeSeries& s, bool perRank, double scale, double divisor);
  template <class Body>
  void Writing(const PicResultView& v, bool perRank, bool& first, Body&& body);

  std::ofstream flux_, drag_, sheath_, cycle_;
  std::string fluxName_, dragName_, sheathName_, cycleName_;
  bool firstDragListing_ = true;
  H5Flags first_, firstRank_;
  bool fluxKeepsFDTime_ = true, dragKeepsFDTime_ = true;
  std::vector<double> row_;
  std::ostream* log_ = nullptr;
  std::string failure_;
};

}  // namespace tarrow
