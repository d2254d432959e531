// The particle results in the HDF5 result files: the sheath-surface, RF-cycle,
// flux and drag groups, created with their first row on a writer's first
// call and one row longer on each later call, in the shared file (whole mesh)
// or in the rank's own file (its local nodes, its block of drag triangles).
// Every call goes through the checked layer; a failure is kept and stops
// this object's writers.
#include <limits>
#include <string>

#include "driver/results/H5Layer.h"
#include "plasma/PicResults.h"

namespace tarrow {

namespace {

const char* const kSheathSeries[11] = {"plasmav", "epx0",   "epy0",  "epz0",      "ipx0",   "ipy0",
                                       "ipz0",    "debye0", "bulk0", "velocity0", "radius0"};
const char* const kAxes[3] = {"_x", "_y", "_z"};

std::string FileOf(const PicResultView& v, bool perRank) {
  const std::string name = perRank ? "vuzUVORIZ_results" + std::to_string(v.worldRank) + ".h5" : "DURAVA_results.h5";
  return v.resultDir.empty() ? name : v.resultDir + "/" + name;
}

results::H5File OpenFile(const PicResultView& v, bool perRank) {
  // Per-rank files take the newest format, as the other per-rank writers.
  return perRank ? results::H5File::OpenResult(FileOf(v, true), *v.hdf5RankFileMade, results::H5File::Format::Latest)
                 : results::H5File::OpenResult(FileOf(v, false), *v.hdf5FileMade, results::H5File::Format::Default);
}

// Creates the series with this row on the first call, appends it later; a
// width of 0 has no series.
void Series(results::H5File& f, bool first, const std::string& path, const std::vector<double>& row, int deflate) {
  if (row.empty()) return;
  if (first)
    f.InitRow(path, row.data(), row.size(), deflate);
  else
    f.StepRow(path, row.data(), row.size());
}

std::string Message(const results::H5Failure& e) {
  return "the particle HDF5 results were not written: \"" + e.file + "\", \"" + e.object + "\": " + e.call + " failed" +
         (e.detail.empty() ? "" : ": " + e.detail) + "; the rows before it are kept";
}

// The time series shared by flux and drag: the first of the two to write owns it.
void FDTime(results::H5File& f, bool first, bool& keeps, double t, int deflate) {
  if (first) {
    f.EnsureGroup("/Times");
    if (f.Exists("/Times/FDTime")) keeps = false;
    if (keeps) f.InitTime("/Times/FDTime", t, deflate);
  } else if (keeps) {
    f.StepTime("/Times/FDTime", t);
  }
}

// A writer's group on its first call; the shared file's carries its Flag.
void Group(results::H5File& f, bool first, bool perRank, const std::string& group, int flag, int deflate) {
  if (!first) return;
  f.EnsureGroup(group);
  if (!perRank) results::IndexFlagSet(f, flag, group + "/Flag", deflate);
}

}  // namespace

// One writer call: its file opened, written, closed with a checked close;
// the first-write flag cleared once the call went through.
template <class Body>
void PicResults::Writing(const PicResultView& v, bool perRank, bool& first, Body&& body) {
  if (failed()) return;
  try {
    results::H5File f = OpenFile(v, perRank);
    body(f, first);
    f.Close();
    first = false;
  } catch (const results::H5Failure& e) {
    Fail(Message(e));
  }
}

void PicResults::NodeRow(const PicResultView& v, const PicNodeSeries& s, bool perRank, double scale, double divisor) {
  if (!perRank) {
    const std::size_t n = v.coords->size();
    row_.assign(n, 0.0);
    if (s.whole)
      for (std::size_t j = 0; j < n && j < s.whole->size(); ++j) row_[j] = (*s.whole)[j] / divisor * scale;
    return;
  }
  const std::size_t n = v.localNodes.size();
  row_.assign(n, std::numeric_limits<double>::quiet_NaN());
  if (!s.slots) return;
  const auto& held = *s.slots;
  for (std::size_t i = 0; i < n && i < v.localNodeSlots.size(); ++i) {
    const auto [r, p] = v.localNodeSlots[i];
    if (r < 0 || static_cast<std::size_t>(r) >= held.size() || static_cast<std::size_t>(p) >= held[r].size()) continue;
    row_[i] = held[static_cast<std::size_t>(r)][static_cast<std::size_t>(p)] / divisor * scale;
  }
}

void PicResults::WriteSurfaceResultsHDF5(const PicResultView& v, bool perRank) {
  Writing(v, perRank, perRank ? firstRank_.sheath : first_.sheath, [&](results::H5File& f, bool first) {
    Group(f, first, perRank, "/sheathSURFACE_results", 1, v.deflate);
    for (std::size_t k = 0; k < 11; ++k) {
      NodeRow(v, v.sheath[k], perRank, 1.0, 1.0);
      // A node off the sheath surface holds zeros (a node this rank does
      // not hold keeps NaN).
      for (std::size_t i = 0; i < row_.size(); ++i) {
        const std::size_t j = perRank ? static_cast<std::size_t>(v.localNodes[i]) : i;
        if (!(j < v.sheathNode.size() && v.sheathNode[j]) && !(perRank && row_[i] != row_[i])) row_[i] = 0.0;
      }
      Series(f, first, std::string("sheathSURFACE_results/") + kSheathSeries[k], row_, v.deflate);
    }
  });
}

void PicResults::WriteCycleResultsHDF5(const PicResultView& v, bool perRank) {
  Writing(v, perRank, perRank ? firstRank_.cycle : first_.cycle, [&](results::H5File& f, bool first) {
    const std::string G = "/piccycleDURAVA_results";
    Group(f, first, perRank, G, 0, v.deflate);
    if (first) {
      f.EnsureGroup("/Times");
      f.InitTime("/Times/PCTime", v.time, v.deflate);
    } else {
      f.StepTime("/Times/PCTime", v.time);
    }
    for (std::size_t k = 0; k < static_cast<std::size_t>(v.species); ++k) {
      const std::string C = G + "/Cycle" + std::to_string(k + 1);
      if (first) f.EnsureGroup(C);
      NodeRow(v, v.cycleDensity[k], perRank, 1.0, v.cycleSamples);
      Series(f, first, C + "/Density", row_, v.deflate);
      NodeRow(v, v.cycleTemperature[k], perRank, kJoulev, v.cycleSamples);
      Series(f, first, C + "/Temp", row_, v.deflate);
      if (k == 0) {
        NodeRow(v, v.cyclePotential, perRank, 1.0, v.cycleSamples);
        Series(f, first, G + "/Potential", row_, v.deflate);
      }
    }
  });
}

void PicResults::PrintFluxHDF5(const PicResultView& v, bool perRank) {
  Writing(v, perRank, perRank ? firstRank_.flux : first_.flux, [&](results::H5File& f, bool first) {
    FDTime(f, first, fluxKeepsFDTime_, v.time, v.deflate);
    Group(f, first, perRank, "/picFLUX_results", 0, v.deflate);
    const auto& F = *v.fluxTally;
    const std::size_t n = perRank ? v.localNodes.size() : v.coords->size();
    for (std::size_t k = 0; k <= static_cast<std::size_t>(v.species); ++k) {
      row_.assign(n, 0.0);
      if (k < F.size())
        for (std::size_t i = 0; i < n; ++i) {
          const std::size_t j = perRank ? static_cast<std::size_t>(v.localNodes[i]) : i;
          if (j < F[k].size()) row_[i] = F[k][j] / v.subStepCount;
        }
      Series(f, first, "/picFLUX_results/Flux" + std::to_string(k), row_, v.deflate);
    }
  });
}

void PicResults::PrintDragHDF5(const PicResultView& v, bool perRank) {
  const auto& T = *v.dragTriangles;
  std::size_t begin = 0, count = T.size();
  if (perRank) {
    const auto me = static_cast<std::size_t>(v.worldRank);
    for (std::size_t r = 0; r < me && r < v.dragRankCounts.size(); ++r)
      begin += static_cast<std::size_t>(v.dragRankCounts[r]);
    count = me < v.dragRankCounts.size() ? static_cast<std::size_t>(v.dragRankCounts[me]) : 0;
    if (begin + count > T.size()) count = begin < T.size() ? T.size() - begin : 0;
  }
  Writing(v, perRank, perRank ? firstRank_.drag : first_.drag, [&](results::H5File& f, bool first) {
    FDTime(f, first, dragKeepsFDTime_, v.time, v.deflate);
    Group(f, first, perRank, "/picDRAG_results", 0, v.deflate);
    if (first && count > 0) {
      std::vector<int> rows;
      rows.reserve(5 * count);
      for (std::size_t e = begin; e < begin + count; ++e) rows.insert(rows.end(), {3, T[e][0], T[e][1], T[e][2], 0});
      f.EnsureGroup("/Mesh");
      f.WriteTable("/Mesh/DragElements", rows.data(), {count, 5}, v.deflate);
    }
    const auto& D = *v.dragTally;
    for (std::size_t k = 0; k <= static_cast<std::size_t>(v.species); ++k)
      for (std::size_t c = 0; c < 3; ++c) {
        row_.assign(count, 0.0);
        if (k < D.size())
          for (std::size_t i = 0; i < count; ++i)
            if (begin + i < D[k][c].size()) row_[i] = D[k][c][begin + i] / v.subStepCount;
        Series(f, first, "/picDRAG_results/DCoeff" + std::to_string(k) + kAxes[c], row_, v.deflate);
      }
  });
}

}  // namespace tarrow
