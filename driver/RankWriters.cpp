// Per-rank HDF5 result files "vuzUVORIZ_results" + world rank + ".h5": every
// field rank writes the values it holds (owned and halo) for the nodes of its
// own elements, without communication.
#include <string>
#include <vector>

#include "driver/H5Series.h"
#include "driver/ResultWriters.h"
#include "driver/WriterGuard.h"

namespace tarrow::driver {

using results::H5File;

std::string RankResultPath(const ResultRecord& r, int worldRank) {
  const std::string name = "vuzUVORIZ_results" + std::to_string(worldRank) + ".h5";
  return r.resultDir.empty() ? name : r.resultDir + "/" + name;
}

// Rebuilds the rank's node list, its inverse map and the value positions from scratch. Without a
// partition entry for this rank, or without elements, all three stay empty.
void ElementPartitionNodes(ResultRecord& r, const ResultSource& s) {
  r.localNodes.clear();
  r.localNodeIndex.clear();
  r.localNodeSlots.clear();
  if (!s.rankElements || s.myRank < 0 || static_cast<std::size_t>(s.myRank) >= s.rankElements->size() ||
      !s.volumeElements)
    return;
  const auto& elements = *s.volumeElements;
  for (int e : (*s.rankElements)[s.myRank]) {
    if (e < 0 || static_cast<std::size_t>(e) >= elements.size()) continue;
    const auto& row = elements[e];
    // The last entry of a row is the body index, so the loop stops one short of it.
    for (std::size_t i = 0; i + 1 < row.size(); ++i) {
      // emplace succeeds only on a node's first appearance, which keeps the list and the map
      // inverse to each other. Elements with nodes 5, 7, 9, 2 and 7, 9, 2, 11 give the list 5, 7,
      // 9, 2, 11 with indices 0 to 4.
      if (r.localNodeIndex.emplace(row[i], static_cast<int>(r.localNodes.size())).second)
        r.localNodes.push_back(row[i]);
    }
  }
  // Each local node's value sits at one (slot, position) of every node-layout
  // vector: resolved once here, so that a frame is a plain gather.
  long unheld = 0;
  r.localNodeSlots.reserve(r.localNodes.size());
  for (int g : r.localNodes) {
    std::pair<int, int> at{-1, -1};
    if (s.ownerRank && s.nodeLayout) {
      const auto& owners = *s.ownerRank;
      const int o = g >= 0 && static_cast<std::size_t>(g) < owners.size() ? owners[static_cast<std::size_t>(g)] : -1;
      if (o >= 0 && static_cast<std::size_t>(o) < s.nodeLayout->slotMaps.size()) {
        // The slot is chosen by the node's owner, not by this rank, so owned nodes and halo copies
        // are found by the same lookup.
        const auto& slot = s.nodeLayout->slotMaps[static_cast<std::size_t>(o)];
        auto p = slot.find(static_cast<std::uint64_t>(g));
        if (p != slot.end()) at = {o, static_cast<int>(p->second)};
      }
    }
    if (at.first < 0) ++unheld;
    r.localNodeSlots.push_back(at);
  }
  if (unheld > 0)
    *kGCout << "Per-rank results: " << unheld << " node(s) of rank " << s.myRank
            << "'s elements are neither owned nor held as halo copies; their values are written as NaN (-1 in "
               "integer series)"
            << std::endl;
}

// Passes the switch that tells whether this run has made the file. The other writers here open the
// path without it, so this one has to run first.
void PrintPreResultsHDF5Parallel(ResultRecord& r, const ResultSource& s) {
  Guarded(r, [&] {
    H5File f = H5File::OpenResult(RankResultPath(r, s.myRank), r.hdf5RankFileMade, H5File::Format::Latest);
    WriteNodeDescription(s, f, Columns::PerRank(r), false);
    f.Flush();
    f.Close();
  });
}

void PrintResultsHDF5Parallel(ResultRecord& r, const ResultSource& s) {
  if (s.minimalFileWriting) return;
  Guarded(r, [&] {
    H5File f = H5File::Open(RankResultPath(r, s.myRank));
    const Columns c = Columns::PerRank(r);
    if (r.rankFemResultsFirst) {
      // A named empty list lets the reference bind directly to the partition's row, without a
      // copy, and still covers a rank that has no row.
      static const std::vector<int> noElements;
      const std::vector<int>& list = s.rankElements && static_cast<std::size_t>(s.myRank) < s.rankElements->size()
                                         ? (*s.rankElements)[s.myRank]
                                         : noElements;
      // The mesh is written with the first frame only. Its node numbers go through localNodeIndex,
      // so they are positions in this rank's node list and ElementPartitionNodes must have run.
      WriteMesh(s, f, c, &list, &r.localNodeIndex);
    }
    WriteFieldSeries(r, s, f, c, r.rankFemResultsFirst, false);
    f.Flush();
    f.Close();
    // Cleared last, so an exception on the way leaves the switch set.
    r.rankFemResultsFirst = false;
  });
}

void PrintFluxValuesHDF5Parallel(ResultRecord& r, const ResultSource& s, int table) {
  if (table < 0 || table > 2) return;
  Guarded(r, [&] {
    H5File f = H5File::Open(RankResultPath(r, s.myRank));
    WriteFluxSeries(s, f, Columns::PerRank(r), r.rankFluxResultsFirst, false, table);
    f.Flush();
    f.Close();
    // The three tables share one switch, and table 2 clears it. Tables 0 and 1 therefore have to
    // be written before table 2 in the first output, or they are treated as later writes.
    if (table == 2) r.rankFluxResultsFirst = false;
  });
}

void PrintPICResultsHDF5Parallel(ResultRecord& r, const ResultSource& s) {
  if (s.minimalFileWriting) return;
  Guarded(r, [&] {
    H5File f = H5File::Open(RankResultPath(r, s.myRank));
    WriteMomentSeries(s, f, Columns::PerRank(r), r.rankPicResultsFirst, false);
    f.Flush();
    f.Close();
    r.rankPicResultsFirst = false;
  });
}

// Like the flux writer, and unlike the field and moment writers, this one also runs under
// minimalFileWriting.
void PrintSpaceDuravaHDF5Parallel(ResultRecord& r, const ResultSource& s) {
  Guarded(r, [&] {
    H5File f = H5File::Open(RankResultPath(r, s.myRank));
    WriteSpaceSeries(s, f, Columns::PerRank(r), r.rankSpaceDuravaFirst, false);
    f.Flush();
    f.Close();
    r.rankSpaceDuravaFirst = false;
  });
}

}  // namespace tarrow::driver
