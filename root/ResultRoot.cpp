// The root object's result writers: what they write is read from the
// members of its owners (mesh, field solver, transport, particle-in-cell,
// wake reduction), each series bound to the member it names, so that a
// renamed or retyped member does not build.

#include "core/Globals.h"
#include "driver/DriverStatics.h"
#include "driver/ResultWriters.h"
#include "driver/results/ElmerPost.h"
#include "fem/FemAll.h"
#include "plasma/PIC.h"
#include "root/ReadNew.h"

namespace tarrow::driver {

namespace {

// The field solver is built: every series names its member, so a member that
// is renamed or retyped does not compile here.
const NodeVector* At(const FieldSet& set, std::size_t i) { return i < set.size() ? &set[i] : nullptr; }

void FieldSolverValues(const FemAll& f, ResultSource& s) {
  s.time = f.time;
  s.dt = f.dt;
  s.steadyTime = f.femSteadyTime;
  s.potential = &f.potential;
  s.sigma = &f.sigma;
  s.arcMarker = &f.arcNode;
  for (std::size_t i = 0; i < 3; ++i) {
    s.eField[i] = At(f.eField, i);
    s.bField[i] = At(f.bField, i);
  }
  s.laplacian = At(f.gradPotential, 3);
  s.nonlinear = &f.nonlinearTerms[0];
  s.barometric = &f.barometricTerms[0];
}

// The particle model's node moments (entry 0 all species, s + 1 species s)
// and its deposited charge, each bound to the member that holds it.
void ParticleValues(const ReadNew& rn, ResultSource& s) {
  s.picDensity = &rn.particleNodeDensities;
  s.picTemperature = &rn.pic.nodeEnergy;
  s.picMomentumX = &rn.pic.nodeMomentumX;
  s.picMomentumY = &rn.pic.nodeMomentumY;
  s.picMomentumZ = &rn.pic.nodeMomentumZ;
  s.picDurava = &rn.nodeDuravaDensity;
}

ResultSource SourceOf(ReadNew& rn) {
  ResultSource s;
  s.coords = &rn.meshNodeCoords;
  s.volumeElements = &rn.volumeElements;
  s.boundaryElements = &rn.boundaryElements;
  s.elementVolumes = &rn.elementVolumes;
  s.bodyTable = &rn.bodySources;
  s.nodeLastElement = &rn.nodeLastElement;
  FieldSolverValues(rn.femAll, s);
  s.duravaDens = &rn.g4DuravaDens;
  s.ionDose = &rn.g4IonDose;
  s.nIonDose = &rn.g4NIonDose;
  s.let = &rn.g4LET;
  s.fluxTables = &rn.g4FluxTables;
  ParticleValues(rn, s);
  // The species list: one moment set per species beyond the model's own.
  if (s.picDensity && !s.picDensity->empty()) s.speciesCount = static_cast<int>(s.picDensity->size()) - 1;
  else if (rn.picEnabled) s.speciesCount = static_cast<int>(rn.pic.picSpecies.size());
  s.wakeDensities = &rn.wakeDensities;
  s.rankElements = &rn.rankElements;
  s.ownerRank = &rn.ownerRank;
  s.nodeLayout = rn.layouts.empty() ? nullptr : &rn.layouts[0];
  s.myRank = kMyRank;
  s.transportOn = rn.transportCoupled;
  s.particleFluxOn = rn.evaluateFlux;
  s.mappedBFields = rn.mappedBFields;
  s.minimalFileWriting = rn.minimalFileWriting;
  s.fluidRfModelling = rn.fluidCyclesCoupled;
  s.picBarometric = rn.picBarometric;
  s.picNonlinear = rn.picNonlinear;
  s.deflate = rn.hdf5DeflateLevel;
  return s;
}

TextFiles FilesOf(const ResultRecord& r) {
  // The final file after adaptive remeshing holds field results only; the
  // transport file is closed by then.
  const bool final = r.fieldTextName != "vuzUVORIZ_results.dat";
  return TextFiles{{&kGlobOut, r.fieldTextName},
                   {final ? nullptr : &kGlobROut, "radDURAVA_results.dat"},
                   {&kPICOut, "picDURAVA_results.dat"},
                   {&kSpaceDuravaOut, "spaceDURAVA_results.dat"},
                   {TextFile{&kFluxOut[0], "fluxDURAVA1_results.dat"}, TextFile{&kFluxOut[1], "fluxDURAVA2_results.dat"},
                    TextFile{&kFluxOut[2], "fluxDURAVA3_results.dat"}}};
}

results::ElementLists Take(ResultRecord::IntRows& a, ResultRecord::IntRows& b, ResultRecord::IntRows& c,
                           ResultRecord::IntRows& d, ResultRecord::IntRows& e, ResultRecord::IntRows& f,
                           ResultRecord::IntRows& g, std::vector<int>& h, std::vector<int>& i, std::vector<int>& j,
                           std::vector<int>& k, std::vector<int>& l) {
  return {std::move(a), std::move(b), std::move(c), std::move(d), std::move(e), std::move(f),
          std::move(g), std::move(h), std::move(i), std::move(j), std::move(k), std::move(l)};
}

void Give(results::ElementLists& x, ResultRecord::IntRows& a, ResultRecord::IntRows& b, ResultRecord::IntRows& c,
          ResultRecord::IntRows& d, ResultRecord::IntRows& e, ResultRecord::IntRows& f, ResultRecord::IntRows& g,
          std::vector<int>& h, std::vector<int>& i, std::vector<int>& j, std::vector<int>& k, std::vector<int>& l) {
  a = std::move(x.triangles), b = std::move(x.quadrilaterals), c = std::move(x.triangles6);
  d = std::move(x.tetrahedra), e = std::move(x.tetrahedra10), f = std::move(x.hexahedra), g = std::move(x.wedges);
  h = std::move(x.tetBodies), i = std::move(x.hexBodies), j = std::move(x.wedgeBodies);
  k = std::move(x.tet10Bodies), l = std::move(x.boundaryNumbers);
}

}  // namespace

}  // namespace tarrow::driver

using namespace tarrow::driver;

int ResultRecord::HeaderFill(IntRows& a, IntRows& b, IntRows& c, IntRows& d, IntRows& e, IntRows& f, IntRows& g,
                             std::vector<int>& h, std::vector<int>& i, std::vector<int>& j, std::vector<int>& k,
                             std::vector<int>& l) {
  ReadNew& rn = RootOf(*this);
  auto lists = Take(a, b, c, d, e, f, g, h, i, j, k, l);
  const int count = tarrow::results::HeaderFill(rn.volumeElements, rn.boundaryElements, lists);
  Give(lists, a, b, c, d, e, f, g, h, i, j, k, l);
  return count;
}

void ResultRecord::HeaderWrite(std::ofstream& out, IntRows& a, IntRows& b, IntRows& c, IntRows& d, IntRows& e,
                               IntRows& f, IntRows& g, std::vector<int>& h, std::vector<int>& i, std::vector<int>& j,
                               std::vector<int>& k, std::vector<int>& l) {
  auto lists = Take(a, b, c, d, e, f, g, h, i, j, k, l);
  tarrow::results::HeaderWrite(out, lists);
  Give(lists, a, b, c, d, e, f, g, h, i, j, k, l);
}

#define TD_TEXT_WRITER(Method, Call)  \
  void ResultRecord::Method {         \
    ReadNew& rn = RootOf(*this);      \
    const ResultSource s = SourceOf(rn); \
    TextFiles files = FilesOf(*this); \
    tarrow::driver::Call;             \
  }
TD_TEXT_WRITER(PrintElmerHeader(int frames), PrintElmerHeader(*this, s, files, frames))
TD_TEXT_WRITER(PrintFinalEHeader(int frames), PrintFinalEHeader(*this, s, files, frames))
TD_TEXT_WRITER(PrintResults(), PrintResults(*this, s, files))
TD_TEXT_WRITER(PrintEPICHeader(int frames), PrintEPICHeader(*this, s, files, frames))
TD_TEXT_WRITER(PrintPICResults(), PrintPICResults(*this, s, files))
TD_TEXT_WRITER(PrintSpaceDurava(int frames), PrintSpaceDurava(*this, s, files, frames))
TD_TEXT_WRITER(PrintEFluxHeader(int frames, int table), PrintEFluxHeader(*this, s, files, frames, table))
TD_TEXT_WRITER(PrintFluxValues(int table), PrintFluxValues(*this, s, files, table))
#undef TD_TEXT_WRITER

#define TD_H5_WRITER(Method, Call)       \
  void ResultRecord::Method {            \
    const ResultSource s = SourceOf(RootOf(*this)); \
    tarrow::driver::Call;                \
  }
TD_H5_WRITER(PrintPreResultsHDF5(), PrintPreResultsHDF5(*this, s))
TD_H5_WRITER(PrintResultsHDF5(), PrintResultsHDF5(*this, s))
TD_H5_WRITER(PrintPICResultsHDF5(), PrintPICResultsHDF5(*this, s))
TD_H5_WRITER(PrintFluxValuesHDF5(int table), PrintFluxValuesHDF5(*this, s, table))
TD_H5_WRITER(PrintSpaceDuravaHDF5(int), PrintSpaceDuravaHDF5(*this, s))
TD_H5_WRITER(ElementPartitionNodes(), ElementPartitionNodes(*this, s))
TD_H5_WRITER(PrintPreResultsHDF5Parallel(), PrintPreResultsHDF5Parallel(*this, s))
TD_H5_WRITER(PrintFluxValuesHDF5Parallel(int table), PrintFluxValuesHDF5Parallel(*this, s, table))
TD_H5_WRITER(PrintPICResultsHDF5Parallel(), PrintPICResultsHDF5Parallel(*this, s))
TD_H5_WRITER(PrintSpaceDuravaHDF5Parallel(int), PrintSpaceDuravaHDF5Parallel(*this, s))
#undef TD_H5_WRITER

void ResultRecord::PrintResultsHDF5Parallel() {
  ReadNew& rn = RootOf(*this);
  // A rank's own file holds its ghost nodes too; the Laplacian behind the
  // charge density has its ghost copies refreshed only by the serial gather.
  if (kFEMComm != WMPI_COMM_NULL && rn.femAll.gradPotential.size() > 3) rn.SendRecv(rn.femAll.gradPotential[3]);
  const ResultSource s = SourceOf(rn);
  tarrow::driver::PrintResultsHDF5Parallel(*this, s);
}

void ResultRecord::PrintPreResults() {
  const ResultSource s = SourceOf(RootOf(*this));
  tarrow::driver::PrintPreResults(*this, s, resultDir.empty() ? "preDURAVA_results.dat" : resultDir + "/preDURAVA_results.dat");
}

bool ResultRecord::ResultSettingsUsable(bool perRank) {
  return CheckResultSettings(*this, SourceOf(RootOf(*this)), perRank);
}
