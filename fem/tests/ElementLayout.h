// Completes the element layout of a hand-built field case for exchanges:
// every rank derives, from the element owners, which ranks keep each element
// as a ghost (those owning one of its nodes) and numbers the send, add-send
// and add-receive buffers in increasing element order on both sides.
#pragma once

#include <set>
#include <vector>

#include "fem/tests/FieldCase.h"

namespace fieldtest {

inline void CompleteElementLayout(FemMatrix& f, const MeshRecord& m, const testlayout::Mesh& tm) {
  const auto ranks = static_cast<std::size_t>(kWorldSize);
  const auto me = static_cast<std::size_t>(kMyRank);
  init_parvector& L = f.layouts[static_cast<std::size_t>(f.auxLayout)];
  L.layoutRanks = kWorldSize;
  L.ownedPos.clear();
  L.ownedGlobal.clear();
  L.sendMaps.assign(ranks, {});
  L.addRecvMaps.assign(ranks, {});
  L.addSendMaps.assign(ranks, {});
  f.rankElements.assign(ranks, {});
  L.rowLengths.assign(m.volumeElements.size(), 0);  // by global index, as the mesh set-up keeps them
  for (std::size_t e = 0; e < m.volumeElements.size(); ++e) {
    const auto& row = m.volumeElements[e];
    const int owner = tm.owner[static_cast<std::size_t>(row[0])];
    f.rankElements[static_cast<std::size_t>(owner)].push_back(static_cast<int>(e));
    std::set<int> holders;
    for (std::size_t k = 0; k + 1 < row.size(); ++k) {
      const int r = tm.owner[static_cast<std::size_t>(row[k])];
      if (r != owner) holders.insert(r);
    }
    const auto g = static_cast<std::uint64_t>(e);
    if (owner == kMyRank) {
      L.rowLengths[g] = 1;
      const std::uint64_t p = L.ownedPos.size();
      L.ownedPos[g] = p;
      L.ownedGlobal[p] = g;
      for (int h : holders) {
        auto& send = L.sendMaps[static_cast<std::size_t>(h)];
        auto& addRecv = L.addRecvMaps[static_cast<std::size_t>(h)];
        send[p] = send.size();
        addRecv[g] = addRecv.size();
      }
    } else if (holders.count(kMyRank)) {
      const std::uint64_t p = L.slotMaps[static_cast<std::size_t>(owner)].at(g);
      L.addSendMaps[static_cast<std::size_t>(owner)][p] = p;
    }
  }
  if (L.ownedPos != L.slotMaps[me]) throw std::logic_error("element layout: owned positions differ from the slot map");
}

inline void CompleteElementLayout(Case& c) { CompleteElementLayout(c.f, c.m, c.tm); }

}  // namespace fieldtest
