// The bundled verification case through the whole driver: seven sweeps, the
// Laplacian errors falling at second order, fourteen result files and no
// other; and the runs that must stop on every rank with code 1 and a message
// naming the file and line or the solve, keeping the files of the sweeps
// before. Each run on a root object of its own; ctest runs each on 1 to 4
// ranks with --gtest_filter.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "core/Globals.h"
#include "fem/tests/ProgramRun.h"
#include "platform/mpi_wrapper/wmpi.h"

namespace {

namespace fs = std::filesystem;

const fs::path kCase = TD_SWEEP_CASE;

class SweepCase : public ::testing::Test {
 public:
  // Runs a copy of the bundled case, changed by `prepare` on rank 0 first.
  int Run(const std::string& name, const std::function<void(const fs::path&)>& prepare = {}) {
    int size = 1;
    WMPI_Comm_size(WMPI_COMM_WORLD, &size);
    WMPI_Comm_rank(WMPI_COMM_WORLD, &kMyRank);
    dir_ = fs::current_path() / ("sweeps_" + name + "_np" + std::to_string(size));
    if (kMyRank == 0) {
      fs::remove_all(dir_);
      fs::create_directories(dir_);
      for (const auto& e : fs::directory_iterator(kCase))
        if (e.path().filename().string().rfind("durava", 0) == 0 || e.path().filename() == "globalSim.dat")
          fs::copy(e.path(), dir_);
      if (prepare) prepare(dir_);
    }
    WMPI_Barrier(WMPI_COMM_WORLD);
    before_ = Listing();
    const int rc = fieldtest::RunProgramIn(dir_, log_, *root_);
    WMPI_Barrier(WMPI_COMM_WORLD);
    return rc;
  }
  void TearDown() override {
    if (HasFailure() && kMyRank == 0) std::cout << log_.str();
  }

  std::unique_ptr<ReadNew> root_ = std::make_unique<ReadNew>();

  std::set<std::string> Listing() const {
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(dir_)) names.insert(e.path().filename().string());
    return names;
  }
  // Files the run added.
  std::set<std::string> Written() const {
    std::set<std::string> added;
    for (const auto& n : Listing())
      if (!before_.count(n)) added.insert(n);
    return added;
  }
  std::vector<double> SweepErrors() const {
    std::vector<double> e;
    std::istringstream in(log_.str());
    for (std::string line; std::getline(in, line);)
      if (line.rfind("Sweep Error: ", 0) == 0) e.push_back(std::stod(line.substr(13)));
    return e;
  }
  bool Logged(const std::string& text) const { return log_.str().find(text) != std::string::npos; }

  std::ostringstream log_;
  fs::path dir_;
  std::set<std::string> before_;
};

std::set<std::string> Files(const std::vector<int>& sweeps) {
  const char* prefixes[3][2] = {{"dir_laplace_results_", "direct_compare_dir_laplace_"},
                                {"dir_laplace2_results_", "direct_compare_dir_laplace2_"},
                                {"dir_maxwell_results_", "direct_compare_dir_maxwell_"}};
  std::set<std::string> names;
  for (int s : sweeps)
    for (const char* p : prefixes[(s - 1) / 3]) names.insert(p + std::to_string((s - 1) % 3 + 1) + ".dat");
  return names;
}

TEST_F(SweepCase, Bundled) {
  ASSERT_EQ(Run("bundled"), 0);
  EXPECT_TRUE(Logged("Exiting (Sweeps)...\n"));
  // The control rank logs the errors and writes the files.
  if (kMyRank != 0) return;
  const std::vector<double> e = SweepErrors();
  ASSERT_EQ(e.size(), 7u);
  for (int first : {0, 3}) {
    EXPECT_GT(e[first] / e[first + 1], 3.8) << "sweep " << first + 1;
    EXPECT_LT(e[first] / e[first + 1], 4.2) << "sweep " << first + 1;
    EXPECT_GT(e[first + 1] / e[first + 2], 2.15) << "sweep " << first + 2;
    EXPECT_LT(e[first + 1] / e[first + 2], 2.35) << "sweep " << first + 2;
  }
  // The results, and no partitioner or partial file.
  EXPECT_EQ(Written(), Files({1, 2, 3, 4, 5, 6, 7}));
}

TEST_F(SweepCase, BrokenMeshLine) {
  const int rc = Run("broken_line", [](const fs::path& d) {
    std::ofstream(d / "durava2.elmt", std::ios::app) << "  7201 1 303 1 2\n";
  });
  EXPECT_EQ(rc, 1);
  EXPECT_TRUE(Logged("Error in durava2.elmt, line 7201: a triangle needs three corner node numbers"));
  EXPECT_FALSE(Logged("Exiting (Sweeps)..."));
  if (kMyRank == 0) {
    EXPECT_EQ(Written(), Files({1}));
  }
}

TEST_F(SweepCase, MissingMesh) {
  const int rc = Run("missing_mesh", [](const fs::path& d) { fs::remove(d / "durava3.bnd"); });
  EXPECT_EQ(rc, 1);
  EXPECT_TRUE(Logged("Error opening durava3.bnd"));
  if (kMyRank == 0) {
    EXPECT_EQ(Written(), Files({1, 2}));
  }
}

// Replaces the first `from` of the case's durava.call by `to`.
void Edit(const fs::path& d, const std::string& from, const std::string& to) {
  std::string text;
  {
    std::ifstream in(d / "durava.call");
    text.assign(std::istreambuf_iterator<char>(in), {});
  }
  text.replace(text.find(from), from.size(), to);
  std::ofstream(d / "durava.call") << text;
}

TEST_F(SweepCase, MissingBody) {
  const int rc = Run("missing_body", [](const fs::path& d) { Edit(d, "Body 2 = 0 2\n", ""); });
  EXPECT_EQ(rc, 1);
  EXPECT_TRUE(Logged("Dirichlet Laplacian2 needs permittivities: body 2 of the test mesh has no \"Body 2\" line in "
                     "durava.call"));
  if (kMyRank == 0) {
    EXPECT_EQ(Written(), Files({1, 2, 3}));
  }
}

TEST_F(SweepCase, SolveMissesItsTolerance) {
  // Mesh 1 converges in about 10 iterations on 1 to 4 ranks, mesh 2 needs 16
  // to 20: 12 lies clear of both.
  const int rc = Run("missed_tolerance", [](const fs::path& d) { Edit(d, "MaxIter = 5000", "MaxIter = 12"); });
  EXPECT_EQ(rc, 1);
  EXPECT_TRUE(Logged("The Dirichlet Laplacian solve on test mesh 2 missed its tolerance 1e-10 (after 12 iterations"));
  EXPECT_TRUE(Logged("raise \"MaxIter\" or loosen \"Tolerance\" in durava.call"));
  if (kMyRank == 0) {
    EXPECT_EQ(Written(), Files({1}));
  }
}

}  // namespace
