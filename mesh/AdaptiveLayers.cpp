// Node directions and limits, layer extrusion, re-attachment, fillers and
// the element checks of the adaptive surface layers.
#include "mesh/AdaptiveLayers.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "linalg/VectorOps.h"

namespace tarrow::adapt {

namespace {

Point Minus(const Point& a, const Point& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
Point CrossP(const Point& a, const Point& b) {
  return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
double DotP(const Point& a, const Point& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
double Det(const Point& a, const Point& b, const Point& c) { return DotP(a, CrossP(b, c)); }

std::size_t Nodes(const std::vector<int>& row) { return row.empty() ? 0 : row.size() - 1; }
bool FaceKind(const std::vector<int>& row) { return Nodes(row) == 3 || Nodes(row) == 4; }

// Unit normal of (x1 - x0) x (x2 - x0); not finite for collinear points.
Point UnitNormal(const Point& x0, const Point& x1, const Point& x2) {
  const Point n = CrossP(Minus(x1, x0), Minus(x2, x0));
  const double len = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
  return {n[0] / len, n[1] / len, n[2] / len};
}

// Edges (a, c) tested for the ray of the node at each position.
constexpr int kQuadEdges[4][2][2] = {{{3, 2}, {1, 2}}, {{3, 2}, {0, 3}}, {{0, 1}, {0, 3}}, {{0, 1}, {1, 2}}};
constexpr int kTriEdges[3][2] = {{2, 1}, {0, 2}, {1, 0}};

// Corner (c, three neighbours in right-handed order) of each kind.
constexpr int kHexCorners[8][4] = {{0, 1, 3, 4}, {1, 2, 0, 5}, {2, 3, 1, 6}, {3, 0, 2, 7},
                                   {4, 7, 5, 0}, {5, 4, 6, 1}, {6, 5, 7, 2}, {7, 6, 4, 3}};
constexpr int kWedgeCorners[6][4] = {{0, 1, 2, 3}, {1, 2, 0, 4}, {2, 0, 1, 5},
                                     {3, 5, 4, 0}, {4, 3, 5, 1}, {5, 4, 3, 2}};

// Trilinear hexahedron or linear-triangle-times-line wedge: the Jacobian
// determinant at local point (r, s, t) in [0, 1]^3 (wedge: r, s in the
// triangle).
double HexJacobian(const std::vector<Point>& x, const std::vector<int>& row, double r, double s, double t) {
  const auto X = [&](int i) { return x[static_cast<std::size_t>(row[static_cast<std::size_t>(i)])]; };
  const double R[2] = {1 - r, r}, S[2] = {1 - s, s}, T[2] = {1 - t, t};
  // Local corner (i, j, k) of the Elmer order.
  constexpr int kIndex[2][2][2] = {{{0, 4}, {3, 7}}, {{1, 5}, {2, 6}}};
  Point dr{}, ds{}, dt{};
  for (int i = 0; i < 2; ++i)
    for (int j = 0; j < 2; ++j)
      for (int k = 0; k < 2; ++k) {
        const Point p = X(kIndex[i][j][k]);
        const double gr = (i ? 1.0 : -1.0) * S[j] * T[k];
        const double gs = R[i] * (j ? 1.0 : -1.0) * T[k];
        const double gt = R[i] * S[j] * (k ? 1.0 : -1.0);
        for (int c = 0; c < 3; ++c) {
          dr[c] += gr * p[c];
          ds[c] += gs * p[c];
          dt[c] += gt * p[c];
        }
      }
  return Det(dr, ds, dt);
}

double WedgeJacobian(const std::vector<Point>& x, const std::vector<int>& row, double r, double s, double t) {
  const auto X = [&](int i) { return x[static_cast<std::size_t>(row[static_cast<std::size_t>(i)])]; };
  const double N[3] = {1 - r - s, r, s};
  Point dr{}, ds{}, dt{};
  for (int c = 0; c < 3; ++c) {
    const double b0 = X(0)[c], b1 = X(1)[c], b2 = X(2)[c], t0 = X(3)[c], t1 = X(4)[c], t2 = X(5)[c];
    dr[c] = (1 - t) * (b1 - b0) + t * (t1 - t0);
    ds[c] = (1 - t) * (b2 - b0) + t * (t2 - t0);
    dt[c] = N[0] * (t0 - b0) + N[1] * (t1 - b1) + N[2] * (t2 - b2);
  }
  return Det(dr, ds, dt);
}

}  // namespace

void NodeDirections(const std::vector<Point>& x, const Rows& faces, FaceTables& t, std::vector<Point>& N,
                    std::vector<double>& limit) {
  const std::size_t nodes = x.size();
  std::vector<Point> sum(nodes, Point{0.0, 0.0, 0.0});
  std::vector<double> count(nodes, 0.0);
  t.flipped.assign(faces.size(), 0);
  for (std::size_t b = 0; b < faces.size(); ++b) {
    const std::vector<int>& row = faces[b];
    if (!FaceKind(row)) continue;
    const auto X = [&](std::size_t i) { return x[static_cast<std::size_t>(row[i])]; };
    const Point m = UnitNormal(X(0), X(1), X(2));
    if (DotP(m, t.normal[b]) < 0.0) t.flipped[b] = 1;
    for (std::size_t i = 0; i < Nodes(row); ++i) {
      const auto p = static_cast<std::size_t>(row[i]);
      for (int c = 0; c < 3; ++c) sum[p][c] += t.normal[b][c];
      count[p] += 1.0;
    }
  }
  N.assign(nodes, Point{0.0, 0.0, 0.0});
  for (std::size_t p = 0; p < nodes; ++p)
    if (count[p] > 0.0)
      for (int c = 0; c < 3; ++c) N[p][c] = sum[p][c] / count[p];
  limit.assign(nodes, 1e12);
  for (std::size_t b = 0; b < faces.size(); ++b) {
    const std::vector<int>& row = faces[b];
    if (!FaceKind(row)) continue;
    const std::size_t n = Nodes(row);
    const Point& nb = t.normal[b];
    for (std::size_t k = 0; k < n; ++k) {
      const auto pk = static_cast<std::size_t>(row[k]);
      const Point& Xk = x[pk];
      const Point Y{Xk[0] + N[pk][0], Xk[1] + N[pk][1], Xk[2] + N[pk][2]};
      const int edges = n == 4 ? 2 : 1;
      for (int e = 0; e < edges; ++e) {
        const int a = n == 4 ? kQuadEdges[k][e][0] : kTriEdges[k][0];
        const int c = n == 4 ? kQuadEdges[k][e][1] : kTriEdges[k][1];
        const Point& Xa = x[static_cast<std::size_t>(row[static_cast<std::size_t>(a)])];
        const Point& Xc = x[static_cast<std::size_t>(row[static_cast<std::size_t>(c)])];
        const Point P0{Xa[0] + 1e-4 * nb[0], Xa[1] + 1e-4 * nb[1], Xa[2] + 1e-4 * nb[2]};
        double tp = 0.0;
        if (::Intersect(P0, Xa, Xc, Xk, Y, tp) && 0.8 * tp < limit[pk]) limit[pk] = 0.8 * tp;
      }
    }
  }
}

void LayerPositions(bool surfaceMode, int n, double D, double limit, std::vector<double>& pos) {
  pos.assign(static_cast<std::size_t>(n), 0.0);
  double lim = limit;
  if (D <= n * limit) lim = D / n;
  const double rem = std::max(0.0, D - n * lim);
  for (int l = 1; l <= n; ++l) {
    const double grow = surfaceMode ? 1.0 : (0.5 * l + 1) * (0.5 * l + 1);
    pos[static_cast<std::size_t>(l - 1)] = rem * l * grow / n + lim * l;
  }
  const double P = pos.back();
  for (int l = 1; l < n; ++l) {
    double& p = pos[static_cast<std::size_t>(l - 1)];
    p = P > 0.0 ? p * D / P : 0.0;
  }
  pos.back() = D;
}

bool BuildLayers(const LayerSettings& s, const std::vector<Point>& coords, const Rows& elements, const Rows& faces,
                 const FaceTables& t, const std::vector<Point>& N, const std::vector<double>& limit, LayerResult& out) {
  const int n = s.layers;
  const std::size_t oldNodes = coords.size();
  const std::size_t oldElements = elements.size();
  out.coords = coords;
  out.elements = elements;

  // Surface nodes in the order the layered faces first touch them.
  std::vector<int> slot(oldNodes, -1);
  std::vector<int> surface;
  for (std::size_t b = 0; b < faces.size(); ++b) {
    if (!t.layered[b]) continue;
    for (std::size_t i = 0; i < Nodes(faces[b]); ++i) {
      const int p = faces[b][i];
      if (slot[static_cast<std::size_t>(p)] < 0) {
        slot[static_cast<std::size_t>(p)] = static_cast<int>(surface.size());
        surface.push_back(p);
      }
    }
  }
  const std::size_t S = surface.size();
  const auto layerNode = [&](int l, int p) {
    return static_cast<int>(oldNodes + static_cast<std::size_t>(l - 1) * S +
                            static_cast<std::size_t>(slot[static_cast<std::size_t>(p)]));
  };
  std::vector<double> pos;
  std::vector<std::vector<double>> positions(S);
  for (std::size_t k = 0; k < S; ++k) {
    const auto p = static_cast<std::size_t>(surface[k]);
    LayerPositions(s.surfaceMode, n, std::min(limit[p], s.length), s.limit, positions[k]);
  }
  out.coords.reserve(oldNodes + static_cast<std::size_t>(n) * S);
  for (int l = 1; l <= n; ++l)
    for (std::size_t k = 0; k < S; ++k) {
      const auto p = static_cast<std::size_t>(surface[k]);
      const double d = positions[k][static_cast<std::size_t>(l - 1)];
      out.coords.push_back({coords[p][0] + d * N[p][0], coords[p][1] + d * N[p][1], coords[p][2] + d * N[p][2]});
    }
  for (std::size_t k = 0; k < S; ++k) out.surfaceTopNode[surface[k]] = layerNode(n, surface[k]);

  // Layer elements.
  for (int l = 1; l <= n; ++l)
    for (std::size_t b = 0; b < faces.size(); ++b) {
      if (!t.layered[b]) continue;
      const std::vector<int>& row = faces[b];
      const std::size_t m = Nodes(row);
      int body = 0;
      if (s.surfaceMode) body = s.patch[b] ? s.patchBody : s.otherBody;
      else if (s.stackUp) body = s.maxBody + 1 + (l - 1) * s.boundaryCount + s.boundaryIndex.at(row.back());
      else body = elements[static_cast<std::size_t>(t.growParent[b])].back();
      int a[4], top[4];
      for (std::size_t k = 0; k < m; ++k) {
        a[k] = l == 1 ? row[k] : layerNode(l - 1, row[k]);
        top[k] = layerNode(l, row[k]);
      }
      std::vector<int> e;
      if (m == 4) e = t.flipped[b] ? std::vector<int>{a[3], a[2], a[1], a[0], top[3], top[2], top[1], top[0], body}
                                   : std::vector<int>{a[0], a[1], a[2], a[3], top[0], top[1], top[2], top[3], body};
      else e = t.flipped[b] ? std::vector<int>{a[0], a[2], a[1], top[0], top[2], top[1], body}
                            : std::vector<int>{a[0], a[1], a[2], top[0], top[1], top[2], body};
      const int index = static_cast<int>(out.elements.size());
      out.elements.push_back(std::move(e));
      out.checked.push_back(index);
      out.layerElementsOfFace[static_cast<int>(b)].push_back(index);
      if (s.surfaceMode && s.patch[b]) {
        out.layerConductivity[index] = s.conductivity[b];
        out.layerPermittivity[index] = s.permittivity[b];
      } else {
        out.plainLayerElements.insert(index);
      }
    }

  // Bodies the layers grow into at each surface node: only their elements
  // are moved onto the outermost layer, so that at an interface the body on
  // the far side keeps its faces on the surface.
  std::vector<std::vector<int>> grow(S);
  for (std::size_t b = 0; b < faces.size(); ++b) {
    if (!t.layered[b]) continue;
    const int body = elements[static_cast<std::size_t>(t.growParent[b])].back();
    for (std::size_t i = 0; i < Nodes(faces[b]); ++i) {
      std::vector<int>& g = grow[static_cast<std::size_t>(slot[static_cast<std::size_t>(faces[b][i])])];
      if (std::find(g.begin(), g.end(), body) == g.end()) g.push_back(body);
    }
  }
  const auto grows = [&](int p, int body) {
    const int k = slot[static_cast<std::size_t>(p)];
    if (k < 0) return false;
    const std::vector<int>& g = grow[static_cast<std::size_t>(k)];
    return std::find(g.begin(), g.end(), body) != g.end();
  };
  std::vector<char> rewired(oldElements, 0);
  for (std::size_t e = 0; e < oldElements; ++e) {
    std::vector<int>& row = out.elements[e];
    const int body = row.back();
    for (std::size_t i = 0; i + 1 < row.size(); ++i)
      if (grows(row[i], body)) {
        row[i] = layerNode(n, row[i]);
        rewired[e] = 1;
      }
    if (rewired[e]) out.checked.push_back(static_cast<int>(e));
  }

  // Fillers between a boundary face next to the layers and the element that
  // rested on it and now rests on the layers.
  for (std::size_t b = 0; b < faces.size(); ++b) {
    const std::vector<int>& row = faces[b];
    if (t.layered[b] || !FaceKind(row)) continue;
    const int parent = t.parent[b];
    if (parent < 0 || !rewired[static_cast<std::size_t>(parent)]) continue;
    const int parentBody = elements[static_cast<std::size_t>(parent)].back();
    const std::size_t m = Nodes(row);
    int hit[4];
    int hits = 0;
    for (std::size_t k = 0; k < m; ++k)
      if (grows(row[k], parentBody)) hit[hits++] = static_cast<int>(k);
    if (hits == 0) continue;
    int body = parentBody;
    const bool coated = s.surfaceMode && s.patch[b];
    if (s.surfaceMode) body = coated ? s.patchBody : s.otherBody;
    const bool f = t.flipped[b];
    const char* unhandled = nullptr;
    if (m == 4) {
      if (hits == 1) unhandled = "080923b";
      else if (hits > 2) unhandled = "080923c";
      else if (hit[0] == 0 && hit[1] == 2) unhandled = "080923d";
      else if (hit[0] == 1 && hit[1] == 3) unhandled = "080923e";
    } else if (hits == 3) {
      unhandled = "080923a";
    }
    if (unhandled) {
      out.error = std::string("Unexpected boundary matching: Code ") + unhandled + ": boundary element " +
                  std::to_string(b + 1) + " (boundary " + std::to_string(row.back() + 1) +
                  ") meets the layers in a way no filler closes, layer 1";
      return false;
    }
    for (int l = 1; l <= n; ++l) {
      int p[4];
      for (std::size_t k = 0; k < m; ++k) p[k] = row[k];
      for (int h = 0; h < hits; ++h)
        if (l > 1) p[hit[h]] = layerNode(l - 1, row[static_cast<std::size_t>(hit[h])]);
      const int tA = layerNode(l, row[static_cast<std::size_t>(hit[0])]);
      const int tB = hits > 1 ? layerNode(l, row[static_cast<std::size_t>(hit[1])]) : -1;
      Rows built;
      if (m == 4) {
        const int key = hit[0] * 4 + hit[1];
        if (key == 1)  // (0, 1)
          built.push_back(f ? std::vector<int>{p[0], tA, p[3], p[1], tB, p[2]}
                            : std::vector<int>{p[1], tB, p[2], p[0], tA, p[3]});
        else if (key == 3 || key == 6)  // (0, 3), (1, 2)
          built.push_back(f ? std::vector<int>{p[3], tB, p[2], p[0], tA, p[1]}
                            : std::vector<int>{p[0], tA, p[1], p[3], tB, p[2]});
        else  // (2, 3)
          built.push_back(f ? std::vector<int>{p[0], tB, p[3], p[1], tA, p[2]}
                            : std::vector<int>{p[1], tA, p[2], p[0], tB, p[3]});
      } else {
        built.push_back(f ? std::vector<int>{p[0], p[2], p[1], tA} : std::vector<int>{p[0], p[1], p[2], tA});
        if (hits == 2) {
          if (hit[0] == 0)
            built.push_back(f ? std::vector<int>{p[2], tB, p[1], tA} : std::vector<int>{p[1], tB, p[2], tA});
          else  // hits (1, 2): the second tetrahedron spans p0, p2 and both layer nodes
            built.push_back(f ? std::vector<int>{tB, p[2], p[0], tA} : std::vector<int>{p[2], tB, p[0], tA});
        }
      }
      for (std::vector<int>& e : built) {
        e.push_back(body);
        const int index = static_cast<int>(out.elements.size());
        out.elements.push_back(std::move(e));
        out.checked.push_back(index);
        if (coated) {
          out.layerConductivity[index] = s.conductivity[b];
          out.layerPermittivity[index] = s.permittivity[b];
        }
      }
    }
  }
  return true;
}

std::size_t CornerJacobians(const std::vector<Point>& x, const std::vector<int>& row, std::array<double, 8>& out) {
  const auto X = [&](int i) -> const Point& { return x[static_cast<std::size_t>(row[static_cast<std::size_t>(i)])]; };
  const auto corners = [&](const int (*table)[4], std::size_t count) {
    for (std::size_t c = 0; c < count; ++c) {
      const int* k = table[c];
      const Point& o = X(k[0]);
      out[c] = Det(Minus(X(k[1]), o), Minus(X(k[2]), o), Minus(X(k[3]), o));
    }
    return count;
  };
  switch (Nodes(row)) {
    case 8: return corners(kHexCorners, 8);
    case 6: return corners(kWedgeCorners, 6);
    case 4: {
      const Point& o = X(0);
      out[0] = Det(Minus(X(1), o), Minus(X(2), o), Minus(X(3), o)) / 6.0;
      return 1;
    }
    default: return 0;
  }
}

std::vector<double> CornerJacobians(const std::vector<Point>& x, const std::vector<int>& row) {
  std::array<double, 8> j{};
  const std::size_t n = CornerJacobians(x, row, j);
  return std::vector<double>(j.begin(), j.begin() + static_cast<std::ptrdiff_t>(n));
}

double ExactVolume(const std::vector<Point>& x, const std::vector<int>& row) {
  // Two Gauss points per direction integrate the degree-2 Jacobians exactly.
  const double g[2] = {0.5 - 0.5 / std::sqrt(3.0), 0.5 + 0.5 / std::sqrt(3.0)};
  switch (Nodes(row)) {
    case 8: {
      double v = 0.0;
      for (double r : g)
        for (double s : g)
          for (double t : g) v += 0.125 * HexJacobian(x, row, r, s, t);
      return v;
    }
    case 6: {
      // Linear in the triangle: its centroid; quadratic along the line.
      double v = 0.0;
      for (double t : g) v += 0.5 * 0.5 * WedgeJacobian(x, row, 1.0 / 3.0, 1.0 / 3.0, t);
      return v;
    }
    case 4: return CornerJacobians(x, row)[0];
    default: return 0.0;
  }
}

}  // namespace tarrow::adapt
