// The transport of a coupled case through the root object's binding, on
// every rank together: the extraction, the start-up from the case's files,
// two transport steps and the final call. 1 MeV electrons, straight (no
// scattering, no straggling), into a Kapton slab "B1_Slab" meshed in 20
// layers: every electron stops in the layer holding the CSDA range, so the
// charge handed back per step is the source's whole charge, s q nS w, on
// every rank count. Built a second time with the scattering on
// (TD_COUPLED_SCATTERING): the charge kept is the beam less its escapes.
// Built a third time with the flux source on (TD_COUPLED_FLUX) and a surface
// patch over the slab's front face: every primary crosses it once on its way
// in, so the patch takes the beam's current times the net charge a particle
// leaves, whatever the scattering inside does and on every rank count; a
// patch charged beyond the beam's energy takes nothing.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "core/Globals.h"
#include "core/tests/CoreTestSupport.h"
#include "root/ReadNew.h"
#include "root/TransportBinding.h"
#include "surface/MeshInitialize.h"
#include "surface/NumericalIntegrator.h"
#include "transport/Extract.h"
#include "transport/G4Control.h"
#include "transport/VoskRunAction.h"
#include "transport/tests/TransportMeshes.h"

namespace {

namespace fs = std::filesystem;

constexpr int kLayers = 20;
constexpr double kThickness = 4e-3;  // m
constexpr double kHalfWidth = 5e-3;  // m
constexpr double kScale = 2.0;       // source scale of "xyar9138.dat"
constexpr double kFlux[2] = {1000.0, 2000.0};

const char* const kGeometry = R"(<?xml version="1.0"?>
<gdml>
  <solids>
    <box name="WorldBox" x="60" y="60" z="60" lunit="mm"/>
    <box name="SlabBox" x="10" y="10" z="4" lunit="mm"/>
    <box name="PlateBox" x="2" y="2" z="2" lunit="mm"/>
  </solids>
  <structure>
    <volume name="B1_Slab"><materialref ref="G4_KAPTON"/><solidref ref="SlabBox"/>
      <auxiliary auxtype="Layer" auxvalue="kapton"><auxiliary auxtype="Depth" auxvalue="4" auxunit="mm"/></auxiliary>
    </volume>
    <volume name="B2_Plate"><materialref ref="G4_KAPTON"/><solidref ref="PlateBox"/></volume>
    <volume name="World"><materialref ref="G4_Galactic"/><solidref ref="WorldBox"/>
      <physvol><volumeref ref="B1_Slab"/><position name="slabPos" z="2" unit="mm"/></physvol>
      <physvol><volumeref ref="B2_Plate"/><position name="platePos" x="20" unit="mm"/></physvol>
    </volume>
  </structure>
  <setup name="Default" version="1.0"><world ref="World"/></setup>
</gdml>
)";

const char* const kSpectrum =
    "# spectrum\n1  sources\n#\n# particles per run\n240\n#\n# spectrum and field steps\n2 2\n#\n# energies\n1\n"
    "# block 1\n#Electrons\n1000.0 0.0\n#\n# energy (MeV) weight\n1.0 1.0\n"
    "# block 2\n#\n2000.0 0.0\n#\n# energy (MeV) weight\n1.0 1.0\n";

#ifndef TD_COUPLED_SCATTERING
#define TD_COUPLED_SCATTERING 0
#endif
constexpr bool kScattering = TD_COUPLED_SCATTERING != 0;
#ifndef TD_COUPLED_FLUX
#define TD_COUPLED_FLUX 0
#endif
constexpr bool kFluxSource = TD_COUPLED_FLUX != 0;
constexpr int kPerRun = 240;

const std::string kGeometryMacro =
    std::string(kScattering ? "/g4standin/msc true\n" : "/g4standin/msc false\n") +
    "/testem/stepMax 0.02 mm\n/gps/particle e-\n/gps/source/intensity 1.0\n"
    "/gps/pos/type Point\n/gps/pos/centre 0 0 -5 mm\n/gps/direction 0 0 1\n";

class CaseDir {
 public:
  CaseDir() {
    char name[64] = "/tmp/td_coupled_XXXXXX";
    if (kMyRank == 0 && !mkdtemp(name)) name[0] = 0;
    WMPI_Bcast(name, sizeof name, WMPI_CHAR, 0, WMPI_COMM_WORLD);
    path_ = name;
    old_ = fs::current_path();
    if (kMyRank == 0) {
      std::ofstream(path_ / "G4_model.gdml") << kGeometry;
      std::ofstream(path_ / "spectrum.dat") << kSpectrum;
      std::ofstream(path_ / "geo_tarrow_int.in") << kGeometryMacro;
      std::ofstream(path_ / "durava.call") << "Coupled\nBody 1 1\nTimestep Controls A = list: 5 10\n"
                                              "Timestep Controls B = list: 2 3\n";
      std::ofstream(path_ / "xyar9138.dat") << "geometry\n" << kScale << "\n1\n-0.006 -0.006 -0.001\n0.006 0.006 0.005\n0\n5\n";
    }
    WMPI_Barrier(WMPI_COMM_WORLD);
    fs::current_path(path_);
  }
  ~CaseDir() {
    fs::current_path(old_);
    WMPI_Barrier(WMPI_COMM_WORLD);
    if (kMyRank == 0) fs::remove_all(path_);
  }

 private:
  fs::path path_, old_;
};

std::unique_ptr<ReadNew> SlabRoot() {
  auto rn = std::make_unique<ReadNew>();
  std::vector<double> z;
  for (int k = 0; k <= kLayers; ++k) z.push_back(k * kThickness / kLayers);
  const transporttest::MeshCase mesh = transporttest::LayerMesh(z, kHalfWidth);
  rn->meshNodeCoords = mesh.nodes;
  rn->volumeElements = mesh.elements;
  rn->bodySources = {{0, 1}};
  rn->materialDefinitions = {{3.4, 1e-16, 1.42, 0, 0, 0, 1.0, 0}};
  rn->transportCoupled = true;
  rn->backgroundFieldOn = false;
  rn->currentDt = 1.0;
  return rn;
}

using MI = tarrow::MeshInitialize;

// Two triangles on z = 0 facing the beam, the beam's axis inside the first
// one and off their shared edge; aluminium without secondary or proton
// yields, so a 1 MeV electron leaves its charge less the backscatter.
struct SurfacePatch {
  PROPERTY aluminium;
  SurfacePatch() {
    aluminium.name = "Aluminium";
    aluminium.atomicNumber = 13.0;
    aluminium.conductor = true;
    MI::kMeshNodes = {{-3e-3, -5e-3, 0.0}, {7e-3, -5e-3, 0.0}, {7e-3, 5e-3, 0.0}, {-3e-3, 5e-3, 0.0}};
    MI::kMeshElems = {{1, 4, 3}, {1, 3, 2}};
    MI::kMaterialsEle = {&aluminium, &aluminium};
    MI::kLMaterialsEle.assign(2, LPROPERTY{});
    for (LPROPERTY& r : MI::kLMaterialsEle) {
      r.extraValues1 = {0.0, 0.0, -1.0};
      r.area = 50e-6;
      r.maxEnergy = 2.0;
    }
  }
  ~SurfacePatch() {
    MI::kMeshNodes.clear();
    MI::kMeshElems.clear();
    MI::kMaterialsEle.clear();
    MI::kLMaterialsEle.clear();
  }
  // The current the patch takes, sum of density x area.
  static double Current() {
    double I = 0.0;
    for (const LPROPERTY& r : MI::kLMaterialsEle) I += r.transportCurrent * r.area;
    return I;
  }
};

// Sum over the elements of density x volume: the charge (e) handed back.
double Charge(const std::vector<double>& density, const Extract& x) {
  double q = 0.0;
  for (std::size_t e = 0; e < density.size(); ++e) q += density[e] * x.elementVolume[e];
  return q;
}

TEST(CoupledTransport, EveryElectronsChargeReachesTheMeshWhereItStopsOnEveryRankCount) {
  WMPI_Comm_rank(WMPI_COMM_WORLD, &kMyRank);
  WMPI_Comm_size(WMPI_COMM_WORLD, &kWorldSize);
  kMPIControl = 0;
  coretest::CapturedLog log;
  CaseDir dir;
  auto rn = SlabRoot();
  std::unique_ptr<SurfacePatch> patch;
  if (kFluxSource) {
    patch = std::make_unique<SurfacePatch>();
    rn->fluxSourceOn = true;
  }
  // Body 2 carries an averaged coupled source without a scorer name.
  rn->g4Control.quantitiesPerBody = true;
  rn->g4Control.bodyScorers[2] = "";
  rn->G4Init();
  rn->ExtractInit();
  ASSERT_EQ(rn->extract.status.message(), "");
  tarrow::BindTransport(*rn);
  rn->g4Control.G4InitialCall();
  ASSERT_EQ(rn->extract.status.message(), "");
  EXPECT_EQ(rn->g4Control.bodyScorers.at(2), "B2_Plate") << "the first volume carrying the body number";
  ASSERT_EQ(rn->g4DuravaDens.size(), static_cast<std::size_t>(kLayers)) << "sized before the first step";
  if (kMyRank == 0) {
    const std::string text = log.str();
    for (const char* line : {"Turn off track warning: 0\n", "Zadizi value: 0\n",
                             "Auxiliary Information is found for Logical Volume :  B1_Slab\n", "|Layer : kapton \n",
                             "||Depth : 4 mm\n", "Global auxiliary info:\n", "Running standard simulation\n"})
      EXPECT_NE(text.find(line), std::string::npos) << line;
  }

  const Extract& x = rn->extract;
  int stopLayer = -1;
  double qLast = 0.0;
  for (int step = 0; step < 2; ++step) {
    // Before the second run the patch stands at -2 MV, as the surface model
    // leaves it on the control rank alone: no 1 MeV electron reaches it.
    if (kFluxSource && step == 1 && kMyRank == 0)
      for (LPROPERTY& r : MI::kLMaterialsEle) r.potential = -2e6;
    rn->g4Control.NextRunPrep();
    rn->g4Control.G4NextRun();
    ASSERT_EQ(x.status.message(), "") << "step " << step + 1;
    // Every process holds the sums.
    const double q = Charge(rn->g4DuravaDens, x);
    qLast = q;
    if (kFluxSource) {
      // Backscatter of the surface model at 1 MeV; no secondaries.
      const double net = -(1.0 - tarrow::NumericalIntegrator::BackSBaseForm(patch->aluminium, 1000.0));
      EXPECT_LT(net, 0.0);
      const double expected = step == 0 ? net * kScale * kFlux[step] : 0.0;
      EXPECT_NEAR(SurfacePatch::Current(), expected, 1e-9 * kScale * kFlux[step])
          << "step " << step + 1 << ": the beam's current reaches the patch, every process holding the sum";
      EXPECT_EQ(MI::kLMaterialsEle[1].transportCurrent, 0.0) << "the beam misses the second triangle";
    }
    if (kScattering) {
      // Each stopped electron leaves -s w / N, so the total counts the
      // electrons kept; the rest left the slab. Kapton is lighter than
      // aluminium, whose measured backscatter at 1 MeV is near 0.1 (the
      // bundled scattering gives about 0.015 in Kapton): a tenth of the beam
      // plus three binomial deviations bounds the escapes.
      const double kept = -q / (kScale * kFlux[step]) * kPerRun;
      EXPECT_NEAR(kept, std::round(kept), 1e-6) << "step " << step + 1 << ": whole electrons";
      const double bound = 0.1 * kPerRun + 3.0 * std::sqrt(kPerRun * 0.1 * 0.9);
      EXPECT_LE(kept, kPerRun + 1e-6) << "step " << step + 1;
      EXPECT_GE(kept, kPerRun - bound) << "step " << step + 1;
      // Paths of the CSDA length end no deeper than the range: nothing past
      // the layer holding it. Scattering spreads the stops (about 0.18 of the
      // range, 3.3 mm, either side of a mean near half of it) over several
      // of the 0.2 mm layers.
      int holding = 0, deepest = -1;
      for (int e = 0; e < kLayers; ++e)
        if (rn->g4DuravaDens[static_cast<std::size_t>(e)] != 0.0) {
          ++holding;
          deepest = e;
        }
      EXPECT_LE(deepest, 16) << "step " << step + 1;
      EXPECT_GT(holding, 3) << "step " << step + 1;
      stopLayer = deepest;
      continue;
    }
    EXPECT_NEAR(q, -kScale * kFlux[step], 1e-9 * kScale * kFlux[step]) << "step " << step + 1;
    int holding = 0;
    for (int e = 0; e < kLayers; ++e)
      if (rn->g4DuravaDens[static_cast<std::size_t>(e)] != 0.0) {
        ++holding;
        stopLayer = e;
      }
    EXPECT_EQ(holding, 1) << "straight electrons all stop at one depth";
    double energy = 0.0;
    for (double v : rn->g4EdepDens) energy += v;
    EXPECT_GT(energy, 0.0);
  }
  // ESTAR's CSDA range of 1 MeV electrons in Kapton, about 0.47 g/cm2
  // (3.3 mm): layer 16 (3.2 to 3.4 mm).
  if (!kScattering) {
    EXPECT_EQ(stopLayer, 16);
  }
  // The latest step's charge, at the factor 2 of the first five steps.
  EXPECT_NEAR(Charge(rn->g4DuravaSums, x), 2.0 * qLast, 1e-9 * kScale * kFlux[1]);
  EXPECT_DOUBLE_EQ(rn->g4Control.DuravaDens(stopLayer), rn->g4DuravaDens[static_cast<std::size_t>(stopLayer)]);
  EXPECT_EQ(rn->g4Control.DuravaDens(-1), 0.0);
  EXPECT_EQ(rn->g4Control.DuravaDens(kLayers), 0.0);

  // The master macro is exhausted.
  rn->g4Control.NextRunPrep();
  EXPECT_TRUE(rn->g4Control.runCommands.empty());
  if (kMyRank == 0) {
    EXPECT_NE(log.str().find("ERROR processing next run info\n"), std::string::npos);
  }

  rn->g4Control.G4FinalCall();
  WMPI_Barrier(WMPI_COMM_WORLD);
  std::ifstream sums("duravaSum.dat");
  std::vector<double> written;
  for (double v; sums >> v;) written.push_back(v);
  ASSERT_EQ(written.size(), static_cast<std::size_t>(kLayers));
  EXPECT_NEAR(Charge(written, x), 2.0 * qLast, 1e-5 * kScale * kFlux[1]);
  // The per-body scorers' merge is written by the control rank.
  EXPECT_TRUE(fs::exists("scoringVolume_Results.dat"));
  rn->g4Control.DeleteRunManager();
  EXPECT_EQ(rn->g4Control.runManager, nullptr);
}

}  // namespace
