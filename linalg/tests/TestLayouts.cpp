#include "linalg/tests/TestLayouts.h"

#include <algorithm>
#include <numeric>
#include <set>

#include "core/Globals.h"

namespace testlayout {

Mesh QuadGrid(int nx, int ny) {
  Mesh mesh;
  mesh.nodeCount = nx * ny;
  for (int j = 0; j + 1 < ny; ++j)
    for (int i = 0; i + 1 < nx; ++i) {
      const int a = i + nx * j;
      mesh.elements.push_back({a, a + 1, a + 1 + nx, a + nx});
    }
  mesh.owner.assign(static_cast<std::size_t>(mesh.nodeCount), 0);
  return mesh;
}

Mesh EdgeGrid3D(int n) {
  Mesh mesh;
  mesh.nodeCount = n * n * n;
  auto id = [n](int i, int j, int k) { return i + n * (j + n * k); };
  mesh.elements.reserve(static_cast<std::size_t>(3 * n * n * n));
  for (int k = 0; k < n; ++k)
    for (int j = 0; j < n; ++j)
      for (int i = 0; i < n; ++i) {
        if (i + 1 < n) mesh.elements.push_back({id(i, j, k), id(i + 1, j, k)});
        if (j + 1 < n) mesh.elements.push_back({id(i, j, k), id(i, j + 1, k)});
        if (k + 1 < n) mesh.elements.push_back({id(i, j, k), id(i, j, k + 1)});
      }
  mesh.owner.assign(static_cast<std::size_t>(mesh.nodeCount), 0);
  return mesh;
}

void OwnSlabs(Mesh& mesh, int ranks) {
  for (int n = 0; n < mesh.nodeCount; ++n)
    mesh.owner[static_cast<std::size_t>(n)] =
        static_cast<int>(static_cast<long long>(n) * ranks / mesh.nodeCount);
}

void OwnRoundRobin(Mesh& mesh, int ranks) {
  for (int n = 0; n < mesh.nodeCount; ++n) mesh.owner[static_cast<std::size_t>(n)] = n % ranks;
}

void OwnAllButLast(Mesh& mesh, int ranks) {
  const int used = ranks > 1 ? ranks - 1 : 1;
  for (int n = 0; n < mesh.nodeCount; ++n) mesh.owner[static_cast<std::size_t>(n)] = n % used;
}

std::vector<std::vector<int>> Adjacency(const Mesh& mesh) {
  std::vector<std::vector<int>> adj(static_cast<std::size_t>(mesh.nodeCount));
  for (const auto& e : mesh.elements)
    for (int a : e)
      for (int b : e) adj[static_cast<std::size_t>(a)].push_back(b);
  for (auto& row : adj) {
    std::sort(row.begin(), row.end());
    row.erase(std::unique(row.begin(), row.end()), row.end());
  }
  return adj;
}

WorldGroup::WorldGroup() {
  WMPI_Comm_rank(WMPI_COMM_WORLD, &kMyRank);
  WMPI_Comm_size(WMPI_COMM_WORLD, &kWorldSize);
  kMPIControl = 0;
  kFEMVec.resize(static_cast<std::size_t>(kWorldSize));
  std::iota(kFEMVec.begin(), kFEMVec.end(), 0);
  m.comm = WMPI_COMM_WORLD;
  m.rankCount = kWorldSize;
}

void SetupGroup(FemMatrix& m, const Mesh& mesh, int ranks) {
  m.comm = WMPI_COMM_WORLD;
  m.group = 0;
  m.rankCount = ranks;
  m.nodeCount = mesh.nodeCount;
  m.ownerRank.assign(static_cast<std::size_t>(mesh.nodeCount), -1);
  m.rankNodes.assign(static_cast<std::size_t>(ranks), {});
  for (int n = 0; n < mesh.nodeCount; ++n) {
    const int r = mesh.owner[static_cast<std::size_t>(n)];
    m.ownerRank[static_cast<std::size_t>(n)] = r;
    m.rankNodes[static_cast<std::size_t>(r)].push_back(n);
  }
  m.layouts.assign(5, init_parvector{});
  for (int i = 0; i < 5; ++i) {
    m.layouts[static_cast<std::size_t>(i)].layoutIndex = i;
    m.layouts[static_cast<std::size_t>(i)].layoutRanks = ranks;
  }
  m.columnSlots.assign(5, {});
  m.slotColumns.assign(5, {});
}

void BuildLayout(FemMatrix& m, const Mesh& mesh, int components, int index) {
  const int ranks = m.rankCount;
  const auto N = static_cast<std::uint64_t>(mesh.nodeCount);
  const auto me = static_cast<std::size_t>(kMyRank);
  const auto adj = Adjacency(mesh);

  // Ranks other than the owner that keep node n as a ghost.
  std::vector<std::set<int>> holders(static_cast<std::size_t>(mesh.nodeCount));
  for (int n = 0; n < mesh.nodeCount; ++n)
    for (int b : adj[static_cast<std::size_t>(n)]) {
      const int r = mesh.owner[static_cast<std::size_t>(b)];
      if (r != mesh.owner[static_cast<std::size_t>(n)]) holders[static_cast<std::size_t>(n)].insert(r);
    }

  init_parvector& L = m.layouts[static_cast<std::size_t>(index)];
  L = init_parvector{};
  L.layoutIndex = index;
  L.layoutRanks = ranks;
  L.slotMaps.assign(static_cast<std::size_t>(ranks), {});
  L.addRecvMaps.assign(static_cast<std::size_t>(ranks), {});
  L.sendMaps.assign(static_cast<std::size_t>(ranks), {});
  L.addSendMaps.assign(static_cast<std::size_t>(ranks), {});

  const auto& mine = m.rankNodes[me];
  const std::uint64_t owned = mine.size();
  for (int k = 0; k < components; ++k)
    for (std::uint64_t i = 0; i < owned; ++i) {
      const std::uint64_t g = static_cast<std::uint64_t>(k) * N + static_cast<std::uint64_t>(mine[i]);
      const std::uint64_t p = static_cast<std::uint64_t>(k) * owned + i;
      L.ownedPos[g] = p;
      L.ownedGlobal[p] = g;
    }
  L.slotMaps[me] = L.ownedPos;

  // Walking components, then nodes ascending, visits global indices in
  // increasing order, so positions follow the global order on both sides.
  for (int k = 0; k < components; ++k)
    for (int n = 0; n < mesh.nodeCount; ++n) {
      const auto& hs = holders[static_cast<std::size_t>(n)];
      const int o = mesh.owner[static_cast<std::size_t>(n)];
      const std::uint64_t g = static_cast<std::uint64_t>(k) * N + static_cast<std::uint64_t>(n);
      if (o == kMyRank) {
        for (int h : hs) {
          auto& send = L.sendMaps[static_cast<std::size_t>(h)];
          auto& addRecv = L.addRecvMaps[static_cast<std::size_t>(h)];
          addRecv[g] = addRecv.size();
          send[L.ownedPos.at(g)] = send.size();
        }
      } else if (hs.count(kMyRank)) {
        auto& slot = L.slotMaps[static_cast<std::size_t>(o)];
        const std::uint64_t p = slot.size();
        slot[g] = p;
        L.addSendMaps[static_cast<std::size_t>(o)][p] = p;
      }
    }

  L.rowLengths.assign(static_cast<std::size_t>(N) * static_cast<std::size_t>(components), 0);
  for (int k = 0; k < components; ++k)
    for (int n = 0; n < mesh.nodeCount; ++n)
      L.rowLengths[static_cast<std::size_t>(k) * N + static_cast<std::size_t>(n)] =
          components * static_cast<int>(adj[static_cast<std::size_t>(n)].size());

  auto& cols = m.columnSlots[static_cast<std::size_t>(index)];
  auto& slots = m.slotColumns[static_cast<std::size_t>(index)];
  cols.clear();
  slots.clear();
  std::vector<int> row;
  for (std::uint64_t p = 0; p < owned * static_cast<std::uint64_t>(components); ++p) {
    const int n = mine[p % owned];
    row.clear();
    for (int b : adj[static_cast<std::size_t>(n)])
      for (int k = 0; k < components; ++k) row.push_back(k * mesh.nodeCount + b);
    cols.AddRow(row);
    slots.AddRow(row);
  }
}

}  // namespace testlayout
