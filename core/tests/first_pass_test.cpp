// The first pass over "durava.call", the particle-in-cell model precedence and
// the RF schedule check.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <sys/stat.h>

#include "core/RunDefaults.h"
#include "core/tests/CoreTestSupport.h"
#include "fem/FemAll.h"
#include "plasma/FluidNew.h"
#include "root/ReadNew.h"

namespace {

using coretest::CapturedLog;
using coretest::ScratchDir;

// Writes the given texts under the file names ReadFirst looks for, runs that pass and hands back
// the object it filled. An empty string writes no file at all, so FirstPass("") stands for a
// missing case file, not an empty one. The scratch folder lives only until the return, so callers
// can check what the object holds but cannot run a later pass on the same files.
std::unique_ptr<ReadNew> FirstPass(const std::string& call, const std::string& environments = "") {
  ScratchDir dir;
  if (!call.empty()) dir.Write("durava.call", call);
  if (!environments.empty()) dir.Write("environmentsP.dat", environments);
  auto rn = std::make_unique<ReadNew>();
  rn->ReadFirst();
  return rn;
}

// Returns the 10000th output, because the C++ standard fixes that value for a default-constructed
// std::mt19937_64: 9981545732273789042. Comparing it tells whether an engine still has its default
// seed and has not been drawn from, on any standard library. The engine is taken by reference and
// is left 10000 draws further on.
std::uint64_t Draw10000(std::mt19937_64& engine) {
  std::uint64_t x = 0;
  for (int i = 0; i < 10000; ++i) x = engine();
  return x;
}

TEST(FirstPass, DefaultsOfARun) {
  CapturedLog log;
  auto rn = FirstPass("Intervals 1 10\n");
  EXPECT_EQ(rn->uniformSymmetric.a(), -1.0);
  EXPECT_EQ(rn->uniformSymmetric.b(), 1.0);
  EXPECT_EQ(rn->uniformCentral.a(), 0.2);
  EXPECT_EQ(rn->uniformCentral.b(), 0.8);
  EXPECT_TRUE(rn->jacobiPreconditioner);
  // Exact comparison of doubles is right here: the value is assigned from a constant, not
  // computed, so no rounding comes between.
  EXPECT_EQ(rn->tolerance, 1e-15);
  EXPECT_EQ(rn->maxIter, 250);
  EXPECT_EQ(rn->polynomialOrder, 2);
  EXPECT_EQ(rn->surfPolynomialOrder, 2);
  EXPECT_EQ(rn->environmentCount, 1);
  EXPECT_EQ(rn->emWaveFrequency, 1e9);
  EXPECT_FALSE(rn->callFileError);
  EXPECT_FALSE(rn->deterministicRun);
  EXPECT_FALSE(rn->femAll.avOption) << "no full-wave solver";
}

// Every member of the run-defaults table, as a list of numbers.
std::vector<double> Numbers(bool v) { return {v ? 1.0 : 0.0}; }
// The Numbers overloads bring every kind of member to one type, so that a single EXPECT_EQ can
// compare any row. The argument must match an overload closely: a 64-bit integer member, for
// example, converts equally well to bool, double and int32, so the call is ambiguous and does not
// compile until it gets an overload.
std::vector<double> Numbers(double v) { return {v}; }
// A double holds every 32-bit integer exactly, so two different counts can never compare equal
// after the conversion.
std::vector<double> Numbers(std::int32_t v) { return {static_cast<double>(v)}; }
template <std::size_t N>
std::vector<double> Numbers(const std::array<double, N>& v) {
  // Iterators do not convert to double, so the braces select the range constructor and give N
  // numbers, not a list of two.
  return {v.begin(), v.end()};
}
std::vector<double> Numbers(const std::uniform_real_distribution<double>& d) { return {d.a(), d.b()}; }

// One default to check. `held` reads the member from whichever object it is given, so the same row
// serves an untouched object and one that has been through the passes; `table` is fixed when the
// row is built.
struct DefaultRow {
  const char* member;
  std::function<std::vector<double>(const ReadNew&)> held;
  std::vector<double> table;
};

// The one name `m` is used as the failure label, as a member of ReadNew and as a member of
// kRunDefaults, so a row stops compiling when the two sides no longer share the name. A new
// default is compared only after a row is added for it.
#define TD_DEFAULT(m) {#m, [](const ReadNew& r) { return Numbers(r.m); }, Numbers(kRunDefaults.m)}
// For members that are a distribution in the object but a pair of bounds in the table. The table
// side is written as {lower, upper}, the order in which Numbers returns a() and b().
#define TD_DEFAULT_BOUNDS(m) \
  {#m, [](const ReadNew& r) { return Numbers(r.m); }, {kRunDefaults.m[0], kRunDefaults.m[1]}}
// Members of the root object's records; the Krylov settings of the FemMatrix
// base follow, which only the first pass gives their values.
const std::vector<DefaultRow>& RecordDefaults() {
  // Built once, on the first call, and kept to the end of the program, so the reference returned,
  // and the address the test below takes of it, stay valid.
  static const std::vector<DefaultRow> rows = {
      TD_DEFAULT_BOUNDS(uniformUnit), TD_DEFAULT_BOUNDS(uniformSymmetric), TD_DEFAULT_BOUNDS(uniformCentral),
      TD_DEFAULT(boundaryTriNodes), TD_DEFAULT(boundaryQuadNodes), TD_DEFAULT(tetNodes), TD_DEFAULT(wedgeNodes),
      TD_DEFAULT(hexNodes), TD_DEFAULT(picMaxIterations), TD_DEFAULT(environmentCount), TD_DEFAULT(picFixedDt),
      TD_DEFAULT(picFixedDtValue), TD_DEFAULT(slpicFixedVel), TD_DEFAULT(slpicFixedVelValue),
      TD_DEFAULT(normalVelocityBoundaries), TD_DEFAULT(transportCoupled), TD_DEFAULT(surfDuravaBoundaries),
      TD_DEFAULT(fluidSource), TD_DEFAULT(fluidConductivity), TD_DEFAULT(picSource), TD_DEFAULT(picConductivity),
      TD_DEFAULT(particlePIC), TD_DEFAULT(picNonlinear), TD_DEFAULT(picBarometric),
      TD_DEFAULT(picEmissionSurfaces), TD_DEFAULT(picDensitySurfaces), TD_DEFAULT(lossSurfacesOn),
      TD_DEFAULT(picFlux), TD_DEFAULT(electronFluxBoundaries), TD_DEFAULT(dcBias), TD_DEFAULT(nonlinearWeights),
      TD_DEFAULT(reductionScale), TD_DEFAULT(currentDt), TD_DEFAULT(nonlinearIterations),
      TD_DEFAULT(nonlinearTolerance), TD_DEFAULT(fluidModeratedDt), TD_DEFAULT(fluidFileWriteIterations),
      TD_DEFAULT(fieldImportOn), TD_DEFAULT(emWaveSource), TD_DEFAULT(emWaveAmplitude),
      TD_DEFAULT(emWaveFrequency), TD_DEFAULT(emWaveComponent), TD_DEFAULT(emWaveDirection),
      TD_DEFAULT(emWaveBoundary), TD_DEFAULT(callFileError), TD_DEFAULT(importFluidRates),
      TD_DEFAULT(ratePreprocess), TD_DEFAULT(ratePreprocessCount), TD_DEFAULT(independentSurfDuravaBoundaries),
      TD_DEFAULT(picInjectionNumber), TD_DEFAULT(picRecombination), TD_DEFAULT(picIsotropy),
      TD_DEFAULT(picParticleScatter), TD_DEFAULT(picDriftVelocity), TD_DEFAULT(eedfPlot),
      TD_DEFAULT(standardInitialPotentials), TD_DEFAULT(nodeBasedSource), TD_DEFAULT(nodeBasedConstant),
      TD_DEFAULT(nodeBasedFromFile), TD_DEFAULT(fluidComponentCount), TD_DEFAULT(picRenormalize),
  };
  return rows;
}
const std::vector<DefaultRow>& KrylovDefaults() {
  static const std::vector<DefaultRow> rows = {
      TD_DEFAULT(surfSolverFlagA), TD_DEFAULT(jacobiPreconditioner), TD_DEFAULT(surfSolverFlagB),
      TD_DEFAULT(tolerance),       TD_DEFAULT(maxIter),              TD_DEFAULT(polynomialOrder),
      TD_DEFAULT(surfPolynomialOrder),
  };
  return rows;
}
#undef TD_DEFAULT
#undef TD_DEFAULT_BOUNDS

// A case that names only its intervals: after the first pass and the keyword
// pass every run default holds the table's value, and a root object holds the
// record members' values before any pass.
TEST(FirstPass, ACaseWithNoOptionalKeywordHasTheRunDefaultsTable) {
  // FirstPass is not used here: the object must be given other values before ReadFirst runs, and
  // ReadCall has to follow while the scratch folder still exists.
  CapturedLog log;
  ScratchDir dir;
  dir.Write("durava.call", "Intervals 1 10\n");
  auto fresh = std::make_unique<ReadNew>();
  for (const DefaultRow& row : RecordDefaults()) EXPECT_EQ(row.held(*fresh), row.table) << row.member;

  auto rn = std::make_unique<ReadNew>();
  // A root object that held other values gets the table's again.
  rn->tolerance = 1.0;
  rn->picMaxIterations = 3;
  rn->nonlinearWeights = {0.0, 0.0, 1.0};
  // A distribution's bounds can be changed only through a new param_type. The range 0 to 1 differs
  // from the default 0.2 to 0.8, so a pass that left this member alone would fail its row.
  rn->uniformCentral.param(std::uniform_real_distribution<double>::param_type(0.0, 1.0));
  rn->ReadFirst();
  // The rows are compared after both passes, so a default that the keyword pass changed without
  // being asked to would fail as well.
  rn->ReadCall();
  for (const auto* rows : {&RecordDefaults(), &KrylovDefaults()})
    for (const DefaultRow& row : *rows) EXPECT_EQ(row.held(*rn), row.table) << row.member;
}

// The comment rule is the keyword reader's: '#' among the first three
// characters. A '#' further right is text, so the switch applies.
TEST(FirstPass, DeterministicSwitchAndComments) {
  // Two spaces before '#' make it the third character, so that line is a comment and the switch
  // stays off. Three spaces make it the fourth, so the line is read and the run is deterministic.
  struct {
    const char* line;
    bool deterministic;
  } cases[] = {
      {"Deterministic = True\n", true},
      {"Deterministic = True # repeatable\n", true},
      {"# Deterministic = True\n", false},
      {"  #Deterministic = True\n", false},
      {"   #Deterministic = True\n", true},
      {"Deterministic = False\n", false},
  };
  for (const auto& c : cases) {
    // A new log for each case: the checks also require a message to be absent, and text left by an
    // earlier case would break them.
    CapturedLog log;
    auto rn = FirstPass(c.line);
    EXPECT_EQ(rn->deterministicRun, c.deterministic) << c.line;
    EXPECT_EQ(log.Has("Deterministic Simulation"), c.deterministic) << c.line;
    if (c.deterministic) {
      EXPECT_EQ(Draw10000(rn->randomEngine), 9981545732273789042ULL) << c.line;
    }
  }
}

TEST(FirstPass, WithoutTheSwitchTheEngineIsReseeded) {
  CapturedLog log;
  auto rn = FirstPass("Intervals 1 10\n");
  // Nothing is assumed about the new seed, so the test can ask only that the value differs from
  // the one the default seed gives.
  EXPECT_NE(Draw10000(rn->randomEngine), 9981545732273789042ULL);
}

TEST(FirstPass, MissingCaseFileIsAnInputError) {
  CapturedLog log;
  auto rn = FirstPass("");
  EXPECT_TRUE(rn->callFileError);
  EXPECT_TRUE(log.Has("Error opening durava.call"));
  EXPECT_FALSE(rn->femSweepMode);
  EXPECT_FALSE(rn->deterministicRun);
}

TEST(FirstPass, FullWaveFieldsAndSweepSwitches) {
  // The rows show how the words on a FullWave line interact. True alone also sets avOption;
  // NoAVSolve clears avOption but leaves fullWave on; FieldsOff = True wins over FullWave = True
  // and leaves both off. fluidGlobal is true unless a line turns it off.
  struct {
    const char* call;
    bool fullWave, avOption, edge, fieldsOff, sweeps, fluidGlobal;
  } cases[] = {
      {"FullWave = True\n", true, true, false, false, false, true},
      {"FullWave = False\n", false, false, false, false, false, true},
      {"FullWave = True NoAVSolve Edge\n", true, false, true, false, false, true},
      {"FullWave = True FieldsOff = True\n", false, false, false, true, false, true},
      {"FemSweepMode = True\nFluidGlobal = False\n", false, false, false, false, true, false},
  };
  for (const auto& c : cases) {
    CapturedLog log;
    auto rn = FirstPass(c.call);
    EXPECT_EQ(rn->fullWave, c.fullWave) << c.call;
    EXPECT_EQ(rn->femAll.avOption, c.avOption) << c.call;
    EXPECT_EQ(rn->femAll.edgeElements, c.edge) << c.call;
    EXPECT_EQ(rn->fieldsOff, c.fieldsOff) << c.call;
    EXPECT_EQ(rn->femSweepMode, c.sweeps) << c.call;
    EXPECT_EQ(rn->fluidNew.fluidGlobal, c.fluidGlobal) << c.call;
    EXPECT_EQ(log.Has("FEM Fields Calculation is OFF"), c.fieldsOff) << c.call;
    EXPECT_EQ(log.Has("FullWave Edge recorded: the full-wave solve uses nodal elements"), c.edge) << c.call;
  }
}

TEST(FirstPass, FluidComponentCount) {
  {
    CapturedLog log;
    auto rn = FirstPass("FluidComps = 3\n");
    EXPECT_EQ(rn->fluidComponentCount, 3);
    EXPECT_TRUE(log.Has("3 Fluid Components"));
  }
  {
    CapturedLog log;
    auto rn = FirstPass("FluidComps = many\n");
    // A word that is no integer and a negative number end alike: the count is 0 and the case is
    // marked as an error, so no part of the bad value is kept.
    EXPECT_EQ(rn->fluidComponentCount, 0);
    EXPECT_TRUE(rn->callFileError);
    EXPECT_TRUE(log.Has("FluidComps (durava.call line 1): the word \"many\" is not an integer")) << log.str();
  }
  {
    CapturedLog log;
    auto rn = FirstPass("FluidComps = -2\n");
    EXPECT_EQ(rn->fluidComponentCount, 0);
    EXPECT_TRUE(rn->callFileError);
    EXPECT_TRUE(log.Has("FluidComps"));
  }
}

TEST(FirstPass, EnvironmentCountSizesThePerEnvironmentLists) {
  CapturedLog log;
  auto rn = FirstPass("Intervals 1 10\n", "header line\nEnvironments 3\nmore\n");
  EXPECT_EQ(rn->environmentCount, 3);
  EXPECT_EQ(rn->lossSurfaces.size(), 3u);
  EXPECT_EQ(rn->openSurfaceFractions.size(), 3u);

  auto negative = FirstPass("Intervals 1 10\n", "header line\nEnvironments -1\n");
  // A refused count falls back to 1, the value a run without an environments file also has, and
  // not to 0.
  EXPECT_EQ(negative->environmentCount, 1);
  EXPECT_TRUE(negative->callFileError);
  EXPECT_TRUE(log.Has("environmentsP.dat"));
}

// Counts that size tables are bounded before anything is sized, and the two
// files are read only when they are regular files.
TEST(FirstPass, BadCountsAndFilesAreInputErrorsNamingTheFile) {
  namespace fs = std::filesystem;
  struct {
    const char* name;
    // A function instead of a text, since some cases need a directory or a FIFO under the file's
    // name. It uses relative paths, so it must run after the ScratchDir of the loop is made.
    std::function<void()> prepare;  // in the case folder
    const char* message;
    int fluidComponents, environments;
  } cases[] = {
      {"huge component count", [] { std::ofstream("durava.call") << "Intervals 1\nFluidComps = 1000000000\n"; },
       "Incorrect Format: FluidComps (durava.call line 2): count 1000000000 is not from 0 to 256", 0, 1},
      {"component count beyond an int", [] { std::ofstream("durava.call") << "FluidComps = 99999999999\n"; },
       "count 99999999999 is not from 0 to 256", 0, 1},
      {"huge environment count",
       [] {
         // 256 is the largest count accepted. It stays in force although the environments file is
         // then refused, which shows that an error in one file does not undo what was read from
         // the other.
         std::ofstream("durava.call") << "FluidComps = 256\n";
         std::ofstream("environmentsP.dat") << "head\nCount 1000000000\n";
       },
       "Error in environmentsP.dat, line 2: environment count 1000000000 is not from 0 to 256", 256, 1},
      {"case file is a directory", [] { fs::create_directory("durava.call"); },
       "Error opening durava.call: it is a directory, not a file", 0, 1},
      {"environment file is a FIFO",
       [] {
         std::ofstream("durava.call") << "Intervals 1\n";
         // ASSERT_EQ returns from the enclosing function, which must therefore return void. Here
         // that is the lambda, so a failed mkfifo is recorded but the test body goes on.
         ASSERT_EQ(::mkfifo("environmentsP.dat", 0600), 0);
       },
       "Error opening environmentsP.dat: it is not a regular file", 0, 1},
      {"environment count with text",
       [] {
         std::ofstream("durava.call") << "Intervals 1\n";
         std::ofstream("environmentsP.dat") << "head\nCount 3x\n";
       },
       "Error in environmentsP.dat, line 2: the word \"3x\" is not an integer", 0, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CapturedLog log;
    ScratchDir dir;
    c.prepare();
    auto rn = std::make_unique<ReadNew>();
    rn->ReadFirst();  // returns: a FIFO must not block it
    EXPECT_TRUE(rn->callFileError);
    EXPECT_TRUE(log.Has(c.message)) << log.str();
    // The console's first block, as for the keyword reader's errors.
    EXPECT_NE(rn->firstCaseError.find(c.message), std::string::npos) << rn->firstCaseError;
    EXPECT_EQ(rn->fluidComponentCount, c.fluidComponents);
    EXPECT_EQ(rn->environmentCount, c.environments);
    // Either no table or one of a single entry is accepted; what matters is that a refused count
    // never reached the sizing.
    EXPECT_LE(rn->lossSurfaces.size(), 1u);
  }
}

TEST(PICLogic, PrecedenceOfTheModels) {
  // Five input switches, then the state expected after PICLogic. The rows are filled by position
  // and are nearly all bools, so a column added or moved in one place but not the other still
  // compiles and checks the wrong thing. A background field under ECSim turns the background model
  // on, so that row expects the same result as the one that sets the model directly.
  struct Case {
    const char* what;
    bool picEnabled, cclf, ecsim, background, ecsimBackground;
    // expected
    bool cclfAfter, ecsimAfter, ecsimBackgroundAfter, standard, smoothing, standardPotentials;
    bool refused;  // smoothing asked for beside the E-field background
  } cases[] = {
      {"model off", false, true, true, false, false, false, false, false, true, true, true, false},
      {"CCLF wins over ECSim", true, true, true, false, false, true, false, false, false, false, false, false},
      {"ECSim with a background field", true, false, true, true, false, false, true, true, false, false,
       false, true},
      {"ECSim alone keeps smoothing", true, false, true, false, false, false, true, false, false, true,
       false, false},
      {"ECSim with its background model", true, false, true, false, true, false, true, true, false,
       false, false, true},
      {"standard model", true, false, false, false, false, false, false, false, true, true, true, false},
  };
  for (const Case& c : cases) {
    // PICLogic overwrites some of the switches it reads, such as cclfModel and ecsimModel, so each
    // case needs a new object.
    ReadNew rn;
    rn.picEnabled = c.picEnabled;
    rn.cclfModel = c.cclf;
    rn.ecsimModel = c.ecsim;
    rn.backgroundField = c.background;
    rn.ecsimBackgroundModel = c.ecsimBackground;
    // These three start as true so that clearing them can be seen. The sheath model survives only
    // with the particle model enabled, the full-wave flag only without it, and moverFieldSet, the
    // smoothing request, depends on which model wins.
    rn.femAll.moverFieldSet = true;
    rn.picSheathModel = true;
    rn.fullWave = true;
    rn.PICLogic();
    EXPECT_EQ(rn.cclfModel, c.cclfAfter) << c.what;
    EXPECT_EQ(rn.ecsimModel, c.ecsimAfter) << c.what;
    EXPECT_EQ(rn.ecsimBackgroundModel, c.ecsimBackgroundAfter) << c.what;
    EXPECT_EQ(rn.standardPicModel, c.standard) << c.what;
    EXPECT_EQ(rn.femAll.moverFieldSet, c.smoothing) << c.what;
    EXPECT_EQ(rn.standardInitialPotentials, c.standardPotentials) << c.what;
    EXPECT_EQ(rn.picSheathModel, c.picEnabled) << c.what;
    EXPECT_EQ(rn.fullWave, !c.picEnabled) << c.what;
    EXPECT_EQ(rn.callFileError, c.refused) << c.what;
  }
}

TEST(PICLogic, SmoothingBesideTheFieldBackgroundStopsTheCaseNamingItsLine) {
  ReadNew rn;
  rn.picEnabled = rn.ecsimModel = rn.backgroundField = true;
  rn.femAll.moverFieldSet = true;
  rn.ecsimSmoothingLine = {7, "PIC_Plasma Model = ECSim Smoothing 1 2"};
  std::ostringstream log;
  std::ostream* saved = kGCout;
  kGCout = &log;
  rn.PICLogic();
  // kGCout is a global pointer and `log` is local to this test, so the pointer must be put back
  // before the test ends; otherwise later output would go through a dangling pointer.
  kGCout = saved;
  EXPECT_TRUE(rn.callFileError);
  EXPECT_NE(log.str().find("durava.call line 7: ECSim smoothing cannot run with the E-field background: "
                           "PIC_Plasma Model = ECSim Smoothing 1 2"),
            std::string::npos)
      << log.str();
}

TEST(PICLogic, SourcesRaiseTheReductionScaleExceptUnderECSim) {
  // Either source alone is enough to raise the scale to 1.0.
  for (const bool fluid : {false, true}) {
    ReadNew rn;
    rn.picEnabled = true;
    (fluid ? rn.fluidSource : rn.picSource) = true;
    rn.PICLogic();
    EXPECT_EQ(rn.reductionScale, 1.0);
  }
  ReadNew kept;
  kept.picSource = true;
  // A scale that already has a value, here 0.25, is not replaced by 1.0.
  kept.reductionScale = 0.25;
  kept.PICLogic();
  EXPECT_EQ(kept.reductionScale, 0.25);
  ReadNew ecsim;
  ecsim.picEnabled = ecsim.ecsimModel = ecsim.picSource = true;
  ecsim.PICLogic();
  EXPECT_EQ(ecsim.reductionScale, 0.0);
}

TEST(RFChecks, OneIntervalWhoseCyclesFitTheFluidStep) {
  CapturedLog log;
  ReadNew rn;
  rn.intervalSteps = {100};
  rn.intervalDt = {1e-9};
  rn.intervalWriteEvery = {10};
  rn.fluidMaxIterations = 10;
  // 100 steps of 1e-9, times 10 iterations, give 1e-6. A fluid step of 2e-6 passes and one of
  // exactly 1e-6 is refused, so the step must be strictly longer. The second check compares equal
  // doubles, so multiplying the factors in another order could round differently and tip the
  // result.
  const double cycles = 100 * 1e-9 * 10;
  rn.fluidIntervalDt = {cycles * 2};
  EXPECT_EQ(rn.RFChecks(), 1);
  rn.fluidIntervalDt = {cycles};
  EXPECT_EQ(rn.RFChecks(), 0);
  EXPECT_TRUE(log.Has("FluidStep is less than the RF cycle time times the Fluid_Max_Iterations."));
  // With no fluid step at all the check answers 0 as well, so the list may be empty when RFChecks
  // is called.
  rn.fluidIntervalDt.clear();
  EXPECT_EQ(rn.RFChecks(), 0);

  // A step of 1.0 is far above the cycle time, so the refusals from here on come from the number
  // of entries in the interval lists and not from the step. One log collects all the messages, so
  // each check looks for wording of its own.
  rn.fluidIntervalDt = {1.0};
  rn.intervalDt = {1e-9, 2e-9};
  EXPECT_EQ(rn.RFChecks(), 0);
  EXPECT_TRUE(log.Has("2 entries processed for Sizes.\nFluid RF Modeling should have one entry for Sizes."));
  rn.intervalSteps = {};
  EXPECT_EQ(rn.RFChecks(), 0);
  EXPECT_TRUE(log.Has("0 entries processed for Intervals."));
  // Steps and sizes are back to one entry each, which leaves the empty output list as the sole
  // reason for the refusal.
  rn.intervalSteps = {100};
  rn.intervalDt = {1e-9};
  rn.intervalWriteEvery = {};
  EXPECT_EQ(rn.RFChecks(), 0);
  EXPECT_TRUE(log.Has("one entry for Output."));
}

}  // namespace
