// The stand-in kinetics library against closed forms computed here.
#include <Zyketics.h>
#include <gtest/gtest.h>

#include "platform/zyketics/tests/ZykMessages.h"

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

struct Files {
  fs::path dir;
  std::string gas, surf, therm, tran, diag;
  explicit Files(const std::string& gasText, const std::string& surfText, const std::string& tag)
      : dir(fs::temp_directory_path() / ("zyk_standin_" + tag)) {
    fs::remove_all(dir);
    fs::create_directories(dir);
    gas = Write("chem.inp", gasText);
    surf = Write("surf.inp", surfText);
    therm = Write("therm.dat", "");
    tran = Write("tran.dat", "");
    diag = (dir / "diagnostics_0_0.out").string();
  }
  std::string Write(const std::string& name, const std::string& text) const {
    std::ofstream(dir / name) << text;
    return (dir / name).string();
  }
};

int PreProcess(const Files& f) {
  auto b = [](const std::string& s) {
    std::vector<char> v(s.begin(), s.end());
    v.push_back('\0');
    return v;
  };
  auto gas = b(f.gas), surf = b(f.surf), therm = b(f.therm), tran = b(f.tran);
  auto out1 = b((f.dir / "chem_0_0.asc").string()), out2 = b((f.dir / "surf_0_0.asc").string());
  auto out3 = b((f.dir / "tran_0_0.asc").string()), diag = b(f.diag);
  int chemistry = 1, option = 0, set = 0;
  ZykPreProcess(&chemistry, &option, gas.data(), surf.data(), therm.data(), tran.data(), out1.data(), out2.data(),
                out3.data(), diag.data(), &set);
  return set;
}

std::vector<std::string> Messages() { return tarrow::zyketics_test::ZykMessages(); }

void Reset() {
  ZykFinish();
  ZykEraseErrorMessages();
}

struct Batch {
  double dt = 1e-3, T = 500, P = 10, x = 0.5;
};

void RunBatch(int set, const Batch& in, std::vector<double> fractions = {}) {
  double dt = in.dt, T = in.T, P = in.P, V = 1, zero = 0, A = 1;
  if (fractions.empty()) fractions = {in.x};
  double sites[4] = {0.25, 0.25, 0.25, 0.25}, bulk[4] = {1, 1, 1, 1};
  ZykAll0D_SetupBatchInputs(&set, &dt, &T, &P, &V, &zero, &A, fractions.data(), sites, bulk);
}

const char* kGas = "! silane\nSPECIES SiH4 32.117\n\nSPECIES Ar 39.948\n";

// Γ = x·P/√(2π m k T), cgs, m the molecule's mass in grams.
double Flux(double x, double P, double molar, double T) {
  const double m = molar / 6.02214076e23;
  return x * P / std::sqrt(2 * M_PI * m * 1.380649e-16 * T);
}

TEST(ZyketicsStandin, DepositThicknessIsTheStickingFluxTimesTheStep) {
  struct Row {
    double activation;  // J/mol
  } rows[] = {{0.0}, {20000.0}};
  for (const Row& row : rows) {
    Reset();
    const Files f(kGas, "MATERIAL wafer\nSITE open\nBULK Si 2.33 28.0855\nDEPOSIT SiH4 Si 0.1 " +
                            std::to_string(row.activation) + "\n", "deposit");
    const int set = PreProcess(f);
    int unit = 1, material = 1;
    ZykSetUnitSystem(&unit);
    double Ts = 400;
    ZykAll0D_SetSurfaceTemperature(&material, &Ts);
    const Batch in;
    RunBatch(set, in, {0.5, 0.5});
    int s = set;
    ZykAll0D_Calculate(&s);
    double d = 0;
    ZykAll0D_GetDepositionThickness(&d);
    const double growth = 0.1 * std::exp(-row.activation / (8.314462618 * Ts)) * Flux(0.5, 10, 32.117, 500) *
                          28.0855 / (2.33 * 6.02214076e23);
    EXPECT_NEAR(d, growth * 1e-3, 1e-12 * growth * 1e-3) << row.activation;
    EXPECT_GT(d, 0);
    EXPECT_TRUE(Messages().empty()) << Messages().front();
  }
}

TEST(ZyketicsStandin, EtchRemovesOnlyAboveItsThreshold) {
  struct Row {
    double ionEnergy, threshold, yield;
  } rows[] = {{10, 20, 0.0}, {20, 20, 0.0}, {80, 20, 0.5}, {45, 5, 1 - std::sqrt(5.0 / 45)}};
  for (const Row& row : rows) {
    Reset();
    const Files f(kGas, "MATERIAL\nBULK SiO2 2.2 60.08\nETCH Ar SiO2 0.3 0 " + std::to_string(row.threshold) + "\n",
                  "etch");
    int set = PreProcess(f);
    int material = 1;
    double energy = row.ionEnergy;
    ZykAll0D_SetIonEnergy(&material, &energy);
    RunBatch(set, {}, {0.2, 0.8});
    ZykAll0D_Calculate(&set);
    double d = 1;
    ZykAll0D_GetDepositionThickness(&d);
    const double growth = 0.3 * Flux(0.8, 10, 39.948, 500) * 60.08 / (2.2 * 6.02214076e23);
    EXPECT_NEAR(d, -growth * row.yield * 1e-3, 1e-12 * growth * 1e-3) << row.ionEnergy;
    EXPECT_LE(d, 0.0);
  }
}

TEST(ZyketicsStandin, SizesSetsAndDiagnostics) {
  Reset();
  const std::string surf =
      "MATERIAL a\nSITE s1\nSITE s2\nBULK Si 2.33 28.0855\nDEPOSIT SiH4 Si 0.1 0\n"
      "MATERIAL b\nSITE t\nBULK W 19.3 183.84\nBULK Ta 16.7 180.95\nDEPOSIT Ar W 0.1 0\nETCH Ar Ta 1 0 0\n";
  const Files f(kGas, surf, "sizes1"), g(kGas, surf, "sizes2");
  int first = PreProcess(f);
  int second = PreProcess(g);
  EXPECT_EQ(first, 1);
  EXPECT_EQ(second, 2);
  int size[8];
  ZykGetChemistrySizes(&first, &size[0], &size[1], &size[2], &size[3], &size[4], &size[5], &size[6], &size[7]);
  EXPECT_EQ(size[1], 2);  // gas species
  EXPECT_EQ(size[2], 3);  // site species
  EXPECT_EQ(size[3], 2);  // materials
  EXPECT_EQ(size[4], 3);  // bulk species
  EXPECT_EQ(size[6], 3);  // reactions
  const int expect[2][3] = {{2, 1, 1}, {1, 2, 2}};
  for (int m = 0; m < 2; ++m) {
    int mat[4] = {-1, -1, -1, -1};
    ZykGetMaterialSizes(&first, &m, &mat[0], &mat[1], &mat[2], &mat[3]);
    EXPECT_EQ(mat[0], expect[m][0]);
    EXPECT_EQ(mat[1], expect[m][1]);
    EXPECT_EQ(mat[2], expect[m][2]);
  }
  // The last named set is the one the set-less calls read: set 2 gets no
  // gas, so its thickness is 0 while set 1's is not.
  RunBatch(first, {}, {1.0, 1.0});
  ZykAll0D_Calculate(&first);
  RunBatch(second, {}, {0.0, 0.0});
  ZykAll0D_Calculate(&second);
  double d[3] = {1, 1, 1};
  ZykAll0D_GetDepositionThickness(d);
  EXPECT_EQ(d[0], 0.0);
  ZykAll0D_Calculate(&first);  // names set 1 again
  int etching = 2;
  double ions = 50;
  ZykAll0D_SetIonEnergy(&etching, &ions);
  // The plasma temperatures are only shown, on the calculation's line.
  double Te = 11604.525, Ti = 5000, unused = 0;
  ZykAll0D_SetupPlasma(&first, &Te, &Ti, &unused, &ions, &unused, &unused, &unused);
  ZykAll0D_Calculate(&first);
  ZykAll0D_GetDepositionThickness(d);
  EXPECT_GT(d[0], 0.0);
  EXPECT_GT(d[1], 0.0);
  EXPECT_LT(d[2], 0.0);  // etch without a threshold: full yield
  // Site fractions come back as they went in.
  double sites[3] = {0, 0, 0};
  ZykAll0D_GetSurfaceSolution(sites);
  EXPECT_EQ(sites[0], 0.25);
  EXPECT_EQ(sites[2], 0.25);
  // One line per calculation in the set's own diagnostics file.
  auto lines = [](const std::string& path) {
    std::ifstream in(path);
    std::vector<std::string> all;
    for (std::string l; std::getline(in, l);) all.push_back(l);
    return all;
  };
  const auto one = lines(f.diag), two = lines(g.diag);
  ASSERT_EQ(one.size(), 3u);
  ASSERT_EQ(two.size(), 1u);
  EXPECT_EQ(one[0].rfind("set 1 dt 1.000000000e-03 T 5.000000000e+02 P 1.000000000e+01", 0), 0u) << one[0];
  EXPECT_EQ(two[0].rfind("set 2 ", 0), 0u) << two[0];
  const std::string plasma = " Te 1.160452500e+04 Ti 5.000000000e+03";
  EXPECT_EQ(one[2].substr(one[2].size() - plasma.size()), plasma) << one[2];
  EXPECT_TRUE(Messages().empty());
}

TEST(ZyketicsStandin, EveryErrorIsOneMessage) {
  const std::string surf = "MATERIAL\nBULK Si 2.33 28.0855\nDEPOSIT SiH4 Si 0.1 0\n";
  struct Row {
    const char* what;
    std::string gas, surf;
    std::function<void(int)> act;  // after the preprocess, with its set
    std::string expect;
  } rows[] = {
      {"gas line malformed", "SPECIES SiH4\n", surf, [](int) {}, "chem.inp:1: SPECIES needs a name and a molar mass"},
      {"gas molar mass not a number", "\nSPECIES SiH4 abc\n", surf, [](int) {},
       "chem.inp:2: molar mass abc is not a positive number"},
      {"surface line before a material", kGas, "BULK Si 2.33 28\n", [](int) {},
       "surf.inp:1: BULK before the first MATERIAL"},
      {"unknown gas in a reaction", kGas, "MATERIAL\nBULK Si 2.33 28\nDEPOSIT N2 Si 1 0\n", [](int) {},
       "surf.inp:3: gas species N2 is not in the gas-phase file"},
      {"unknown keyword", kGas, "MATERIAL\nGROW Si\n", [](int) {}, "surf.inp:2: unknown keyword GROW"},
      {"unit system", kGas, surf, [](int) { int u = 2; ZykSetUnitSystem(&u); },
       "unit system 2 is not supported"},
      {"no current set", kGas, surf, [](int) { ZykFinish(); double d; ZykAll0D_GetDepositionThickness(&d); },
       "ZykAll0D_GetDepositionThickness: no current chemistry set"},
      {"set never made", kGas, surf, [](int) { int s = 7; ZykAll0D_Calculate(&s); },
       "ZykAll0D_Calculate: no current chemistry set 7"},
      {"material above range", kGas, surf, [](int) { int m = 2; double v = 1; ZykAll0D_SetBiasPower(&m, &v); },
       "material 2 out of range 1..1"},
      {"material zero", kGas, surf, [](int) { int m = 0; ZykAll0D_SetPlasmaEtching(&m); },
       "material 0 out of range 1..1"},
      {"calculate first", kGas, surf, [](int s) { ZykAll0D_Calculate(&s); }, "calculated before its batch inputs"},
      {"negative temperature", kGas, surf, [](int s) { RunBatch(s, {1e-3, -1, 10, 1}); ZykAll0D_Calculate(&s); },
       "temperature -1.000000000e+00 is negative or not finite"},
      {"pressure not finite", kGas, surf, [](int s) { RunBatch(s, {1e-3, 300, NAN, 1}); ZykAll0D_Calculate(&s); },
       "pressure nan is negative or not finite"},
      {"negative step", kGas, surf, [](int s) { RunBatch(s, {-1e-3, 300, 10, 1}); },
       "time step -1.000000000e-03 is negative or not finite"},
  };
  for (const Row& row : rows) {
    Reset();
    const Files f(row.gas, row.surf, "errors");
    row.act(PreProcess(f));
    const auto all = Messages();
    ASSERT_EQ(all.size(), 1u) << row.what << (all.empty() ? "" : ": " + all.front());
    EXPECT_NE(all[0].find(row.expect), std::string::npos) << row.what << ": " << all[0];
  }
}

TEST(ZyketicsStandin, MissingInputFilesAreNamedAndTheListEnds) {
  Reset();
  Files f(kGas, "MATERIAL\n", "missing");
  fs::remove(f.therm);
  f.tran = (f.dir / "absent.dat").string();
  const int set = PreProcess(f);
  EXPECT_EQ(set, 1);  // assigned all the same
  const auto all = Messages();
  ASSERT_EQ(all.size(), 2u);
  EXPECT_EQ(all[0], "cannot open input file " + f.therm);
  EXPECT_EQ(all[1], "cannot open input file " + f.tran);
  int past = 2, negative = -1;
  EXPECT_EQ(ZykGetErrorMessages(&past), nullptr);
  EXPECT_EQ(ZykGetErrorMessages(&negative), nullptr);
  ZykEraseErrorMessages();
  int zero = 0;
  EXPECT_EQ(ZykGetErrorMessages(&zero), nullptr);
  // Messages outlive the closing of the library: the caller lists them after.
  int u = 3;
  ZykSetUnitSystem(&u);
  ZykFinish();
  EXPECT_EQ(Messages().size(), 1u);
}

}  // namespace
