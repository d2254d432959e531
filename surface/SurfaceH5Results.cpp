#include "surface/SurfaceH5Results.h"

#include <cstddef>
#include <stdexcept>
#include <unordered_map>

#include "driver/results/H5Layer.h"
#include "surface/SurfacePotentials.h"
#include "surface/SurfaceResultRows.h"

namespace tarrow {

using results::H5File;

namespace {

constexpr const char* kGroup = "/tarrowSURF_results";
constexpr std::size_t kElementColumns = 5;

// The series of the real values, in the order of kRowReals; "Chassis#"
// follows "Chassis", the debug series come last.
constexpr const char* kRealSeries[] = {"Potential", "Norm_EF",  "EnvFlux",    "TriboFlux", "PlumeFlux",
                                       "G4Flux",    "bulkFlux", "PhotoFlux",  "Chassis",   "SEYFlux",
                                       "PlasmaFlux", "PEYFlux", "BacksFlux", "Barrier"};
static_assert(std::size(kRealSeries) == kRowReals.size());
constexpr std::size_t kChassisSeries = 8;  // "Chassis"
constexpr std::size_t kDebugSeries = 9;    // "SEYFlux" and after

const std::vector<int>& NodesOf(const SurfacePotentials& s, int e) {
  const auto r = static_cast<std::size_t>(s.meshToSolver.at(e));
  const auto N = static_cast<std::size_t>(s.DielectricCount());
  return r < N ? s.dielectricNodes.at(r) : s.conductorNodes.at(r - N);
}

}  // namespace

SurfaceH5Mesh SurfaceH5MeshOf(const SurfacePotentials& s, const std::vector<int>& elements, bool localNodes) {
  SurfaceH5Mesh m;
  const std::vector<std::vector<double>>& nodes = *s.nodesRef;
  const auto xyz = [&](int node) {
    const std::vector<double>& p = nodes.at(static_cast<std::size_t>(node - 1));
    m.nodes.insert(m.nodes.end(), {p.at(0), p.at(1), p.at(2)});
  };
  if (!localNodes)
    for (std::size_t k = 0; k < nodes.size(); ++k) xyz(static_cast<int>(k) + 1);
  std::unordered_map<int, int> local;
  m.elements.reserve(elements.size() * kElementColumns);
  for (const int e : elements) {
    const std::vector<int>& list = NodesOf(s, e);
    // Surface elements are triangles or quadrilaterals.
    if (list.size() + 1 > kElementColumns)
      throw std::logic_error("surface element " + std::to_string(e) + " has " + std::to_string(list.size()) +
                             " nodes");
    m.elements.push_back(static_cast<int>(list.size()));
    for (const int node : list) {
      if (!localNodes) {
        m.elements.push_back(node - 1);
        continue;
      }
      const auto [at, added] = local.try_emplace(node, static_cast<int>(local.size()));
      if (added) xyz(node);
      m.elements.push_back(at->second);
    }
    m.elements.resize(m.elements.size() + kElementColumns - 1 - list.size(), 0);
  }
  return m;
}

std::string SurfaceSerialPath(const std::string& dir) {
  return dir.empty() ? "DURAVA_results.h5" : dir + "/DURAVA_results.h5";
}

std::string SurfaceRankPath(const std::string& dir, int worldRank) {
  const std::string name = "vuzUVORIZ_results" + std::to_string(worldRank) + ".h5";
  return dir.empty() ? name : dir + "/" + name;
}

void SurfaceH5Writer::Write(const std::string& path, bool& made, double t, const std::vector<SurfaceResultRow>& rows,
                            const SurfaceH5Mesh* mesh, int deflate, bool debug) {
  const bool first = first_;
  if (first && !mesh) throw std::logic_error("the first surface results step of " + path + " has no mesh");
  // Per-rank files take the newest format the library writes, for readers
  // that follow the run; no file is left in single-writer mode.
  H5File f = first ? H5File::OpenResult(path, made, kind_ == Kind::PerRank ? H5File::Format::Latest
                                                                           : H5File::Format::Default)
                   : H5File::Open(path);
  if (first) {
    f.CreateGroup(kGroup);
    f.EnsureGroup("/Times");
    f.InitTime("/Times/SCTime", t, deflate);
    f.EnsureGroup("/Mesh");
    const auto nodes = static_cast<std::uint64_t>(mesh->nodes.size() / 3);
    const auto elements = static_cast<std::uint64_t>(mesh->elements.size() / kElementColumns);
    const auto writeNodes = [&] { f.WriteTable("/Mesh/SCNodes", mesh->nodes.data(), {nodes, 3}, deflate); };
    const auto writeElements = [&] {
      f.WriteTable("/Mesh/SCElements", mesh->elements.data(), {elements, kElementColumns}, deflate);
    };
    if (kind_ == Kind::PerRank) {
      writeNodes();
      writeElements();
    } else {
      writeElements();
      writeNodes();
    }
  } else {
    f.StepTime("/Times/SCTime", t);
  }
  // The columns of every series in one pass over the rows.
  const std::size_t n = rows.size(), series = debug ? kRowReals.size() : kDebugSeries;
  names_.resize(n);
  ints_.resize(n);
  reals_.resize(series * n);
  for (std::size_t k = 0; k < n; ++k) {
    const SurfaceResultRow& r = rows[k];
    names_[k] = r.material.c_str();
    ints_[k] = r.chassis;
    for (std::size_t q = 0; q < series; ++q) reals_[q * n + k] = r.*kRowReals[q];
  }
  const std::string group = std::string(kGroup) + "/";
  const auto row = [&](const std::string& name, const auto* values) {
    if (first) f.InitRow(group + name, values, n, deflate);
    else f.StepRow(group + name, values, n);
  };
  row("Material", names_.data());
  for (std::size_t q = 0; q < series; ++q) {
    row(kRealSeries[q], reals_.data() + q * n);
    if (q == kChassisSeries) row("Chassis#", ints_.data());
  }
  f.Close();
  first_ = false;
}

}  // namespace tarrow
