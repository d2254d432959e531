// Element terms of the mixed nodal and edge (Whitney) basis of tetrahedra.
#include <array>
#include <cmath>
#include <ostream>
#include <vector>

#include "core/Globals.h"
#include "root/ReadNew.h"

namespace {

using Vec = std::array<double, 3>;

// Edges q = (a, b) of a tetrahedron, E_q = x_b - x_a; edge 4 runs from 3 to 1.
constexpr int kEdges[6][2] = {{0, 1}, {0, 2}, {0, 3}, {1, 2}, {3, 1}, {2, 3}};
// Middle-node numbers recorded per edge (the ten-node numbering).
constexpr std::array<std::int32_t, 6> kMidNodes{4, 6, 7, 5, 8, 9};
// Face vector of corner i as the cross product of two edges of the opposite face.
constexpr int kFaceEdges[4][2] = {{3, 5}, {5, 2}, {0, 2}, {3, 0}};

double Dot(const Vec& a, const Vec& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

struct TetTerms {
  double V = 0.0;
  std::array<Vec, 6> E{};
  std::array<double, 6> length{};
  double G[4][4] = {};  // n_i . n_j = 36 V^2 grad(lambda_i) . grad(lambda_j)
  double M[6][6] = {};  // edge matrix: l_p l_q M_pq / (720 V) integrates two scaled Whitney functions
};

TetTerms Terms(const MeshRecord& m, const std::vector<int>& row) {
  TetTerms t;
  Vec x[4];
  for (int c = 0; c < 4; ++c) x[c] = m.meshNodeCoords[static_cast<std::size_t>(row[static_cast<std::size_t>(c)])];
  t.V = m.VolTet(row[0], row[1], row[2], row[3]);
  for (int q = 0; q < 6; ++q) {
    for (int d = 0; d < 3; ++d) t.E[q][d] = x[kEdges[q][1]][d] - x[kEdges[q][0]][d];
    t.length[q] = std::sqrt(Dot(t.E[q], t.E[q]));
  }
  double D[6][6];
  for (int p = 0; p < 6; ++p)
    for (int q = 0; q < 6; ++q) D[p][q] = Dot(t.E[p], t.E[q]);
  // (a x b) . (c x d) = (a.c)(b.d) - (a.d)(b.c)
  for (int i = 0; i < 4; ++i)
    for (int j = i; j < 4; ++j) {
      const int a = kFaceEdges[i][0], b = kFaceEdges[i][1], c = kFaceEdges[j][0], d = kFaceEdges[j][1];
      t.G[i][j] = t.G[j][i] = D[a][c] * D[b][d] - D[a][d] * D[b][c];
    }
  const auto delta = [](int u, int v) { return u == v ? 2.0 : 1.0; };
  for (int p = 0; p < 6; ++p)
    for (int q = 0; q < 6; ++q) {
      const int i = kEdges[p][0], j = kEdges[p][1], k = kEdges[q][0], l = kEdges[q][1];
      t.M[p][q] = delta(i, k) * t.G[j][l] - delta(i, l) * t.G[j][k] - delta(j, k) * t.G[i][l] + delta(j, l) * t.G[i][k];
    }
  return t;
}

}  // namespace

void MeshRecord::FillEdgeTerms() {
  const ReadNew& rn = RootOf(*this);
  const std::vector<int>& own = rn.rankNodes.at(static_cast<std::size_t>(kMyRank));
  const std::size_t n = own.size();
  edgeLengths.resize(n);
  edgeMidNodes.resize(n);
  for (std::size_t j = 0; j < n; ++j) {
    const std::vector<int> none;
    const auto& around = j < nodeElements.size() ? nodeElements[j] : none;
    edgeLengths[j].resize(around.size());
    edgeMidNodes[j].resize(around.size());
    for (std::size_t i = 0; i < around.size(); ++i) {
      edgeLengths[j][i] = Terms(*this, volumeElements.at(static_cast<std::size_t>(around[i]))).length;
      edgeMidNodes[j][i] = kMidNodes;
    }
  }

  const std::size_t N = meshNodeCoords.size();
  for (auto* table : {&gradGradTerms, &edgeGradTerms, &edgeVectorTerms, &edgeMassTerms}) table->resize(N);
  bool reported = false;
  for (std::size_t j = 0; j < N; ++j) {
    const std::size_t count = j < rn.femNodeElements.size() ? rn.femNodeElements[j].size() : 0;
    for (auto* table : {&gradGradTerms, &edgeGradTerms, &edgeVectorTerms, &edgeMassTerms}) (*table)[j].resize(count);
    for (std::size_t i = 0; i < count; ++i) {
      const int e = rn.femNodeElements[j][i];
      const int r = i < rn.femNodeLocalNumbers.at(j).size() ? rn.femNodeLocalNumbers[j][i] : -1;
      const TetTerms t = Terms(*this, volumeElements.at(static_cast<std::size_t>(e)));
      if (!(t.V > 0.0)) {
        // The terms divide by the volume: a flat element keeps zeros.
        if (!reported) *kGCout << "FillEdgeTerms: element " << e << " has no volume; its terms stay 0" << std::endl;
        reported = true;
        continue;
      }
      if (r >= 0 && r < 4) {
        for (int m = 0; m < 4; ++m) gradGradTerms[j][i][static_cast<std::size_t>(m)] = t.G[r][m] / (36.0 * t.V);
      } else if (r >= 4 && r < 10) {
        const int q = r - 4, a = kEdges[q][0], b = kEdges[q][1];
        for (int m = 0; m < 4; ++m)
          edgeGradTerms[j][i][static_cast<std::size_t>(m)] = (t.G[b][m] - t.G[a][m]) * t.length[q] / (144.0 * t.V);
        for (int k = 0; k < 6; ++k) {
          const double ll = t.length[q] * t.length[k];
          edgeVectorTerms[j][i][static_cast<std::size_t>(4 + k)] = Dot(t.E[q], t.E[k]) * ll / (9.0 * t.V);
          edgeMassTerms[j][i][static_cast<std::size_t>(4 + k)] = ll * t.M[q][k] / (720.0 * t.V);
        }
      }
    }
  }
}
