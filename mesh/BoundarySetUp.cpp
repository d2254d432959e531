// Boundary elements: the face of a volume element that each one is, the
// unit normal into that element, its area and its owner; and the numbering
// of the circuit boundaries.
#include <algorithm>
#include <array>
#include <cmath>
#include <ostream>
#include <string>
#include <vector>

#include "core/Globals.h"
#include "mesh/MeshSetUp.h"
#include "mesh/ShapeTerms.h"
#include "root/ReadNew.h"

namespace {

// One face of an element kind: its corners (the last -1 on a triangle) and
// the corners A, B, C of the normal (B - A) x (C - A), which points into an
// element listed right-handed.
struct Face {
  std::array<int, 4> corners;
  std::array<int, 3> normal;
};

constexpr Face kHexFaces[] = {{{0, 1, 2, 3}, {1, 2, 0}}, {{4, 5, 6, 7}, {6, 5, 7}}, {{0, 1, 5, 4}, {0, 4, 1}},
                              {{1, 2, 6, 5}, {1, 5, 2}}, {{2, 3, 7, 6}, {2, 6, 3}}, {{3, 0, 4, 7}, {3, 7, 0}}};
constexpr Face kWedgeFaces[] = {{{0, 1, 2, -1}, {1, 2, 0}}, {{0, 1, 4, 3}, {3, 4, 0}}, {{0, 2, 5, 3}, {2, 5, 0}},
                                {{1, 2, 5, 4}, {4, 5, 1}}, {{3, 4, 5, -1}, {5, 4, 3}}};
constexpr Face kTetFaces[] = {{{0, 1, 3, -1}, {1, 0, 3}}, {{1, 2, 3, -1}, {1, 3, 2}}, {{0, 1, 2, -1}, {0, 1, 2}},
                              {{0, 2, 3, -1}, {0, 2, 3}}};

// Local position of node v in the element's node list, -1 when absent.
int PositionOf(const std::vector<int>& row, std::size_t nodes, int v) {
  for (std::size_t j = 0; j < nodes; ++j)
    if (row[j] == v) return static_cast<int>(j);
  return -1;
}

}  // namespace

bool MeshRecord::MatchElements(int e, int k, int a, int b, int c) {
  const ReadNew& rn = RootOf(*this);
  const auto& row = volumeElements[static_cast<std::size_t>(e)];
  const std::size_t nodes = row.size() - 1;
  const Face* faces = nullptr;
  std::size_t faceCount = 0;
  if (nodes == static_cast<std::size_t>(hexNodes)) faces = kHexFaces, faceCount = std::size(kHexFaces);
  else if (nodes == static_cast<std::size_t>(wedgeNodes)) faces = kWedgeFaces, faceCount = std::size(kWedgeFaces);
  else if (nodes == static_cast<std::size_t>(tetNodes)) faces = kTetFaces, faceCount = std::size(kTetFaces);
  else return false;
  const int pa = PositionOf(row, nodes, a), pb = PositionOf(row, nodes, b), pc = PositionOf(row, nodes, c);
  if (pa < 0 || pb < 0 || pc < 0) return false;
  const auto onFace = [](const Face& f, int p) { return std::find(f.corners.begin(), f.corners.end(), p) != f.corners.end(); };
  const Face* face = nullptr;
  for (std::size_t f = 0; f < faceCount && !face; ++f)
    if (onFace(faces[f], pa) && onFace(faces[f], pb) && onFace(faces[f], pc)) face = &faces[f];
  if (!face) return false;

  const int body = row.back();
  if (rn.picEnabled && rn.picBodySpecialAny && body >= 0 &&
      static_cast<std::size_t>(body) < rn.picBodyHasSpecial.size() && rn.picBodyHasSpecial[static_cast<std::size_t>(body)] == 1) {
    boundaryRoughParents[static_cast<std::size_t>(k)] = e;
    return true;
  }
  const auto& A = meshNodeCoords[static_cast<std::size_t>(row[static_cast<std::size_t>(face->normal[0])])];
  const auto& B = meshNodeCoords[static_cast<std::size_t>(row[static_cast<std::size_t>(face->normal[1])])];
  const auto& C = meshNodeCoords[static_cast<std::size_t>(row[static_cast<std::size_t>(face->normal[2])])];
  const double u[3] = {B[0] - A[0], B[1] - A[1], B[2] - A[2]};
  const double w[3] = {C[0] - A[0], C[1] - A[1], C[2] - A[2]};
  double n[3] = {u[1] * w[2] - u[2] * w[1], u[2] * w[0] - u[0] * w[2], u[0] * w[1] - u[1] * w[0]};
  // The corner order gives the inward normal of an element listed
  // right-handed; the side the element's centroid lies on decides, so that
  // the order its nodes are listed in never turns the normal.
  double inward = 0.0;
  for (int d = 0; d < 3; ++d) {
    double c = 0.0;
    for (std::size_t j = 0; j < nodes; ++j) c += meshNodeCoords[static_cast<std::size_t>(row[j])][static_cast<std::size_t>(d)];
    inward += n[d] * (c / static_cast<double>(nodes) - A[static_cast<std::size_t>(d)]);
  }
  if (inward < 0.0)
    for (double& v : n) v = -v;
  const double scale = std::sqrt(1.0 / (n[0] * n[0] + n[1] * n[1] + n[2] * n[2]));
  // A face of no area keeps the zero normal; the set-up reports it.
  auto& normal = boundaryNormals[static_cast<std::size_t>(k)];
  normal = {0.0, 0.0, 0.0};
  if (std::isfinite(scale))
    for (int d = 0; d < 3; ++d) normal[static_cast<std::size_t>(d)] = n[d] * scale;
  boundaryParents[static_cast<std::size_t>(k)] = e;
  return true;
}

namespace tarrow::mesh {

namespace {

// Per marked node, the distinct elements holding it, in element order (CSR).
struct Around {
  std::vector<int> start;  // per node, + 1; empty rows for unmarked nodes
  std::vector<int> elements;
};

Around ElementsAround(const ReadNew& rn, const std::vector<char>& marked) {
  Around a;
  const auto N = marked.size();
  a.start.assign(N + 1, 0);
  for (const auto& row : rn.volumeElements)
    for (std::size_t j = 0; j + 1 < row.size(); ++j)
      if (marked[static_cast<std::size_t>(row[j])]) ++a.start[static_cast<std::size_t>(row[j]) + 1];
  for (std::size_t v = 0; v < N; ++v) a.start[v + 1] += a.start[v];
  a.elements.assign(static_cast<std::size_t>(a.start[N]), -1);
  std::vector<int> fill(a.start.begin(), a.start.end() - 1);
  for (std::size_t e = 0; e < rn.volumeElements.size(); ++e) {
    const auto& row = rn.volumeElements[e];
    for (std::size_t j = 0; j + 1 < row.size(); ++j) {
      const auto v = static_cast<std::size_t>(row[j]);
      if (!marked[v]) continue;
      int& f = fill[v];
      if (f > a.start[v] && a.elements[static_cast<std::size_t>(f) - 1] == static_cast<int>(e)) continue;
      a.elements[static_cast<std::size_t>(f++)] = static_cast<int>(e);
    }
  }
  // Rows keep their unused tail at -1: repeated nodes of one element.
  return a;
}

}  // namespace

// Every rank searches every face with the same candidates and rule, so the
// tables agree everywhere without a message per face.
void BoundarySetUp(ReadNew& rn, bool surfaceLayerCheck) {
  const auto M = rn.boundaryElements.size();
  const auto N = rn.meshNodeCoords.size();
  const bool rough = rn.picEnabled && rn.picBodySpecialAny;
  rn.boundaryNormals.assign(M, {0.0, 0.0, 0.0});
  rn.boundaryParents.assign(M, -1);
  rn.boundaryAreas.assign(M, 0.0);
  if (rough) rn.boundaryRoughParents.assign(M, -1);
  rn.boundaryOwnerRank.clear();
  rn.boundaryOwnerRank.reserve(M);
  rn.rankBoundaries.assign(static_cast<std::size_t>(std::max(kWorldSize, rn.rankCount)), {});
  rn.elementBoundaryNumber.clear();
  const bool firstNodes = kMyRank == kMPIControl || rn.hdf5Parallel;

  // Faces: triangles on (A, B, C), quadrilaterals matched on (A, B, D).
  const auto tri = static_cast<std::size_t>(rn.boundaryTriNodes) + 1;
  const auto quad = static_cast<std::size_t>(rn.boundaryQuadNodes) + 1;
  std::vector<char> face(M, 0);
  std::vector<char> marked(N, 0);
  for (std::size_t b = 0; b < M; ++b) {
    const auto& L = rn.boundaryElements[b];
    if (L.size() != tri && L.size() != quad) continue;
    bool inMesh = true;
    for (std::size_t j = 0; j + 1 < L.size(); ++j) inMesh = inMesh && L[j] >= 0 && static_cast<std::size_t>(L[j]) < N;
    if (!inMesh) {
      MeshError(rn, "boundary element " + std::to_string(b + 1) + " names a node outside the mesh");
      continue;
    }
    face[b] = 1;
    marked[static_cast<std::size_t>(L[0])] = 1;
  }
  const Around around = ElementsAround(rn, marked);

  // Per boundary number: a surface-charge boundary, checked against the layers.
  std::vector<char> surfaceCharge(rn.boundaryConditions.size(), 0);
  if (surfaceLayerCheck)
    for (std::size_t c = 0; c < surfaceCharge.size(); ++c)
      surfaceCharge[c] = rn.boundaryConditions[c].type == BoundaryType::kSurfIDurava ? 1 : 0;
  const auto inLayers = [&](int e) {
    const int body = rn.volumeElements[static_cast<std::size_t>(e)].back();
    return body == rn.layerBodyPatch || body == rn.layerBodyOther;
  };
  for (std::size_t b = 0; b < M; ++b) {
    const auto& L = rn.boundaryElements[b];
    const int c = L.empty() ? -1 : L.back();
    int owner = 0;
    if (face[b]) {
      const auto P = [&](std::size_t j) { return rn.meshNodeCoords[static_cast<std::size_t>(L[j])].data(); };
      const bool isTri = L.size() == tri;
      rn.boundaryAreas[b] = isTri ? shape_detail::HeronArea(P(0), P(1), P(2))
                                  : shape_detail::HeronArea(P(0), P(1), P(2)) + shape_detail::HeronArea(P(2), P(3), P(0));
      const int A = L[0], B = L[1], C = isTri ? L[2] : L[3];
      if (firstNodes) rn.boundaryByFirstNode[A] = static_cast<int>(b);
      const bool charged = c >= 0 && static_cast<std::size_t>(c) < surfaceCharge.size() && surfaceCharge[static_cast<std::size_t>(c)];
      bool found = false;
      const auto v = static_cast<std::size_t>(A);
      for (int k = around.start[v]; k < around.start[v + 1]; ++k) {
        const int e = around.elements[static_cast<std::size_t>(k)];
        if (e < 0) break;
        if (charged && !inLayers(e)) continue;
        if (rn.MatchElements(e, static_cast<int>(b), A, B, C)) {
          found = true;
          if (surfaceLayerCheck) break;
        }
      }
      if (found) owner = rn.ownerRank[v];
      const int p = rn.boundaryParents[b];
      if (p >= 0) {
        rn.elementBoundaryNumber[p] = c;
        const auto& n = rn.boundaryNormals[b];
        if (n[0] == 0.0 && n[1] == 0.0 && n[2] == 0.0)
          MeshError(rn, "boundary element " + std::to_string(b + 1) + " (boundary " + std::to_string(c + 1) +
                            ") is a face of volume element " + std::to_string(p + 1) + " with no area");
      }
      if (charged && (p < 0 || !inLayers(p)))
        *kGCout << "problem in boundary (code 021425a) " << c << ' ' << b << std::endl;
    }
    rn.boundaryOwnerRank[static_cast<int>(b)] = owner;
    rn.rankBoundaries[static_cast<std::size_t>(owner)].push_back(static_cast<int>(b));
  }
}

void NumberCircuitBoundaries(ReadNew& rn) {
  // Restarted on every set-up, so a rebuilt mesh numbers its circuits as the first one did.
  rn.circuitBoundaryIndex.clear();
  rn.circuitBoundaryCount = 0;
  for (std::size_t c = 0; c < rn.boundaryConditions.size(); ++c) {
    const BoundaryType type = rn.boundaryConditions[c].type;
    if (type == BoundaryType::kCircuit || type == BoundaryType::kNgSpiceType)
      rn.circuitBoundaryIndex[static_cast<int>(c)] = rn.circuitBoundaryCount++;
  }
}

}  // namespace tarrow::mesh
