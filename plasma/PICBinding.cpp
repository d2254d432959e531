#include "plasma/PICBinding.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <ostream>
#include <string>

#include "core/CaseLine.h"
#include "core/Globals.h"
#include "fem/FemAll.h"
#include "plasma/EnvironmentsFile.h"
#include "plasma/PIC.h"
#include "plasma/PICDrawsBinding.h"
#include "plasma/PICSourceBinding.h"
#include "plasma/PICSurfaceBinding.h"
#include "plasma/Samplers.h"
#include "root/ReadNew.h"
#include "surface/MeshInitialize.h"

namespace tarrow {

namespace {

constexpr const char* kRule = "*************************************";

PicMesh MeshOf(const ReadNew& rn) {
  return {rn.meshNodeCoords, rn.volumeElements, rn.elementVolumes, rn.boundaryElements, rn.boundaryParents};
}

// The mean of 10000 reduced Maxwellian energies, drawn on the control rank
// and sent to the others, so that every rank weighs its energies alike.
double MaxwellMean(ReadNew& rn, double width) {
  double mean = 0.0;
  const bool shared = kFEMComm != WMPI_COMM_NULL && kLocalFEMRank > 1;
  if (kMyRank == kMPIControl || !shared) {
    PicDraws d(rn);
    d.source->Begin(CreationKey(-1, -1, -1, 0));
    for (int i = 0; i < 10000; ++i) mean += RandomMaxwell(width, *d.source);
    mean /= 10000.0;
  }
  if (shared) WMPI_Bcast(&mean, 1, WMPI_DOUBLE, 0, kFEMComm);
  return mean;
}

// Debug markers of the set-up's progress, with a raised verbosity only.
void Trace(const char* marker) {
  if (kVERBOSITY > 0) *kGCout << marker << "\n";
}

// The walls index their rules by body: a particle entering a body without a
// "PIC_Body" line (one the set-up added, such as a coating layer) would read
// past them.
std::string UnruledBodyProblem(const ReadNew& rn) {
  int highest = -1;
  for (const std::vector<int>& e : rn.volumeElements)
    if (!e.empty()) highest = std::max(highest, e.back());
  const auto lines = static_cast<int>(std::min(rn.picBodyValues.size(), rn.picBodySpecies.size()));
  if (highest < lines) return {};
  return "The particle-in-cell model needs a \"PIC_Body\" line for every body of the mesh: durava.call has " +
         std::to_string(lines) + ", the mesh has " + std::to_string(highest + 1) + " bodies (durava.call)";
}

// The model's plot files, emptied for the run's rows. Only after every check
// of the set-up passed, so that a refused case leaves an earlier run's plots;
// the control rank alone, so that ranks sharing a directory do not race.
}  // namespace

void PicEmptyPlotFiles(const ReadNew& rn) {
  std::ostream& log = *kGCout;
  if (!rn.pic.status.ok() || kMyRank != kMPIControl) return;
  std::vector<const char*> names = {"simple_plot_pic_dens.dat", "simple_plot_pic_temp.dat"};
  if (rn.eedfPlot) names.push_back("simple_plot_eedf.dat");
  names.push_back("energy_tracking.dat");
  for (const char* plain : names) {
    // The rows of the step's end are appended in the result folder.
    const std::string name =
        std::string(plain) != "energy_tracking.dat" && !rn.resultDir.empty() ? rn.resultDir + "/" + plain : std::string(plain);
    std::ofstream f(name, std::ios::out | std::ios::trunc);
    if (!f) log << "PIC: cannot create " << name << " (" << std::strerror(errno) << "): its plot rows are not written\n";
  }
}

void PicSetUp(ReadNew& rn) {
  PIC& pic = rn.pic;
  pic.status.Clear();
  std::ostream& log = *kGCout;
  PopulationModel& model = pic.model;
  model = {};
  // A deterministic run draws by particle, so that its particles are the
  // same on any rank count.
  if (rn.deterministicRun && !pic.keyedSeed) pic.keyedSeed = 5489u;
  model.temperatureWidth = std::clamp(rn.picTempWidth, 0.1, 0.99);
  model.maxwellMean = MaxwellMean(rn, model.temperatureWidth);

  Environments env = ReadEnvs(rn.environmentCount, log);
  pic.status.Take(env.status);
  if (!pic.status.ok()) return;
  pic.picSpecies = env.species;
  pic.particlesRequested = env.particlesRequested;
  pic.driftVelocity = env.drift;
  pic.driftOn = env.driftOn;
  rn.electronEnvironment = env.electronEnvironment;
  rn.ionEnvironment = env.ionEnvironment;
  const std::size_t ns = env.species.size();

  // The particles take the field's element partition, unless one was given
  // before the set-up (a test's own).
  if (rn.picRankElements.empty()) {
    rn.picElementRank = rn.elementOwnerRank;
    rn.picRankElements = rn.rankElements;
    rn.picRankElements.resize(static_cast<std::size_t>(std::max(kWorldSize, 1)));
  }

  // A body whose lists are shorter than the species stops the run after the
  // set-up (the driver's volume check).
  for (std::size_t b = 0; b < rn.picBodySpecies.size(); ++b)
    if (rn.picBodySpecies[b].size() < ns || (b < rn.picBodyValues.size() && rn.picBodyValues[b].size() < ns))
      rn.picVolumeCheck = false;

  model.species = env.species;
  model.particles.clear();
  for (const SMAX& s : env.species) model.particles.push_back(ParticleOf(s));
  model.admits.assign(rn.picBodySpecies.size(), std::vector<char>(ns, 0));
  pic.excluded.assign(rn.picBodySpecies.size(), std::vector<char>(ns, 1));
  for (std::size_t b = 0; b < rn.picBodySpecies.size(); ++b)
    for (std::size_t j = 0; j < ns && j < rn.picBodySpecies[b].size(); ++j) {
      model.admits[b][j] = rn.picBodySpecies[b][j] > 0;
      pic.excluded[b][j] = rn.picBodySpecies[b][j] == -9999;
    }
  model.electronEnvironment = env.electronEnvironment;
  model.renormalise = rn.picRenormalize;
  model.momentumPairMerge = rn.picRecombination != 0;
  model.particleTarget = env.particlesRequested;
  model.worldSize = kWorldSize;

  pic.store = {};
  pic.store.withResponse = rn.ecsimBackgroundModel;
  Trace("PIC Test DA101");
  pic.store.SizeFirst(static_cast<std::size_t>(3.0 * env.particlesRequested / std::max(1, kWorldSize)));
  Trace("PIC Test DA102");
  Trace("PIC Test DA103");
  Trace("PIC Test DA104");
  // Element centres are computed where they are read (ElementCentre).
  Trace("PIC Test DA105");
  pic.tallies.surfaceHitCharge.assign(rn.surfaceChargingOn ? MeshInitialize::kMeshElems.size() : 0, {});
  pic.tallies.surfaceHitEnergy.assign(pic.tallies.surfaceHitCharge.size(), {});
  pic.refresh = {};
  pic.refresh.injectionNumber = rn.picInjectionNumber;
  pic.picStep = 0;

  // The initial state file is checked before any result file is touched.
  pic.initialState.reset();
  std::vector<std::string> lines;
  const FileOpen opened = ReadCaseLines("pic_initial.dat", lines);
  if (opened == FileOpen::kRead) {
    log << kRule << "\nPIC: Initial Value Problem\n" << kRule << "\n";
    InitialNodeState state;
    pic.status.Take(ReadInitialState(lines, rn.meshNodeCoords.size(), ns, kElmerOut, state));
    if (pic.status.ok()) pic.initialState = std::move(state);
  } else if (opened != FileOpen::kMissing) {
    pic.status.Fail(std::string("Error opening pic_initial.dat: it ") + FileOpenProblem(opened));
  }
  // The sources' lines are checked before any result file is touched.
  if (const std::string problem = PicSourceProblem(rn); pic.status.ok() && !problem.empty()) pic.status.Fail(problem);
  if (const std::string problem = UnruledBodyProblem(rn); pic.status.ok() && !problem.empty()) pic.status.Fail(problem);
}

void PicBuildDomain(ReadNew& rn) {
  PIC& pic = rn.pic;
  const std::size_t ne = rn.volumeElements.size();
  std::vector<int> elementRank(ne, -1);
  for (const auto& [e, r] : rn.picElementRank)
    if (e >= 0 && static_cast<std::size_t>(e) < ne) elementRank[static_cast<std::size_t>(e)] = r;
  static const std::vector<int> kNone;
  const auto me = static_cast<std::size_t>(kMyRank);
  const std::vector<int>& owned = me < rn.picRankElements.size() ? rn.picRankElements[me] : kNone;
  std::vector<char> barrier(rn.picBodyHasSpecial.begin(), rn.picBodyHasSpecial.end());
  pic.momentPlansBuilt = false;
  pic.nodeLinksBuilt = false;
  pic.fieldHooks.reset();  // the hooks point into the node arrays of the population
  pic.domain = std::make_unique<PicDomain>(MakePicDomain(MeshOf(rn), std::move(elementRank), kMyRank, barrier, &owned));
  pic.boundaryLists = BuildBoundaryLists(pic.domain->mesh, rn.boundaryAreas);
  pic.openFaces = rn.openSurfaces ? OpenSurfaceFaces(pic.boundaryLists, *pic.domain, rn.openSurfaceFractions,
                                                     pic.model.species.size())
                                  : std::vector<OpenFaces>{};
}

void PicInitialDensity(ReadNew& rn) {
  PIC& pic = rn.pic;
  if (!pic.status.ok()) return;
  std::ostream& log = *kGCout;
  for (const char* marker : {"PIC Test DA201", "PIC Test DA202", "PIC Test DA203", "PIC Test DA204"}) Trace(marker);
  PicBuildDomain(rn);
  pic.envMaxSpeed.clear();  // the first step measures the new population
  const PicDomain& d = *pic.domain;
  for (const auto& el : rn.volumeElements)
    if (el.size() == 7) {
      log << "PIC: particles placed in wedge elements lie on the median plane of the wedge's triangle (kept as made: "
             "not a uniform point of the wedge)\n";
      break;
    }

  std::vector<int> unheld;
  pic.model.targets = ElementTargets(d, pic.model, &unheld);
  for (int j : unheld)
    log << "PIC: environment " << j + 1 << " is held by no body (PIC_Body lines): it gets no particles\n";
  for (const char* marker : {"PIC Test DA205", "PIC Test DA206", "PIC Test DA207", "PIC Test DA209"}) Trace(marker);
  log << "\n" << kRule << "\nNext Phase for Initial Density\n" << kRule << "\n\n";
  log << "\n" << kRule << "\nProcessing Geometry Information...\n" << kRule << "\n\n";
  PicSurfaces(rn);
  if (!pic.status.ok()) return;
  log << "\n" << kRule << "\nPopulating Initial Particle Densities...\n" << kRule << "\n\n";

  pic.moments.Shape(pic.model.species.size(), d.ownedElements.size());
  FirstElementUpdate(d, pic.model, pic.initialState ? &*pic.initialState : nullptr, rn.femAll.time, pic.moments);
  PicDraws draws(rn);
  const RefreshReport rep =
      SimpleReFresh(d, pic.store, *draws.source, pic.model, pic.moments, rn.femAll.time, pic.picStep, pic.refresh);
  if (rep.forcedRenormalisation)
    log << "\n" << kRule << "\nTurning on Renormalization: " << pic.store.particleCount << "\n" << kRule << "\n\n";
  if (rep.sizingError) *kConsole << "sizing error in particle recombination " << std::endl;
  if (rep.injectionRaised)
    log << "PIC: PIC_Injection_Number raised to " << rep.injectionNumber
        << ", even: particles are created in pairs\n";
  rn.picInjectionNumber = pic.refresh.injectionNumber;
  // The first moments are those of the particles alone.
  ElementUpdate(d, pic.store, pic.model.maxwellMean, false, pic.moments, MomentTables::kReplace);
  log << "\n" << kRule << "\nParticle Count: " << pic.store.particleCount << "\n" << kRule << "\n";
  Trace("PIC Test DA210");
  pic.sourceElements = ReplacementLists(d, pic.model, pic.excluded, *draws.source);
  Trace("PIC Test DA211");
  Trace("PIC Test DA212");
}

void PicThetaCDF(ReadNew& rn) {
  rn.pic.thetaTable = ThetaCDF();
  *kGCout << "PIC: emission angles follow the cos^2 table, each cumulative entry holding the integral up to the angle "
             "before its own (kept as made)\n";
}

void PicCosineCDF(ReadNew& rn) { rn.pic.cosineTable = CosineCDF(); }

}  // namespace tarrow
