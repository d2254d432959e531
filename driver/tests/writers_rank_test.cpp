// Per-rank result files on 1 to 4 ranks: every rank writes the values it holds
// for the nodes of its own elements; matched by coordinates, they must equal
// the serial file's whatever the rank count.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <memory>

#include "core/Globals.h"
#include "driver/ResultWriters.h"
#include "driver/tests/H5ReadBack.h"
#include "driver/tests/WriterFixture.h"
#include "linalg/FemMatrix.h"
#include "linalg/tests/TestLayouts.h"
#include "platform/mpi_wrapper/wmpi.h"

namespace {

using namespace tarrow::driver;
using namespace tarrow::driver::testing;
namespace fs = std::filesystem;

// A row of hexahedra along x, 2 x 2 nodes across.
struct HexRow {
  static constexpr int kCells = 6;
  std::vector<std::array<double, 3>> coords;
  Rows volume;
  HexRow() {
    auto id = [](int i, int j, int k) { return i * 4 + j * 2 + k; };
    for (int i = 0; i <= kCells; ++i)
      for (int j = 0; j < 2; ++j)
        for (int k = 0; k < 2; ++k) coords.push_back({0.5 * i, 1.0 * j, 1.0 * k});
    for (int i = 0; i < kCells; ++i)
      volume.push_back({id(i, 0, 0), id(i + 1, 0, 0), id(i + 1, 1, 0), id(i, 1, 0), id(i, 0, 1), id(i + 1, 0, 1),
                        id(i + 1, 1, 1), id(i, 1, 1), i % 2});
  }
};

double PotentialAt(const std::array<double, 3>& p) { return 3 * p[0] + 5 * p[1] - p[2]; }

class RankFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    WMPI_Comm_rank(WMPI_COMM_WORLD, &kMyRank);
    WMPI_Comm_size(WMPI_COMM_WORLD, &kWorldSize);
    int id = kMyRank == 0 ? static_cast<int>(::getpid()) : 0;
    WMPI_Bcast(&id, 1, WMPI_INT, 0, WMPI_COMM_WORLD);
    dir = fs::temp_directory_path() / ("td_rank_files_" + std::to_string(id) + "_" + std::to_string(kWorldSize));
    if (kMyRank == 0) {
      fs::remove_all(dir);
      fs::create_directories(dir);
    }
    WMPI_Barrier(WMPI_COMM_WORLD);
  }
  void TearDown() override {
    WMPI_Barrier(WMPI_COMM_WORLD);
    if (kMyRank == 0) fs::remove_all(dir);
  }
  fs::path dir;
};

TEST_F(RankFiles, ValuesMatchedByCoordinatesEqualTheSerialFile) {
  HexRow mesh;
  const int n = static_cast<int>(mesh.coords.size());
  // Every node is owned by a rank below the last (which, on more than one
  // rank, gets no elements: P = 0); an element goes to its first node's owner.
  testlayout::Mesh m;
  m.nodeCount = n;
  for (const auto& row : mesh.volume) m.elements.emplace_back(row.begin(), row.end() - 1);
  m.owner.assign(static_cast<std::size_t>(n), 0);
  const int owners = kWorldSize > 1 ? kWorldSize - 1 : 1;
  for (int v = 0; v < n; ++v) m.owner[v] = std::min(owners - 1, v * owners / n);
  auto fm = std::make_unique<FemMatrix>();
  testlayout::SetupGroup(*fm, m, kWorldSize);
  testlayout::BuildLayout(*fm, m, 1, 0);
  Rows rankElements(static_cast<std::size_t>(kWorldSize));
  for (std::size_t e = 0; e < mesh.volume.size(); ++e) rankElements[m.owner[mesh.volume[e][0]]].push_back(static_cast<int>(e));

  std::vector<double> potential(n), sigma(n, 1e-3);
  for (int v = 0; v < n; ++v) potential[v] = PotentialAt(mesh.coords[v]);
  NodeVector phi(potential, fm->layouts[0]), sig(sigma, fm->layouts[0]);
  phi.fullValues = potential;
  sig.fullValues = sigma;
  ResultSource s;
  s.coords = &mesh.coords;
  s.volumeElements = &mesh.volume;
  s.potential = &phi;
  s.sigma = &sig;
  s.rankElements = &rankElements;
  s.ownerRank = &fm->ownerRank;
  s.nodeLayout = &fm->layouts[0];
  s.myRank = kMyRank;

  ResultRecord r;
  r.resultDir = dir.string();
  ElementPartitionNodes(r, s);
  EXPECT_TRUE(CheckResultSettings(r, s, true));
  PrintPreResultsHDF5Parallel(r, s);
  for (int k = 0; k < 2; ++k) {
    s.time = (k + 1) * 1e-3;
    PrintResultsHDF5Parallel(r, s);
  }
  EXPECT_FALSE(r.writersFailed) << r.writerFailure;
  if (kMyRank == 0) {
    ResultRecord serial;
    serial.resultDir = dir.string();
    PrintPreResultsHDF5(serial, s);
    PrintResultsHDF5(serial, s);
    PrintResultsHDF5(serial, s);
    EXPECT_FALSE(serial.writersFailed) << serial.writerFailure;
  }
  WMPI_Barrier(WMPI_COMM_WORLD);
  if (kMyRank != 0) return;

  ResultRecord names;
  names.resultDir = dir.string();
  H5Read serialFile(SerialResultPath(names));
  const auto xyz = serialFile.Doubles("/Mesh/Nodes");
  const auto serialPhi = serialFile.Doubles("/vuzUVORIZ_results/Potential");
  std::map<std::array<double, 3>, double> byCoords;
  for (int v = 0; v < n; ++v) byCoords[{xyz[3 * v], xyz[3 * v + 1], xyz[3 * v + 2]}] = serialPhi[n + v];
  std::size_t seen = 0;
  for (int rank = 0; rank < kWorldSize; ++rank) {
    H5Read f(RankResultPath(names, rank));
    ASSERT_GE(f.file, 0) << rank;
    EXPECT_TRUE(f.Has("/Times/Time"));
    EXPECT_EQ(f.Dims("/Times/Time"), std::vector<hsize_t>{2});
    EXPECT_TRUE(f.Has("/vuzUVORIZ_results"));
    EXPECT_FALSE(f.Has("/vuzUVORIZ_results/Flag"));
    if (rankElements[rank].empty()) {
      EXPECT_FALSE(f.Has("/vuzUVORIZ_results/Potential")) << "P = 0 rank " << rank;
      EXPECT_FALSE(f.Has("/Mesh/Nodes"));
      continue;
    }
    const auto local = f.Doubles("/Mesh/Nodes");
    const std::size_t p = local.size() / 3;
    const auto rows = f.Dims("/vuzUVORIZ_results/Potential");
    ASSERT_EQ(rows, (std::vector<hsize_t>{2, p}));
    const auto values = f.Doubles("/vuzUVORIZ_results/Potential");
    const auto elements = f.Ints("/Mesh/Elements");
    EXPECT_EQ(f.Dims("/Mesh/Elements"), (std::vector<hsize_t>{rankElements[rank].size(), 9}));
    EXPECT_EQ(elements[0], 8);
    for (std::size_t k = 0; k < p; ++k) {
      const std::array<double, 3> at{local[3 * k], local[3 * k + 1], local[3 * k + 2]};
      ASSERT_TRUE(byCoords.count(at));
      EXPECT_DOUBLE_EQ(values[p + k], byCoords[at]) << "rank " << rank << " local node " << k;
      EXPECT_DOUBLE_EQ(values[p + k], PotentialAt(at));
    }
    seen += p;
  }
  EXPECT_GE(seen, static_cast<std::size_t>(n));
}

}  // namespace
