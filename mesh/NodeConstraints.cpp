// Which unknowns of this rank's nodes the boundary conditions fix, and the
// boundary that decides each boundary node.
#include <algorithm>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "core/Globals.h"
#include "root/ReadNew.h"

namespace {

bool Has(const BoundaryKind& kind, const char* word) { return kind.count(word) != 0; }

// Rows of the case's condition tables, checked so that no look-up reads past
// one: a missing row is an input error naming the boundary.
class CaseRows {
 public:
  explicit CaseRows(ReadNew& rn) : rn_(rn) {}
  bool ok() const { return ok_; }

  const BoundaryCondition* Boundary(int b) {
    if (b >= 0 && static_cast<std::size_t>(b) < rn_.boundaryConditions.size())
      return &rn_.boundaryConditions[static_cast<std::size_t>(b)];
    return Missing("boundary " + std::to_string(b + 1) + " has no Boundary line in durava.call");
  }
  const BoundaryCondition* Vector(int axis, int entry, int node) {
    const auto& conditions = rn_.vectorBoundaryConditions[static_cast<std::size_t>(axis)];
    if (entry >= 0 && static_cast<std::size_t>(entry) < conditions.size())
      return &conditions[static_cast<std::size_t>(entry)];
    return Missing("vector boundary condition " + std::to_string(entry + 1) + " (" + "xyz"[axis] +
                       ") of boundary node " + std::to_string(node) + " has no line",
                   "v" + std::to_string(axis) + ' ' + std::to_string(entry));
  }
  // Fluid condition of equation e and component k at entry i (boundary or velocity entry).
  const BoundaryKind* Fluid(int e, int k, int i, int node) {
    const auto& t = rn_.fluidBoundaryKinds;
    if (static_cast<std::size_t>(e) < t.size() && static_cast<std::size_t>(k) < t[static_cast<std::size_t>(e)].size()) {
      const auto& list = t[static_cast<std::size_t>(e)][static_cast<std::size_t>(k)];
      if (i >= 0 && static_cast<std::size_t>(i) < list.size()) return &list[static_cast<std::size_t>(i)];
    }
    static const char* equations[] = {"temperature", "density", "velocity x", "velocity y", "velocity z"};
    return Missing(std::string(equations[e]) + " condition of fluid component " + std::to_string(k + 1) +
                   (e < 2 ? " on boundary " + std::to_string(i + 1) : " entry " + std::to_string(i + 1)) +
                       " (boundary node " + std::to_string(node) + ") has no line in durava.call",
                   "f" + std::to_string(e) + ' ' + std::to_string(k) + ' ' + std::to_string(i));
  }
  const std::array<std::string, 7>* Circuit(int b) {
    const auto it = rn_.circuitBoundaryIndex.find(b);
    if (it != rn_.circuitBoundaryIndex.end() && it->second >= 0 &&
        static_cast<std::size_t>(it->second) < rn_.circuitDefinitions.size())
      return &rn_.circuitDefinitions[static_cast<std::size_t>(it->second)];
    if (!missingCircuit_) Missing("circuit boundary " + std::to_string(b + 1) + " has no circuit definition");
    missingCircuit_ = true;
    return nullptr;
  }

 private:
  // Once per message: every node of a boundary without its line asks again.
  std::nullptr_t Missing(const std::string& what, const std::string& key = {}) {
    if (reported_.insert(key.empty() ? what : key).second) {
      *kGCout << "Error: " << what << std::endl;
      rn_.CaseError("Error: " + what);
    }
    ok_ = false;
    return nullptr;
  }
  ReadNew& rn_;
  bool ok_ = true;
  bool missingCircuit_ = false;
  std::set<std::string> reported_;
};

const std::unordered_map<int, int>& VectorIndex(const ReadNew& rn, int axis) {
  return axis == 0 ? rn.vectorBoundaryIndexX : axis == 1 ? rn.vectorBoundaryIndexY : rn.vectorBoundaryIndexZ;
}

const std::vector<std::unordered_map<int, int>>& VelocityIndex(const ReadNew& rn, int axis) {
  return axis == 0 ? rn.velocityBoundaryIndexX : axis == 1 ? rn.velocityBoundaryIndexY : rn.velocityBoundaryIndexZ;
}

// Whether the potential of a node decided by condition `c` of boundary b is fixed.
bool PotentialFixed(ReadNew& rn, CaseRows& rows, const BoundaryCondition& c, int b) {
  switch (c.type) {
    case BoundaryType::kNull:
    case BoundaryType::kOpenCurrent: return false;
    case BoundaryType::kCircuit: {
      const auto* def = rows.Circuit(b);
      if (!def) return false;
      const std::string& input1 = (*def)[1];
      const std::string& dataFile1 = (*def)[5];
      return input1.find("Null") != std::string::npos || dataFile1.find("Null") == std::string::npos;
    }
    case BoundaryType::kSurfIDurava: return !rn.femSolver;
    default: return true;
  }
}

}  // namespace

bool MeshRecord::NodeCst() {
  ReadNew& rn = RootOf(*this);
  rn.ResolveBoundaryConditions();
  CaseRows rows(rn);
  const int components = rn.fluidComponentCount;
  for (auto& perAxis : rn.fluidBoundaryNodes)
    if (perAxis.size() < static_cast<std::size_t>(components)) perAxis.resize(static_cast<std::size_t>(components));

  // Boundary elements around each node, in element order (rows of 2, 3 or 4 nodes).
  int top = -1;
  for (const auto& row : boundaryElements)
    if (row.size() >= 3 && row.size() <= 5)
      for (std::size_t s = 0; s + 1 < row.size(); ++s) top = std::max(top, row[s]);
  std::vector<std::size_t> start(static_cast<std::size_t>(top + 2), 0);
  for (const auto& row : boundaryElements)
    if (row.size() >= 3 && row.size() <= 5)
      for (std::size_t s = 0; s + 1 < row.size(); ++s) ++start[static_cast<std::size_t>(row[s]) + 1];
  for (std::size_t v = 1; v < start.size(); ++v) start[v] += start[v - 1];
  std::vector<int> incident(start.back());
  {
    std::vector<std::size_t> fill(start.begin(), start.end() - 1);
    for (std::size_t e = 0; e < boundaryElements.size(); ++e) {
      const auto& row = boundaryElements[e];
      if (row.size() >= 3 && row.size() <= 5)
        for (std::size_t s = 0; s + 1 < row.size(); ++s) incident[fill[static_cast<std::size_t>(row[s])]++] = static_cast<int>(e);
    }
  }

  // The element visited last decides: the last in file order, or the first
  // with reversed boundaries.
  for (const int n : meshBoundaryNodes) {
    if (n < 0 || n > top) continue;
    const std::size_t b0 = start[static_cast<std::size_t>(n)], b1 = start[static_cast<std::size_t>(n) + 1];
    for (std::size_t i = 0; i < b1 - b0; ++i) {
      const int e = incident[rn.reverseBoundaries ? b1 - 1 - i : b0 + i];
      const int b = boundaryElements[static_cast<std::size_t>(e)].back();
      const int B = b + 1;
      for (int axis = 0; axis < 3; ++axis) {
        const auto& index = VectorIndex(rn, axis);
        const auto it = index.find(B);
        if (it != index.end()) vectorBoundaryNode[static_cast<std::size_t>(axis)][n] = it->second - 1;
        const auto& velocity = VelocityIndex(rn, axis);
        for (int k = 0; k < components && static_cast<std::size_t>(k) < velocity.size(); ++k) {
          const auto v = velocity[static_cast<std::size_t>(k)].find(B);
          if (v != velocity[static_cast<std::size_t>(k)].end())
            rn.fluidBoundaryNodes[static_cast<std::size_t>(axis)][static_cast<std::size_t>(k)][n] = v->second - 1;
        }
      }
      nodeBoundary[n] = b;
    }
  }

  const std::vector<int>& own = rn.rankNodes.at(static_cast<std::size_t>(kMyRank));
  rn.dirichletNodes.clear();
  rn.dirichletPositions.clear();
  rn.vectorDirichletNodes.assign(3, {});
  rn.vectorDirichletPositions.assign(3, {});
  // Positions index this partition's owned nodes, so none survives a re-partition.
  lambdaPositions.clear();
  for (std::size_t j = 0; j < own.size(); ++j) {
    const int n = own[j];
    if (!meshBoundaryNodes.count(n)) continue;
    const auto nb = nodeBoundary.find(n);
    if (nb != nodeBoundary.end()) {
      const int b = nb->second;
      if (!rn.lambdaExclusions.count(b + 1)) lambdaPositions.insert(static_cast<int>(j));
      const BoundaryCondition* condition = rows.Boundary(b);
      if (condition && PotentialFixed(rn, rows, *condition, b)) {
        rn.dirichletNodes.push_back(n);
        rn.dirichletPositions.push_back(static_cast<int>(j));
      }
    }
    for (int axis = 0; axis < 3; ++axis) {
      const auto& map = vectorBoundaryNode[static_cast<std::size_t>(axis)];
      const auto it = map.find(n);
      if (it == map.end()) continue;
      const BoundaryCondition* condition = rows.Vector(axis, it->second, n);
      if (condition && condition->type != BoundaryType::kNull) {
        rn.vectorDirichletNodes[static_cast<std::size_t>(axis)].push_back(n);
        rn.vectorDirichletPositions[static_cast<std::size_t>(axis)].push_back(static_cast<int>(j));
      }
    }
  }
  // The electric-field formulation fixes the rows of the fixed potentials.
  rn.eFixedNodes = rn.dirichletNodes;
  rn.eFixedRows = rn.dirichletPositions;

  if (rn.fluidEnabled) {
    const auto uc = static_cast<std::size_t>(components);
    rn.fluidDirichletNodes.assign(kFluidEquationCount, std::vector<std::vector<int>>(uc));
    rn.fluidDirichletPositions.assign(kFluidEquationCount, std::vector<std::vector<int>>(uc));
    const auto append = [&](int e, int k, int n, std::size_t j) {
      rn.fluidDirichletNodes[static_cast<std::size_t>(e)][static_cast<std::size_t>(k)].push_back(n);
      rn.fluidDirichletPositions[static_cast<std::size_t>(e)][static_cast<std::size_t>(k)].push_back(static_cast<int>(j));
    };
    for (int k = 0; k < components; ++k)
      for (std::size_t j = 0; j < own.size(); ++j) {
        const int n = own[j];
        if (meshBoundaryNodes.count(n)) {
          const auto nb = nodeBoundary.find(n);
          if (nb != nodeBoundary.end()) {
            if (const BoundaryKind* t = rows.Fluid(0, k, nb->second, n); t && !Has(*t, "Null")) append(0, k, n, j);
            if (const BoundaryKind* d = rows.Fluid(1, k, nb->second, n);
                d && !Has(*d, "Null") && !Has(*d, "DFlux") && !Has(*d, "EFlux") && !Has(*d, "DOpen"))
              append(1, k, n, j);
          }
          for (int axis = 0; axis < 3; ++axis) {
            const auto& map = rn.fluidBoundaryNodes[static_cast<std::size_t>(axis)][static_cast<std::size_t>(k)];
            const auto it = map.find(n);
            if (it == map.end()) continue;
            const BoundaryKind* v = rows.Fluid(2 + axis, k, it->second, n);
            if (v && !Has(*v, "Null") && !Has(*v, "Normal")) append(2 + axis, k, n, j);
          }
        } else if (fluidNullNodes.count(n)) {
          for (int e = 0; e < kFluidEquationCount; ++e) append(e, k, n, j);
        }
      }
  }

  // Every value list follows its node list, whatever kinds of boundary the case has.
  BoundarySort();
  return rows.ok();
}

void MeshRecord::BoundarySort() {
  ReadNew& rn = RootOf(*this);
  rn.EnsureBoundaryConditions();
  const auto conditionOf = [&](int b) -> const BoundaryCondition* {
    return b >= 0 && static_cast<std::size_t>(b) < rn.boundaryConditions.size()
               ? &rn.boundaryConditions[static_cast<std::size_t>(b)]
               : nullptr;
  };

  dirichletValues.assign(rn.dirichletNodes.size(), 0.0);
  vectorDirichletValues.assign(3, {});
  for (std::size_t a = 0; a < 3 && a < rn.vectorDirichletNodes.size(); ++a)
    vectorDirichletValues[a].assign(rn.vectorDirichletNodes[a].size(), 0.0);
  dirichletTimed.clear();
  dirichletBoundary.clear();
  for (const BoundaryCondition& c : rn.boundaryConditions)
    if (c.Timed()) hasTimedBoundaries = true;
  if (hasTimedBoundaries) {
    dirichletTimed.assign(rn.dirichletNodes.size(), 0.0);
    dirichletBoundary.assign(rn.dirichletNodes.size(), 0);
  }
  for (std::size_t j = 0; j < rn.dirichletNodes.size(); ++j) {
    const auto nb = nodeBoundary.find(rn.dirichletNodes[j]);
    if (nb == nodeBoundary.end()) continue;
    const BoundaryCondition* c = conditionOf(nb->second);
    if (!c) continue;
    if (c->type == BoundaryType::kRegular) {
      dirichletValues[j] = c->value;
    } else if (c->Timed()) {
      dirichletTimed[j] = 1.0;
      dirichletBoundary[j] = nb->second;
    }
  }

  for (int a = 0; a < 3 && static_cast<std::size_t>(a) < rn.vectorDirichletNodes.size(); ++a) {
    const auto& nodes = rn.vectorDirichletNodes[static_cast<std::size_t>(a)];
    const auto& conditions = rn.vectorBoundaryConditions[static_cast<std::size_t>(a)];
    const auto& map = vectorBoundaryNode[static_cast<std::size_t>(a)];
    for (std::size_t j = 0; j < nodes.size(); ++j) {
      const auto it = map.find(nodes[j]);
      if (it == map.end() || it->second < 0 || static_cast<std::size_t>(it->second) >= conditions.size()) continue;
      const BoundaryCondition& c = conditions[static_cast<std::size_t>(it->second)];
      if (c.type == BoundaryType::kRegular) vectorDirichletValues[static_cast<std::size_t>(a)][j] = c.value;
    }
  }

  if (!rn.fluidEnabled) return;
  const auto uc = static_cast<std::size_t>(std::max(rn.fluidComponentCount, 0));
  const auto& nodesOf = rn.fluidDirichletNodes;
  const auto listed = [&](std::size_t e, std::size_t k) -> const std::vector<int>& {
    static const std::vector<int> none;
    return e < nodesOf.size() && k < nodesOf[e].size() ? nodesOf[e][k] : none;
  };
  const auto conditions = [&](std::size_t e, std::size_t k) -> const std::vector<BoundaryKind>* {
    const auto& t = rn.fluidBoundaryKinds;
    return e < t.size() && k < t[e].size() ? &t[e][k] : nullptr;
  };
  fluidDirichletValues.assign(kFluidEquationCount, std::vector<std::vector<double>>(uc));
  fluidDirichletTimed.assign(kFluidEquationCount, std::vector<std::vector<double>>(uc));
  fluidDirichletBoundary.assign(kFluidEquationCount, std::vector<std::vector<int>>(uc));
  fluidTimedComponents.assign(kFluidEquationCount, std::vector<bool>(uc, false));
  for (std::size_t e = 0; e < kFluidEquationCount; ++e)
    for (std::size_t k = 0; k < uc; ++k) fluidDirichletValues[e][k].assign(listed(e, k).size(), 0.0);
  if (!rn.boundaryKinds.empty())
    for (std::size_t k = 0; k < uc; ++k)
      for (std::size_t e = 0; e < kFluidEquationCount; ++e) {
        const auto* list = conditions(e, k);
        if (!list || std::none_of(list->begin(), list->end(), [](const BoundaryKind& c) { return Has(c, "BoundFile"); }))
          continue;
        fluidTimedComponents[e][k] = true;
        fluidDirichletTimed[e][k].assign(listed(e, k).size(), 0.0);
        fluidDirichletBoundary[e][k].assign(listed(e, k).size(), 0);
      }
  for (std::size_t k = 0; k < uc; ++k)
    for (std::size_t e = 0; e < kFluidEquationCount; ++e) {
      const auto& nodes = listed(e, k);
      const auto* list = conditions(e, k);
      for (std::size_t j = 0; j < nodes.size(); ++j) {
        int entry = -1;
        if (e < 2) {
          const auto nb = nodeBoundary.find(nodes[j]);
          if (nb != nodeBoundary.end()) entry = nb->second;
        } else {
          const auto& map = rn.fluidBoundaryNodes[e - 2];
          if (k < map.size()) {
            const auto it = map[k].find(nodes[j]);
            if (it != map[k].end()) entry = it->second;
          }
        }
        // Without a condition (a node of a "Fluid_Null" body) the value stays 0.
        if (entry < 0 || !list || static_cast<std::size_t>(entry) >= list->size()) continue;
        const BoundaryKind& c = (*list)[static_cast<std::size_t>(entry)];
        if (const auto r = c.find("Regular"); r != c.end()) {
          fluidDirichletValues[e][k][j] = r->second;
        } else if (Has(c, "BoundFile") && j < fluidDirichletTimed[e][k].size()) {
          fluidDirichletTimed[e][k][j] = 1.0;
          fluidDirichletBoundary[e][k][j] = entry;
        }
      }
    }
}
