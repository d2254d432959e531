// Meshes that no run path builds: the mesh of the surface layers alone and
// three coarser levels by edge collapse.
#include <cstdio>
#include <iostream>
#include <map>
#include <ostream>
#include <set>
#include <sstream>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "core/Globals.h"
#include "mesh/AdaptiveFiles.h"
#include "mesh/PointOps.h"
#include "root/ReadNew.h"

using namespace point_ops;
using tarrow::mesh::FileText;

namespace {

const std::string kRule(37, '*');

std::string AdaptLine(const ReadNew& rn) {
  if (rn.adaptMeshLine.number == 0) return "durava.call \"AdaptMesh = True\"";
  return "durava.call line " + std::to_string(rn.adaptMeshLine.number) + " \"" + rn.adaptMeshLine.text + "\"";
}

bool Stacked(const ReadNew& rn, const std::vector<int>& row) {
  const std::size_t n = row.size() - 1;
  return (n == 3 || n == 4) && rn.adaptiveBoundaries.count(row.back()) > 0;
}

// Control rank's result, known to every rank of the group.
bool GroupTakesControl(bool ok) {
  if (kFEMComm == WMPI_COMM_NULL) return ok;
  int v = ok ? 1 : 0;
  WMPI_Bcast(&v, 1, WMPI_INT, kMPIControl, kFEMComm);
  return v == 1;
}

void Barrier() {
  if (kFEMComm != WMPI_COMM_NULL) WMPI_Barrier(kFEMComm);
}

// Fields right-justified in 8 columns, no separator.
void AppendField8(std::string& out, long long v) {
  char buf[32];
  const int n = std::snprintf(buf, sizeof buf, "%8lld", v);
  out.append(buf, static_cast<std::size_t>(n));
}

}  // namespace

bool MeshRecord::SpecialAdaptive() {
  ReadNew& rn = RootOf(*this);
  std::cout << "calling special adaptive mesh" << std::endl;
  const int layers = rn.adaptiveLayerCount;
  const double thickness = rn.adaptiveLayerLength;
  std::string refusal;
  if (layers < 1) refusal = "the layer count " + std::to_string(layers) + " is below 1";
  else if (!(thickness > 0.0)) refusal = "the layer thickness must be above 0";
  else if (boundaryNormals.size() != boundaryElements.size())
    refusal = "the boundary faces have no normals yet (the mesh set-up has not run)";
  if (!refusal.empty()) {
    *kGCout << "Error: special adaptive mesh refused, " << AdaptLine(rn) << ": " << refusal << std::endl;
    return false;
  }

  std::set<double> depths;
  for (int k = 1; k <= layers; ++k) depths.insert((k * thickness) / layers);
  {
    std::ostringstream s;
    s << "\n" << kRule << "\nSpecial Adaptive Layers\nLayers";
    for (double d : depths) s << " " << d;
    s << "\n" << kRule << "\n\n";
    *kGCout << s.str();
  }

  const std::size_t nodeCount = meshNodeCoords.size();
  std::vector<Point> normalSum(nodeCount, Point{0.0, 0.0, 0.0});
  std::vector<double> hits(nodeCount, 0.0);
  std::vector<char> reversed(boundaryElements.size(), 0);
  for (std::size_t k = 0; k < boundaryElements.size(); ++k) {
    const std::vector<int>& row = boundaryElements[k];
    if (!Stacked(rn, row)) continue;
    const auto X = [&](int i) { return meshNodeCoords[static_cast<std::size_t>(row[static_cast<std::size_t>(i)])]; };
    const Point n = UnitOrZero(AreaVector(X(0), X(1), X(2)));
    const Point& v = boundaryNormals[k];
    if (Dot(v, n) < 0.0) reversed[k] = 1;
    for (std::size_t i = 0; i + 1 < row.size(); ++i) {
      const auto p = static_cast<std::size_t>(row[i]);
      for (int c = 0; c < 3; ++c) normalSum[p][c] += v[c];
      hits[p] += 1.0;
    }
  }

  std::vector<Point> coords = meshNodeCoords;
  std::vector<std::vector<int>> elements;
  std::vector<std::vector<int>> bounds = boundaryElements;
  std::unordered_map<int, int> topNode;
  std::unordered_map<int, std::vector<int>> stacks;
  std::vector<std::unordered_map<int, int>> layerNode(depths.size());
  std::size_t level = 0;
  for (double d : depths) {
    std::unordered_set<int> done;
    for (const std::vector<int>& row : boundaryElements) {
      if (!Stacked(rn, row)) continue;
      for (std::size_t i = 0; i + 1 < row.size(); ++i) {
        const int p = row[i];
        if (!done.insert(p).second) continue;
        const auto sp = static_cast<std::size_t>(p);
        Point q = meshNodeCoords[sp];
        for (int c = 0; c < 3; ++c) q[c] += d * (normalSum[sp][c] / hits[sp]);
        const int m = static_cast<int>(coords.size());
        coords.push_back(q);
        layerNode[level][p] = m;
        topNode[p] = m;
      }
    }
    ++level;
  }
  for (std::size_t L = 0; L < depths.size(); ++L) {
    const bool last = L + 1 == depths.size();
    for (std::size_t k = 0; k < boundaryElements.size(); ++k) {
      const std::vector<int>& row = boundaryElements[k];
      if (!Stacked(rn, row)) continue;
      const std::size_t n = row.size() - 1;
      std::vector<int> bottom(n), top(n);
      for (std::size_t i = 0; i < n; ++i) {
        bottom[i] = L == 0 ? row[i] : layerNode[L - 1].at(row[i]);
        top[i] = layerNode[L].at(row[i]);
      }
      // A face whose node order runs against its normal gets its layers in
      // reverse order, so that every element keeps a positive volume.
      const std::vector<std::size_t> order = n == 4 ? (reversed[k] ? std::vector<std::size_t>{3, 2, 1, 0}
                                                                    : std::vector<std::size_t>{0, 1, 2, 3})
                                                    : (reversed[k] ? std::vector<std::size_t>{0, 2, 1}
                                                                    : std::vector<std::size_t>{0, 1, 2});
      std::vector<int> element, face;
      for (std::size_t i : order) element.push_back(bottom[i]);
      for (std::size_t i : order) element.push_back(top[i]);
      element.push_back(0);
      for (std::size_t i : order) face.push_back(top[i]);
      face.push_back(2);
      stacks[static_cast<int>(k)].push_back(static_cast<int>(elements.size()));
      elements.push_back(std::move(element));
      if (last) bounds.push_back(std::move(face));
    }
  }
  Barrier();

  std::vector<int> newNumber(coords.size(), -1);
  std::vector<int> numbered;
  for (const std::vector<int>& row : elements)
    for (std::size_t i = 0; i + 1 < row.size(); ++i) {
      const auto p = static_cast<std::size_t>(row[i]);
      if (newNumber[p] < 0) {
        newNumber[p] = static_cast<int>(numbered.size());
        numbered.push_back(row[i]);
      }
    }
  Barrier();

  bool ok = true;
  if (kMyRank == kMPIControl) {
    std::string error;
    ok = tarrow::mesh::OriginalMeshKept(rn, error);
    if (ok) {
      std::vector<FileText> files{{"durava.elmt", {}}, {"durava.pts", {}}, {"durava_modified.bnd", {}}};
      tarrow::mesh::AppendElementLines(files[0].second, elements, &newNumber);
      for (std::size_t j = 0; j < numbered.size(); ++j)
        tarrow::mesh::AppendNodeLine(files[1].second, j + 1, coords[static_cast<std::size_t>(numbered[j])]);
      for (std::size_t k = 0; k < bounds.size(); ++k) {
        const std::vector<int>& row = bounds[k];
        const std::size_t n = row.size() - 1;
        const int b = row.back();
        if (b == 1 || (n != 3 && n != 4)) continue;
        // A face of the old mesh that the layers do not reach has no node in
        // the layer mesh; writing it would name nodes that do not exist.
        bool inside = true;
        for (std::size_t i = 0; i < n; ++i) inside = inside && newNumber[static_cast<std::size_t>(row[i])] >= 0;
        if (!inside) continue;
        std::string& out = files[2].second;
        AppendField8(out, static_cast<long long>(k) + 1);
        AppendField8(out, b == 2 ? 2 : b + 1);
        AppendField8(out, 0);
        AppendField8(out, 0);
        AppendField8(out, n == 4 ? 404 : 303);
        for (std::size_t i = 0; i < n; ++i) AppendField8(out, newNumber[static_cast<std::size_t>(row[i])] + 1);
        out += '\n';
      }
      ok = tarrow::mesh::WriteFilesTogether(files, error);
    }
    if (!ok) *kGCout << "Error: special adaptive mesh not written: " << error << std::endl;
  }
  ok = GroupTakesControl(ok);
  Barrier();
  if (!ok) return false;
  meshNodeCoords = std::move(coords);
  volumeElements = std::move(elements);
  boundaryElements = std::move(bounds);
  boundaryQuadPartner.clear();
  for (const auto& [p, m] : topNode) surfaceTopNode[p] = m;
  for (auto& [k, list] : stacks) {
    std::vector<int>& stack = layerElementsOfFace[k];
    stack.insert(stack.end(), list.begin(), list.end());
  }
  return true;
}

bool MeshRecord::CoarseMesh() {
  ReadNew& rn = RootOf(*this);
  FemMatrix& base = rn;
  base.coarseElements.assign(3, {});
  base.coarseToFine.assign(3, {});
  base.fineToCoarse.assign(3, {});
  bool ok = true;
  for (std::size_t level = 0; level < 3; ++level) {
    const std::vector<std::vector<int>>& input = level == 0 ? volumeElements : base.coarseElements[level - 1];
    // Edge {a, b} keyed by its ends in the orientation first met, with the
    // elements that hold it; the queue orders the occurrences by jittered length.
    std::map<std::pair<int, int>, std::vector<int>> edgeElements;
    std::map<double, std::pair<int, int>> queue;
    std::unordered_map<int, int> representative;
    for (std::size_t e = 0; e < input.size(); ++e) {
      const std::vector<int>& row = input[e];
      if (row.size() < 2) continue;
      const std::size_t m = row.size() - 1;
      for (std::size_t i = 0; i < m; ++i) {
        const int a = row[i];
        representative[a] = a;
        if (meshBoundaryNodes.count(a)) continue;
        for (std::size_t j = 0; j < m; ++j) {
          const int b = row[j];
          if (b == a || meshBoundaryNodes.count(b) || edgeElements.count({b, a})) continue;
          const Point& xa = meshNodeCoords[static_cast<std::size_t>(a)];
          const Point& xb = meshNodeCoords[static_cast<std::size_t>(b)];
          const Point d = Sub(xb, xa);
          const double s = std::sqrt(Dot(d, d)) + 1e-12 * rn.uniformUnit(rn.randomEngine);
          edgeElements[{a, b}].push_back(static_cast<int>(e));
          queue[s] = {a, b};
        }
      }
    }
    std::unordered_set<int> collapsed;
    std::unordered_set<std::size_t> removed;
    for (const auto& [s, edge] : queue) {
      const auto [a, b] = edge;
      if (collapsed.count(a) || collapsed.count(b)) continue;
      collapsed.insert(a);
      collapsed.insert(b);
      representative[a] = b;
      for (int e : edgeElements[edge]) removed.insert(static_cast<std::size_t>(e));
    }
    std::vector<std::vector<int>>& out = base.coarseElements[level];
    std::unordered_map<int, int>& toFine = base.coarseToFine[level];
    std::unordered_map<int, int>& toCoarse = base.fineToCoarse[level];
    for (std::size_t e = 0; e < input.size(); ++e) {
      if (removed.count(e) || input[e].size() < 2) continue;
      const std::vector<int>& row = input[e];
      std::vector<int> next;
      next.reserve(row.size());
      for (std::size_t i = 0; i + 1 < row.size(); ++i) {
        const int r = representative.at(row[i]);
        if (!toCoarse.count(r)) {
          const int c = static_cast<int>(toCoarse.size());
          toCoarse[r] = c;
          toFine[c] = r;
        }
        next.push_back(r);
      }
      next.push_back(row.back());
      out.push_back(std::move(next));
    }
    if (kMyRank != kMPIControl) continue;
    std::string text;
    char buf[96];
    std::snprintf(buf, sizeof buf, "   %zu   %zu   1   1 %-18s\n", toFine.size(), out.size(), "scalar: Potential");
    text += buf;
    text += "#File started at: \n";
    for (std::size_t c = 0; c < toFine.size(); ++c) {
      const Point& x = meshNodeCoords[static_cast<std::size_t>(toFine.at(static_cast<int>(c)))];
      std::snprintf(buf, sizeof buf, "  %-15.6e%-15.6e%-15.6e\n", x[0], x[1], x[2]);
      text += buf;
    }
    text += "#group all\n";
    for (const std::vector<int>& row : out) {
      // Each element with its own type code and every node.
      const std::size_t n = row.size() - 1;
      const int code = n == 8 ? 808 : n == 6 ? 706 : n == 4 ? 504 : static_cast<int>(n) * 100 + static_cast<int>(n);
      std::snprintf(buf, sizeof buf, "w%d   %d    ", row.back() + 1, code);
      text += buf;
      for (std::size_t i = 0; i < n; ++i) {
        std::snprintf(buf, sizeof buf, "%-10d", toCoarse.at(row[i]));
        text += buf;
      }
      text += '\n';
    }
    const std::string name = "coarseMesh" + std::to_string(level) + ".dat";
    std::string error;
    if (!tarrow::mesh::WriteFilesTogether({{name, text}}, error)) {
      *kGCout << "Error: coarse mesh level " << level << " not written: " << error << std::endl;
      ok = false;
    }
  }
  return ok;
}
