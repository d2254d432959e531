/*
 * Carries the settings, tables and boundary data of the root object into the fluid solver and then
 * drives that solver from the root. FluidBind fills a fluid case, builds the domain on it and
 * hands both over; the set-up function calls it first and builds the initial matrices only if it
 * succeeded. Each step then refreshes the fields the solver reads, runs the iteration and returns
 * the Debye terms. The case and the solver keep pointers into the root's containers, so those
 * containers must stay in place while the solver is in use.
 */
#include "plasma/FluidBinding.h"

#include <algorithm>
#include <memory>
#include <sstream>

#include "core/Globals.h"
#include "fem/FemAll.h"
#include "plasma/FluidNew.h"
#include "plasma/PIC.h"
#include "plasma/Rates.h"
#include "root/ReadNew.h"

namespace tarrow {

namespace {

// An element-layout vector as a list over global element numbers: the
// elements this rank holds (owned or as ghosts), which are all the elements
// around its owned nodes.
template <class T, class Out>
std::vector<Out> ByElement(const ReadNew& rn, const parvector<T>& v, Out none) {
  // Elements that this rank does not hold keep the value none, so a caller can tell them apart
  // only if none is not also a real value.
  std::vector<Out> out(rn.volumeElements.size(), none);
  const init_parvector& L = rn.layouts.at(static_cast<std::size_t>(rn.auxLayout));
  for (std::size_t r = 0; r < L.slotMaps.size() && r < v.slots.size(); ++r)
    for (const auto& [global, pos] : L.slotMaps[r])
      if (global < out.size() && pos < v.slots[r].size()) out[global] = static_cast<Out>(v.slots[r][pos]);
  return out;
}

// The line number is added only when a positive one was recorded for the body; otherwise the
// message names just the keyword.
std::string BodyLine(const ReadNew& rn, std::size_t body) {
  if (body < rn.bodySourceLines.size() && rn.bodySourceLines[body].number > 0)
    return "\"durava.call\" line " + std::to_string(rn.bodySourceLines[body].number);
  return "\"durava.call\"";
}

}  // namespace

// A failure returns before the case and domain are handed over, so the solver then receives
// neither of them.
RunStatus FluidBind(ReadNew& rn) {
  auto fc = std::make_unique<FluidCase>();
  // A negative count becomes 0 here; cast directly to an unsigned size it would turn into a huge
  // length for the assigns below.
  const auto S = static_cast<std::size_t>(std::max(rn.fluidComponentCount, 0));
  fc->speciesCount = static_cast<int>(S);
  fc->mass = rn.fluidParticleMass;
  fc->charge = rn.fluidParticleDurava;
  fc->intervalSteps = rn.fluidIntervalSteps;
  fc->intervalDt = rn.fluidIntervalDt;
  fc->nonlinearIterations = rn.nonlinearIterations;
  fc->nonlinearTolerance = rn.nonlinearTolerance;
  fc->moderatedTimeStep = std::max(rn.fluidModeratedDt, 0.0);
  fc->pressureGrad = rn.pressureGradient;
  fc->compressible = rn.compressibleFluid;
  fc->kineticSurface = rn.kineticSurfaces;
  fc->coupledCycles = rn.fluidCyclesCoupled;
  fc->importRates = rn.importFluidRates;
  fc->fieldsOff = rn.fieldsOff;
  fc->elmerLayout = kElmerOut;
  fc->lumped = rn.lumpedMatrices;
  fc->reductionScale = rn.reductionScale;
  fc->fluidSources = rn.fluidSource;
  fc->picSources = rn.picSource;
  fc->minimalFileWriting = rn.minimalFileWriting;
  fc->writeResults = true;
  fc->deferResultFiles = true;
  fc->writeEvery = rn.fluidIntervalWriteEvery;
  fc->elmerOut = kElmerOut;
  fc->averagedCycles = rn.fluidCycles;
  fc->cycleTime = rn.fluidCycleTime;
  fc->maxCycles = rn.fluidMaxIterations;
  fc->strictCycles = rn.strictCycles;
  fc->writeIterations = rn.fluidFileWriteIterations;
  // Only the first interval is used, and both values are set together or not at all.
  if (!rn.intervalSteps.empty() && !rn.intervalDt.empty())
    fc->cycleSteps = rn.intervalSteps[0], fc->cycleDt = rn.intervalDt[0];
  fc->hdf5 = rn.hdf5Serial || rn.hdf5Parallel;
  fc->hdf5Parallel = rn.hdf5Parallel;
  fc->deflate = rn.hdf5DeflateLevel;
  {
    const std::string dir = rn.resultDir.empty() ? std::string() : rn.resultDir + "/";
    fc->hdf5File = dir + "DURAVA_results.h5";
    fc->hdf5RankFile = dir + "vuzUVORIZ_results" + std::to_string(kMyRank) + ".h5";
  }
  // These two are pointers to the root's own lists, not copies.
  fc->partitionNodes = &rn.localNodes;
  fc->boundaryElements = &rn.boundaryElements;
  fc->pressureFlags = rn.fluidPressureMarkers;
  // Every species gets an entry, an empty one where the input gave no markers.
  fc->pressureFlags.resize(S);
  for (const auto& [keyword, line] : rn.keywordLines) fc->keywordLines[keyword] = line.number;

  // Per body: its fluid material, whether a source of it is "Fluid_Null",
  // and an element of it for the case's initial values.
  const std::size_t B = rn.bodySources.size();
  fc->bodyCarriesFluid.assign(B, true);
  std::vector<int> anElement(B, -1);
  // The last number of an element row is its body. The first element met stands for the body; a
  // body without elements keeps -1. A negative body number wraps to a large value in the cast and
  // fails the range test.
  for (std::size_t e = 0; e < rn.volumeElements.size(); ++e) {
    const auto b = static_cast<std::size_t>(rn.volumeElements[e].back());
    if (b < B && anElement[b] < 0) anElement[b] = static_cast<int>(e);
  }
  fc->bodyMaterials.assign(S, std::vector<std::array<double, 2>>(B, {0.0, 0.0}));
  fc->bodyInitial.assign(S, std::vector<std::array<double, 5>>(B, {0.0, 0.0, 0.0, 0.0, 0.0}));
  for (std::size_t b = 0; b < B; ++b) {
    const std::vector<int>& row = rn.bodySources[b];
    for (std::size_t p = 0; p < row.size(); ++p) {
      if (p == 1) continue;  // the material number
      // Source numbers count from 1, so k = 3 reads sourceKinds[2], and 0 or less names no source.
      const int k = row[p];
      if (k >= 1 && static_cast<std::size_t>(k) <= rn.sourceKinds.size() &&
          rn.sourceKinds[static_cast<std::size_t>(k) - 1].count("Fluid_Null"))
        fc->bodyCarriesFluid[b] = false;
    }
    // A row without a second number gives material 0, which the range test below rejects.
    const int material = row.size() > 1 ? row[1] : 0;
    for (std::size_t s = 0; s < S; ++s) {
      // The empty list stands in for a species without materials, so the same test fails and the
      // message reports 0 lines. It is static because pairs refers to it.
      static const std::vector<std::array<double, 2>> kNone;
      const auto& pairs = s < rn.fluidMaterials.size() ? rn.fluidMaterials[s] : kNone;
      if (material < 1 || static_cast<std::size_t>(material) > pairs.size()) {
        std::ostringstream os;
        os << BodyLine(rn, b) << ": body " << b + 1 << " names fluid material " << material << ", but fluid "
           << "component " << s + 1 << " has " << pairs.size() << " \"Fluid Material\" lines";
        return RunStatus::Failed(os.str());
      }
      fc->bodyMaterials[s][b] = pairs[static_cast<std::size_t>(material) - 1];
      // Without an element there is nothing to evaluate the initial values on, and the body keeps
      // the zeros from the assign.
      if (anElement[b] >= 0) {
        const int e = anElement[b], si = static_cast<int>(s);
        fc->bodyInitial[s][b] = {rn.HeatInitial(-1, e, si, 0.0), rn.DensityInitial(-1, e, si, 0.0),
                                 rn.VXInitial(-1, e, si, 0.0), rn.VYInitial(-1, e, si, 0.0),
                                 rn.VZInitial(-1, e, si, 0.0)};
      }
    }
  }

  // The fixed nodes of every component and species, with the tables of the
  // time-table boundaries.
  for (std::size_t c = 0; c < 5; ++c) {
    fc->dirichlet[c].assign(S, {});
    for (std::size_t s = 0; s < S; ++s) {
      FluidDirichlet& d = fc->dirichlet[c][s];
      // Yields a null pointer when the table has no entry for this component and species, so each
      // table may be short or empty and the target keeps its default.
      auto at = [&](const auto& table) -> decltype(&table[c][s]) {
        return c < table.size() && s < table[c].size() ? &table[c][s] : nullptr;
      };
      if (const auto* g = at(rn.fluidDirichletNodes)) d.global = *g;
      if (const auto* l = at(rn.fluidDirichletPositions)) d.local = *l;
      if (const auto* v = at(rn.fluidDirichletValues)) d.values = *v;
      // Makes one value per local position: missing ones become 0, surplus ones are dropped.
      d.values.resize(d.local.size(), 0.0);
      // Component 1 is the density. An entry is flagged when the boundary of its node has a
      // nonzero marker; with marks {0, 0, 1}, a node on boundary 2 is flagged. A node that is on
      // no boundary is looked up as boundary 0.
      if (c == 1 && s < rn.fluidPressureMarkers.size()) {
        const std::vector<int>& marks = rn.fluidPressureMarkers[s];
        d.pressureEntry.assign(d.global.size(), 0);
        for (std::size_t l = 0; l < d.global.size(); ++l) {
          const auto it = rn.nodeBoundary.find(d.global[l]);
          const auto b = static_cast<std::size_t>(it == rn.nodeBoundary.end() ? 0 : it->second);
          d.pressureEntry[l] = b < marks.size() && marks[b] != 0;
        }
      }
      const auto* timed = at(rn.fluidDirichletTimed);
      const auto* boundary = at(rn.fluidDirichletBoundary);
      if (timed && boundary && !timed->empty()) {
        d.tableWeights = *timed;
        // Entries whose weight is not exactly 1, or whose boundary has no table, stay null. The
        // others point into the root's boundary tables, which must therefore not be reallocated.
        d.tables.assign(d.tableWeights.size(), nullptr);
        for (std::size_t l = 0; l < d.tables.size() && l < boundary->size(); ++l) {
          const auto k = static_cast<std::size_t>((*boundary)[l]);
          if (d.tableWeights[l] == 1.0 && c < rn.fluidBoundaryTables.size() && s < rn.fluidBoundaryTables[c].size() &&
              k < rn.fluidBoundaryTables[c][s].size())
            d.tables[l] = &rn.fluidBoundaryTables[c][s][k];
        }
      }
    }
  }

  // Sources: constant values and time tables per element.
  static const char* const kKeys[5] = {"HFile", "None", "XVFile", "YVFile", "ZVFile"};
  for (std::size_t k = 0; k < rn.sourceTables.size(); ++k) {
    FluidSourceTable t;
    t.table = rn.sourceTables[k];
    for (std::size_t c = 0; c < 5; ++c)
      t.feeds[c] = k < rn.sourceKinds.size() && rn.sourceKinds[k].count(kKeys[c]) > 0;
    fc->sourceTables.push_back(std::move(t));
  }
  for (std::size_t c = 0; c < 5; ++c) {
    fc->volumeSources[c].assign(S, {});
    fc->tableSourceIndex[c].assign(S, {});
    for (std::size_t s = 0; s < S; ++s) {
      if (c < rn.fluidValueSourced.size() && s < rn.fluidValueSourced[c].size() && rn.fluidValueSourced[c][s])
        fc->volumeSources[c][s] = ByElement(rn, rn.fluidSourceValue[c][s], 0.0);
      if (c < rn.fluidFileSourced.size() && s < rn.fluidFileSourced[c].size() && rn.fluidFileSourced[c][s]) {
        // The index counts only where the flag is exactly 1. An element with index 2 and flag 0
        // ends as -1, the same as an element this rank does not hold.
        std::vector<int> index = ByElement(rn, rn.fluidFileSourceIndex[c][s], -1);
        const std::vector<double> flag = ByElement(rn, rn.fluidFileSourceFlag[c][s], 0.0);
        for (std::size_t e = 0; e < index.size(); ++e)
          if (flag[e] != 1.0) index[e] = -1;
        fc->tableSourceIndex[c][s] = std::move(index);
      }
    }
  }

  // The domain is built from *fc while fc still owns the case; moving the pointer later does not
  // move the case itself.
  auto domain = std::make_unique<FluidDomain>(rn, FieldDomain(rn, rn, kMyRank), *fc);
  for (std::size_t k = 0; k < rn.boundaryElements.size() && k < rn.boundaryNormals.size(); ++k) {
    // The last number of a row is the face's marker and the others are its nodes: {4, 9, 12, 2}
    // adds a face with marker 2 on nodes 4, 9 and 12. A row with fewer than two numbers has no
    // node and is skipped.
    const std::vector<int>& row = rn.boundaryElements[k];
    if (row.size() < 2) continue;
    domain->AddFace(row.back(), rn.boundaryNormals[k], std::vector<int>(row.begin(), row.end() - 1));
  }
  // Both pointers are empty after this call, so nothing below may use domain or fc.
  rn.fluidNew.Own(std::move(domain), std::move(fc));
  // The rates' containers live as long as the root; the collision phase
  // refills them in place.
  if (rn.importFluidRates)
    rn.fluidNew.importedRates = {&rn.rates.fluidSpeciesSource, &rn.rates.fluidEnergySource,
                                 &rn.rates.fluidMomentumSource};
  return {};
}

void FluidSetUpOnRoot(ReadNew& rn) {
  tarrow::FluidNew& f = rn.fluidNew;
  f.status.Take(FluidBind(rn));
  // This step can fail too, which is why the status is tested a second time afterwards.
  if (f.status.ok()) f.GeneralInitialMatrices();
  // A model that did not set up has no step to take.
  if (!f.status.ok()) f.finished = true;
}

void FluidOpenResultsOnRoot(ReadNew& rn) {
  tarrow::FluidNew& f = rn.fluidNew;
  if (f.ResultsDeferred()) f.OpenResultFiles();
}

// All inputs are set before IterateFluid runs, and without a bound case the step does nothing.
void FluidStepOnRoot(ReadNew& rn) {
  tarrow::FluidNew& f = rn.fluidNew;
  if (!f.Bound()) return;
  f.fieldTime = rn.femAll.time;
  const auto me = static_cast<std::size_t>(kMyRank);
  for (std::size_t a = 0; a < 3; ++a) {
    const parvector<double>& E = rn.femAll.eField[a];
    // A field is taken over only if this rank's part covers all its local nodes; otherwise the
    // solver keeps the one it has, axis by axis.
    if (E.slots.size() > me && E.slots[me].size() >= f.localNodeCount) f.electricField[a] = E;
  }
  if (f.CyclesOn()) {
    const parvector<double>& phi = rn.femAll.potential;
    if (phi.slots.size() > me && phi.slots[me].size() >= f.localNodeCount) f.potential = phi;
    // The cycle file's electron columns: the first electron species' node
    // moments, as the particle step left them (entry 0 is all species).
    f.electronDensity = f.electronTemperature = nullptr;
    // Both pointers were just cleared, so they are either set together for this step or both stay
    // null.
    if (rn.picEnabled) {
      const auto& species = rn.pic.picSpecies;
      // With no electron species e equals species.size() and the test below fails. With the first
      // electron species at position 1, entry 2 is used, since entry 0 holds the sum.
      const auto e = static_cast<std::size_t>(
          std::find_if(species.begin(), species.end(), [](const SMAX& s) { return s.species == 1; }) - species.begin());
      if (e < species.size() && e + 1 < rn.particleNodeDensities.size() && e + 1 < rn.pic.nodeEnergy.size())
        f.electronDensity = &rn.particleNodeDensities[e + 1], f.electronTemperature = &rn.pic.nodeEnergy[e + 1];
    }
  }
  f.IterateFluid();
  // An empty result leaves the root's previous terms untouched.
  if (!f.fluidDebyeInverseSquare.empty()) rn.fluidDebyeTerms = f.fluidDebyeInverseSquare;
}

}  // namespace tarrow
