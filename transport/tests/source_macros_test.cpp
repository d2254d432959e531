// The source macros: the files written for each case of tests/data/macros
// against the expected ones there, the record they leave behind, the repairs
// of short files, and every input refused without a file written.
//
// TD_WRITE_GOLDEN=1 writes the produced files over the expected ones (to be
// read and checked by hand before they are committed).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "core/tests/CoreTestSupport.h"
#include "transport/Extract.h"
#include "transport/ExtractFiles.h"

namespace {

namespace fs = std::filesystem;
using coretest::CapturedLog;
using coretest::Slurp;

const fs::path kData = fs::path(TD_TRANSPORT_DATA_DIR) / "macros";

// A scratch working directory holding a copy of one case's inputs.
class CaseDir {
 public:
  explicit CaseDir(const std::string& name = "") {
    char dir[] = "/tmp/td_macros_XXXXXX";
    path_ = mkdtemp(dir);
    if (!name.empty())
      for (const auto& f : fs::directory_iterator(kData / name / "input")) fs::copy(f.path(), path_ / f.path().filename());
    old_ = fs::current_path();
    fs::current_path(path_);
  }
  ~CaseDir() {
    fs::current_path(old_);
    fs::remove_all(path_);
  }
  void Write(const std::string& file, const std::string& text) const { std::ofstream(path_ / file) << text; }
  std::set<std::string> Files() const {
    std::set<std::string> names;
    for (const auto& f : fs::directory_iterator(path_)) names.insert(f.path().filename().string());
    return names;
  }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_, old_;
};

ExtractInputs Settings() {
  ExtractInputs in;
  bool interp = false;
  std::vector<std::string> lines;
  if (tarrow::transport::ReadLines("linear_spectrum_interp.in", lines) == tarrow::FileOpen::kRead && !lines.empty())
    interp = lines[0] == "1";
  in.macros.spectrumInterp = interp;
  return in;
}

struct Golden {
  const char* name;
  std::vector<std::pair<int, int>> sources;  // sourceSection
  std::vector<int> steps;                    // spectrumSteps
  int runs;
  std::vector<std::vector<double>> flux;  // spectrumFlux
  std::uint64_t events;
};

TEST(SourceMacros, CasesWriteTheExpectedFiles) {
  const Golden cases[] = {
      {"one_section", {{0, 0}}, {2}, 2, {{1000, 2000}}, 2000},
      {"mono_then_spectral", {{0, 0}, {1, 1}}, {2, 2}, 2, {{5, 5}, {7, 8}}, 1800},
      {"two_multi_source", {{0, 0}, {1, 0}, {2, 1}, {3, 1}}, {1, 1}, 1, {{1}, {2}}, 100},
      {"point_cloud_between", {{0, 0}, {1, 1}, {2, 1}, {3, 1}, {4, 1}, {5, 2}}, {2, 2, 2}, 2,
       {{1, 1}, {3, 4}, {1, 2}}, 120},
      {"multiples_2_1_3", {{0, 0}}, {6}, 6, {{1, 1, 2, 3, 3, 3}}, 72},
      {"spectrum_steps_below_field", {{0, 0}}, {4}, 4, {{1, 0, 0, 0}}, 80},
      {"spectrum_steps_above_field", {{0, 0}}, {3}, 3, {{1, 2, 3}}, 150},
      {"neutrals", {{0, 0}}, {1}, 1, {{1e12 * 1.602176634e-19}}, 20},
      {"tstart", {{0, 0}}, {3}, 3, {{1, 2, 3}}, 60},
      {"interpolation", {{0, 0}, {1, 1}, {2, 1}}, {1, 1}, 1, {{1}, {1}}, 40},
  };
  const bool write = std::getenv("TD_WRITE_GOLDEN") != nullptr;
  for (const Golden& g : cases) {
    SCOPED_TRACE(g.name);
    CaseDir dir(g.name);
    const std::set<std::string> inputs = dir.Files();
    CapturedLog log;
    Extract e;
    ExtractInputs in = Settings();
    std::string scalesProblem;
    ASSERT_TRUE(tarrow::transport::ReadSectionScales("xyar9139.dat", e.sectionScales, scalesProblem)) << scalesProblem;
    ASSERT_TRUE(e.ExtractFunc1(in)) << e.status.message();
    EXPECT_EQ(e.status.message(), "");

    std::set<std::string> produced;
    for (const std::string& f : dir.Files())
      if (!inputs.count(f) || f == "geo_tarrow_int.in") produced.insert(f);
    const fs::path expected = kData / g.name / "expected";
    if (write) {
      fs::create_directories(expected);
      for (const std::string& f : produced) fs::copy_file(dir.path() / f, expected / f, fs::copy_options::overwrite_existing);
    }
    std::set<std::string> wanted;
    for (const auto& f : fs::directory_iterator(expected)) wanted.insert(f.path().filename().string());
    EXPECT_EQ(produced, wanted);
    for (const std::string& f : wanted) EXPECT_EQ(Slurp(dir.path() / f), Slurp(expected / f)) << f;
    EXPECT_EQ(Slurp(dir.path() / "geo_tarrow_int.in.orig"), Slurp(kData / g.name / "input" / "geo_tarrow_int.in"))
        << "the original is kept";

    std::vector<std::pair<int, int>> sources(e.sourceSection.begin(), e.sourceSection.end());
    std::sort(sources.begin(), sources.end());
    EXPECT_EQ(sources, g.sources);
    EXPECT_EQ(e.spectrumSteps, g.steps);
    EXPECT_EQ(e.runCount, g.runs) << "one master block per run";
    ASSERT_EQ(e.spectrumFlux.size(), g.flux.size());
    for (std::size_t i = 0; i < g.flux.size(); ++i)
      for (std::size_t t = 0; t < g.flux[i].size(); ++t)
        EXPECT_DOUBLE_EQ(e.spectrumFlux[i][t], g.flux[i][t]) << "section " << i << " run " << t;
    EXPECT_EQ(e.eventEstimate, g.events);
    EXPECT_EQ(e.eventsPerReport, g.events < 100 ? 1u : g.events / 100);
    EXPECT_TRUE(e.spectrumEnergy.empty());
    EXPECT_TRUE(e.spectrumWeight.empty());
  }
}

TEST(SourceMacros, LogLinesOfTheReconciliation) {
  const struct {
    const char* name;
    std::vector<std::string> lines;
  } cases[] = {
      {"spectrum_steps_below_field",
       {"*****IMPORTANT WARNING**********\nEM Total Time Steps More than G4\nThe last time step in spectrum will be "
        "executed: \n3 times\n********************************\n",
        "Current Flux 2: 0.0000e+00\n"}},
      {"spectrum_steps_above_field",
       {"*****IMPORTANT WARNING**********\nEM Total Time Steps Less than G4\nScaling G4 Time Steps Equal to EM\n",
        "Spectrum Total Time Steps: 3\nEM Total Time Steps: 3\n"}},
      {"multiples_2_1_3",
       {"Reading Spectrum Multiples\nSpectrum Multiples Size: 3\nSpectrum Multiples Sum: 6\nSpectrum Multiples "
        "Correlations: 6\n"}},
      {"one_section",
       {"No Spectrum Multiples\n", "Number of sources: 1\nParticles fired per time step (scaled by number of "
                                   "processes): 1000\n",
        "Current Flux 1: 1.0000e+03\nCurrent Flux 2: 2.0000e+03\n"}},
  };
  for (const auto& c : cases) {
    CaseDir dir(c.name);
    CapturedLog log;
    Extract e;
    ASSERT_TRUE(e.ExtractFunc1(Settings()));
    for (const std::string& l : c.lines) EXPECT_TRUE(log.Has(l)) << c.name << ": " << l << "\n" << log.str();
  }
}

// The lines of a spectrum file with E energies and the given block fluxes.
std::string Spectrum(const std::string& sources, const std::string& particles, const std::string& steps, int energies,
                     int blocks, const std::string& energyLine = "1.0 0.5") {
  std::ostringstream s;
  s << "#\n" << sources << "\n#\n#\n" << particles << "\n#\n#\n" << steps << "\n#\n#\n" << energies << "\n";
  for (int b = 0; b < blocks; ++b) {
    s << "# block\n#\n" << (b + 1) << ".0\n#\n#\n";
    for (int k = 0; k < energies; ++k) s << (k == 0 ? energyLine : std::to_string(k + 1) + ".0 0.5") << "\n";
  }
  return s.str();
}

// A file shorter than its counts say was once padded with invented
// "1.0  1.0" energy lines and ran; a count of 2147483647 then asked for more
// lines than memory holds. Both stop, naming the count line, after the
// warning the short file always had. Every number word is read whole: a
// typo is no number.
TEST(SourceMacros, ShortSpectrumFilesAndMalformedNumbersAreRefused) {
  const std::string oneRowShort = Spectrum("1", "30", "1 1", 2, 1).substr(0, Spectrum("1", "30", "1 1", 2, 1).rfind("2.0"));
  const struct {
    const char* what;
    std::string spectrum, failure;
    bool shortFile;
  } cases[] = {
      {"three blocks expected, one given", Spectrum("1", "30", "3 3", 2, 1),
       "Error in spectrum.dat, line 11: 3 blocks of 2 energies need 32 lines, the file has 18", true},
      {"two energies, one row", oneRowShort,
       "Error in spectrum.dat, line 11: 1 blocks of 2 energies need 18 lines, the file has 17", true},
      {"an energy count beyond any file", Spectrum("1", "30", "1 1", 2147483647, 0),
       "Error in spectrum.dat, line 11: 1 blocks of 2147483647 energies need 2147483663 lines, the file has 11", true},
      {"a source count beyond the integers", Spectrum("1e400 sources", "30", "1 1", 2, 1),
       "Error in spectrum.dat, line 2: the source count must be a whole number, at least 0", false},
      {"a comma after the energy", Spectrum("1", "30", "1 1", 2, 1, "2e-6, 0.5"),
       "Error in spectrum.dat, line 17: an energy line needs the energy (MeV) and its weight: the word \"2e-6,\" is "
       "not a finite number", false},
      {"letters for digits", Spectrum("1", "30", "1 1", 2, 1, "1OO.0 0.5"),
       "Error in spectrum.dat, line 17: an energy line needs the energy (MeV) and its weight: the word \"1OO.0\" is "
       "not a finite number", false},
      {"a step count with a fraction", Spectrum("1", "30", "1.5 1", 2, 1),
       "Error in spectrum.dat, line 8: the spectrum and field step counts must be whole numbers", false},
  };
  const std::string warning = "SPECTRUM FILE HAS WRONG FORMAT - SEE MANUAL\n";
  for (const auto& c : cases) {
    CaseDir dir;
    CapturedLog log;
    dir.Write("geo_tarrow_int.in", "/gps/source/intensity 1\n");
    dir.Write("spectrum.dat", c.spectrum);
    Extract e;
    EXPECT_FALSE(e.ExtractFunc1(Settings())) << c.what;
    EXPECT_EQ(e.status.message(), c.failure) << c.what;
    EXPECT_EQ(log.Has(warning + warning + warning + warning + "\n"), c.shortFile) << c.what;
  }
}

TEST(SourceMacros, ParticlesPerProcess) {
  const struct {
    int processes;
    std::uint64_t each;
  } cases[] = {{1, 1000}, {3, 333}, {4, 250}, {7, 142}};
  for (const auto& c : cases) {
    CaseDir dir;
    CapturedLog log;
    dir.Write("geo_tarrow_int.in", "/gps/source/intensity 1\n");
    dir.Write("spectrum.dat", Spectrum("1", "1000", "1 1", 1, 1));
    Extract e;
    ExtractInputs in = Settings();
    in.processes.size = c.processes;
    ASSERT_TRUE(e.ExtractFunc1(in));
    EXPECT_EQ(e.particlesPerRun, c.each) << c.processes;
    EXPECT_EQ(e.particlesPerRunValue, static_cast<double>(c.each));
    EXPECT_NE(Slurp("mast_tarrow_int.in").find("/run/beamOn " + std::to_string(c.each) + "\n"), std::string::npos);
  }
}

TEST(SourceMacros, WithoutSourcesOneSourceOneSpectrum) {
  CaseDir dir;
  CapturedLog log;
  dir.Write("geo_tarrow_int.in", "/gps/particle e-\n");
  dir.Write("spectrum.dat", Spectrum("1", "30", "1 1", 1, 1, "1.5 1.0"));
  Extract e;
  ASSERT_TRUE(e.ExtractFunc1(Settings()));
  EXPECT_TRUE(log.Has("Single source, single spectrum...\n"));
  EXPECT_EQ(e.sourceSection, (std::unordered_map<int, int>{{0, 0}}));
  EXPECT_TRUE(e.sourceIntensity.empty());
  EXPECT_EQ(Slurp("mast_tarrow_int.in"), "#run 1\n\n/gps/source/set 0\n/gps/energy 1.5000e+00 MeV\n \n/run/beamOn 30\n \n \n")
      << "one section, one run of flux 1: no reset, every particle";
}

TEST(SourceMacros, AMissingSpectrumRunsOnlyWithThePlume) {
  for (const bool plume : {false, true}) {
    CaseDir dir;
    CapturedLog log;
    dir.Write("geo_tarrow_int.in", "/gps/source/intensity 2\n#new spectrum section\n/gps/source/add 1\n");
    dir.Write("spectrum.dat", Spectrum("1", "10", "1 1", 1, 1));
    dir.Write("xyar9139.dat", "1\n");
    Extract e;
    e.sectionScales = {1.0};
    ExtractInputs in = Settings();
    in.macros.plume = plume;
    EXPECT_FALSE(e.ExtractFunc1(in));
    EXPECT_TRUE(log.Has("ERROR opening spectrum_1.dat\nSimulation will run without a traditional spectrum\n"));
    if (plume) {
      EXPECT_EQ(e.status.message(), "");
      EXPECT_EQ(Slurp("mast_tarrow_int.in"), "#No traditional spectrum processed\n");
      EXPECT_EQ(Slurp("geo_tarrow_int.in"), "/gps/source/intensity 2.00000000e+00\n#new spectrum section\n"
                                             "/gps/source/add 1.00000000e+00\n");
    } else {
      EXPECT_EQ(e.status.message(), "Error opening spectrum_1.dat: without the plume source every spectrum section needs its "
                           "spectrum file");
      EXPECT_FALSE(fs::exists("mast_tarrow_int.in"));
    }
  }
}

TEST(SourceMacros, IntensityLinesWithoutANumberStay) {
  CaseDir dir;
  CapturedLog log;
  dir.Write("geo_tarrow_int.in", "# /gps/source/add\n/gps/source/intensity 0.25 # comment\n/gps/source/add x\n");
  dir.Write("spectrum.dat", Spectrum("3", "10", "1 1", 1, 1));
  dir.Write("geo_tarrow_int.in.orig", "older\n");
  Extract e;
  ASSERT_TRUE(e.ExtractFunc1(Settings())) << e.status.message();
  EXPECT_EQ(Slurp("geo_tarrow_int.in"), "# /gps/source/add\n/gps/source/intensity 2.50000000e-01\n/gps/source/add x\n");
  EXPECT_EQ(Slurp("geo_tarrow_int.in.orig"), "older\n") << "kept from the first rewrite";
  EXPECT_EQ(e.sourceIntensity, (std::vector<double>{1.0, 0.25, 1.0}));
  // Run again: the rewritten file is its own rewrite.
  Extract again;
  ASSERT_TRUE(again.ExtractFunc1(Settings()));
  EXPECT_EQ(Slurp("geo_tarrow_int.in"), "# /gps/source/add\n/gps/source/intensity 2.50000000e-01\n/gps/source/add x\n");
}

TEST(SourceMacros, RefusedInputWritesNothing) {
  const std::string geo = "/gps/source/intensity 1\n";
  std::string badFlux = Spectrum("1", "10", "1 1", 1, 1);
  badFlux.replace(badFlux.find("\n1.0\n"), 5, "\nabc\n");
  const struct {
    const char* what;
    std::vector<std::pair<std::string, std::string>> files;
    const char* message;
  } cases[] = {
      {"no geometry macro", {{"spectrum.dat", Spectrum("1", "10", "1 1", 1, 1)}},
       "Error opening geo_tarrow_int.in: the transport needs its source macro"},
      {"a source count that is no number", {{"spectrum.dat", Spectrum("one", "10", "1 1", 1, 1)}},
       "Error in spectrum.dat, line 2: the source count must be a whole number, at least 0"},
      {"a negative particle count", {{"spectrum.dat", Spectrum("1", "-10", "1 1", 1, 1)}},
       "Error in spectrum.dat, line 5: the particle count must be a whole number, at least 0"},
      {"step counts that are no numbers", {{"spectrum.dat", Spectrum("1", "10", "two 2", 1, 1)}},
       "Error in spectrum.dat, line 8: the spectrum and field step counts must be whole numbers"},
      {"no spectrum step", {{"spectrum.dat", Spectrum("1", "10", "0 2", 1, 1)}},
       "Error in spectrum.dat, line 8: the spectrum step count must be at least 1"},
      {"no energy", {{"spectrum.dat", Spectrum("1", "10", "1 1", 0, 1)}},
       "Error in spectrum.dat, line 11: the energy count must be a whole number, at least 1"},
      {"an energy line with one number", {{"spectrum.dat", Spectrum("1", "10", "1 1", 2, 1, "1.0")}},
       "Error in spectrum.dat, line 17: an energy line needs the energy (MeV) and its weight"},
      {"a flux that is no number", {{"spectrum.dat", badFlux}},
       "Error in spectrum.dat, line 14: the block's flux must be a number"},
      {"a multiplicity that is no number",
       {{"spectrum.dat", Spectrum("1", "10", "2 2", 1, 2)}, {"spectrum.multiples", "1\nmany\n"}},
       "Error in spectrum.multiples, line 2: a run multiplicity must be a number"},
      {"a section with fewer runs than the case",
       {{"geo_tarrow_int.in", geo + "#new spectrum section\n/gps/source/add 1\n"},
        {"spectrum.dat", Spectrum("1", "10", "3 3", 1, 3)},
        {"spectrum_1.dat", Spectrum("1", "10", "2 2", 1, 2)},
        {"xyar9139.dat", "1\n"}},
       "Error in spectrum_1.dat, line 8: the section has 2 runs, but the case runs 3"},
      {"fewer section scales than sections",
       {{"geo_tarrow_int.in", geo + "#new spectrum section\n/gps/source/add 1\n#new spectrum section\n/gps/source/add 1\n"},
        {"spectrum.dat", Spectrum("1", "10", "1 1", 1, 1)},
        {"xyar9139.dat", "1\n"}},
       "Error in xyar9139.dat: it gives 1 scale lines, but geo_tarrow_int.in has 2 spectrum sections after the "
       "first, each needing one"},
      {"more spectrum sources than the section declares",
       {{"spectrum.dat", Spectrum("2", "10", "1 1", 1, 1)}},
       "Error in spectrum.dat, line 2: 2 sources, but geo_tarrow_int.in declares 1 in spectrum section 0"},
      {"a point cloud larger than its sources",
       {{"geo_tarrow_int.in", geo + "#new spectrum section\n#pointcloud 3\n/gps/source/add 1\n/gps/source/add 1\n"},
        {"spectrum.dat", Spectrum("1", "10", "1 1", 1, 1)},
        {"spectrum_1.dat", Spectrum("1", "10", "1 1", 1, 1)},
        {"xyar9139.dat", "1\n"}},
       "Error in geo_tarrow_int.in, line 3: the point cloud has 3 points, but its section declares 2 sources"},
      {"a point cloud without a count", {{"geo_tarrow_int.in", geo + "#pointcloud\n"}, {"spectrum.dat", ""}},
       "Error in geo_tarrow_int.in, line 2: a point cloud needs its point count, at least 1"},
      {"multiplicities that give fewer runs than the field",
       {{"spectrum.dat", Spectrum("1", "10", "2 5", 1, 2)}, {"spectrum.multiples", "0\n0\n"}},
       "Error in spectrum.multiples: its multiplicities give 0 runs, but spectrum.dat needs 5"},
      {"no run at all", {{"spectrum.dat", "#\n1\n"}}, "Error in spectrum.dat: the spectrum files give no transport run"},
      // Counts that once sized lists and macros before any check: a billion
      // field steps (a list per run), a multiplicity of a billion runs, and
      // a point cloud whose spectrum repeats its loop 2147483647 times a run.
      {"a field step count beyond any case", {{"spectrum.dat", Spectrum("1", "10", "1 1000000000", 1, 1)}},
       "Error in spectrum.dat, line 8: a step count above 1000000 asks for more transport runs than any case needs"},
      {"a multiplicity beyond any case",
       {{"spectrum.dat", Spectrum("1", "10", "2 2", 1, 2)}, {"spectrum.multiples", "1\n1000000000\n"}},
       "Error in spectrum.multiples, line 2: the multiplicities give more than 1000000 runs; no case needs that many"},
      {"a point cloud spectrum with more sources than the cloud declares",
       {{"geo_tarrow_int.in", geo + "#new spectrum section\n#pointcloud 2\n/gps/source/add 1\n/gps/source/add 1\n"},
        {"spectrum.dat", Spectrum("1", "10", "1 1", 1, 1)},
        {"spectrum_1.dat", Spectrum("2147483647", "10", "1 1", 1, 1)},
        {"xyar9139.dat", "1\n"}},
       "Error in spectrum_1.dat, line 2: 2147483647 sources, but geo_tarrow_int.in declares 2 in spectrum section 1"},
  };
  for (const auto& c : cases) {
    CaseDir dir;
    CapturedLog log;
    bool hasGeo = false;
    for (const auto& [name, text] : c.files) {
      dir.Write(name, text);
      hasGeo = hasGeo || name == "geo_tarrow_int.in";
    }
    if (!hasGeo && std::string(c.what) != "no geometry macro") dir.Write("geo_tarrow_int.in", geo);
    const std::set<std::string> before = dir.Files();
    const std::string geoBefore = Slurp("geo_tarrow_int.in");
    Extract e;
    std::string scalesProblem;
    if (!tarrow::transport::ReadSectionScales("xyar9139.dat", e.sectionScales, scalesProblem)) e.status.Fail(scalesProblem);
    EXPECT_FALSE(e.ExtractFunc1(Settings())) << c.what;
    if (*c.message) EXPECT_EQ(e.status.message(), c.message) << c.what;
    else EXPECT_NE(e.status.message(), "") << c.what;
    EXPECT_EQ(dir.Files(), before) << c.what << ": no file written";
    EXPECT_EQ(Slurp("geo_tarrow_int.in"), geoBefore) << c.what;
  }
}

}  // namespace
