#include "mesh/FemStepper2D.h"

#include <cmath>
#include <iostream>

#include "core/Globals.h"
#include "linalg/FemMatrix.h"

double FemStepper2D::AreaFunc(std::vector<double> a, std::vector<double> b, std::vector<double> c) {
  auto length = [](const std::vector<double>& p, const std::vector<double>& q) {
    const double dx = p[0] - q[0], dy = p[1] - q[1], dz = p[2] - q[2];
    return std::sqrt(dz * dz + (dx * dx + dy * dy));
  };
  const double r = length(a, b), g = length(a, c), m = length(c, b);
  const double s = ((r + g) + m) * 0.5;
  return std::sqrt((((s - r) * s) * (s - g)) * (s - m));
}

void FemStepper2D::ValuePopulate() {
  nodesPerSide = 31;
  const int n = nodesPerSide, cells = n - 1;
  const std::size_t N = static_cast<std::size_t>(n * n);
  for (auto* v : {&nodeValues, &previousNodeValues, &lumpedMass, &spareNodeValues1, &spareNodeValues2})
    v->resize(N, 0.0);
  for (auto* M : {&yDerivativeMatrix, &xDerivativeMatrix, &stiffnessMatrix, &massMatrix}) M->resize(N);
  triangles.resize(static_cast<std::size_t>(cells * cells * 2));
  nodeCoords.resize(N);
  auto node = [n](int i, int j) { return i + n * j; };
  for (int j = 0; j < n; ++j)
    for (int i = 0; i < n; ++i)
      nodeCoords[static_cast<std::size_t>(node(i, j))] = {(i * std::numbers::pi) / cells, (j * std::numbers::pi) / cells, 0.0};
  auto edge = [this](int a, int b) {
    boundaryEdges.push_back({a, b});
    dirichletValues[a] = 0.0;
    dirichletValues[b] = 0.0;
  };
  for (int j = 0; j < cells; ++j) edge(node(0, j), node(0, j + 1));
  for (int j = 0; j < cells; ++j) edge(node(cells, j), node(cells, j + 1));
  for (int i = 0; i < cells; ++i) edge(node(i, 0), node(i + 1, 0));
  for (int i = 0; i < cells; ++i) edge(node(i, cells), node(i + 1, cells));
  // Each square is cut from its lower right to its upper left corner; both
  // halves run counter-clockwise.
  for (int j = 0; j < cells; ++j)
    for (int i = 0; i < cells; ++i) {
      const std::size_t e = static_cast<std::size_t>(i + cells * j);
      triangles[2 * e] = {node(i, j), node(i + 1, j), node(i, j + 1)};
      triangles[2 * e + 1] = {node(i + 1, j + 1), node(i, j + 1), node(i + 1, j)};
    }
}

void FemStepper2D::MatrixBuild() {
  const std::size_t N = static_cast<std::size_t>(nodesPerSide * nodesPerSide);
  for (std::size_t k = 0; k < nodeCoords.size(); ++k)
    for (auto* M : {&yDerivativeMatrix, &xDerivativeMatrix, &stiffnessMatrix, &massMatrix}) (*M)[k].resize(N, 0.0);
  auto point = [this](int g) { return nodeCoords[static_cast<std::size_t>(g)]; };
  for (const auto& t : triangles) {
    const double d = AreaFunc(point(t[0]), point(t[1]), point(t[2])) / 6.0;
    for (int l = 0; l < 3; ++l)
      for (int m = 0; m < 3; ++m) {
        const double entry = l == m ? d : 0.5 * d;
        lumpedMass[static_cast<std::size_t>(t[l])] += entry;
        massMatrix[static_cast<std::size_t>(t[l])][static_cast<std::size_t>(t[m])] += entry;
      }
  }
  for (const auto& t : triangles) {
    const double A = AreaFunc(point(t[0]), point(t[1]), point(t[2]));
    double b[3], c[3];
    for (int l = 0; l < 3; ++l) {
      const auto& p1 = nodeCoords[static_cast<std::size_t>(t[(l + 1) % 3])];
      const auto& p2 = nodeCoords[static_cast<std::size_t>(t[(l + 2) % 3])];
      b[l] = p1[1] - p2[1];
      c[l] = -(p1[0] - p2[0]);
    }
    for (int k = 0; k < 3; ++k)
      for (int l = 0; l < 3; ++l) {
        const std::size_t r = static_cast<std::size_t>(t[k]), col = static_cast<std::size_t>(t[l]);
        xDerivativeMatrix[r][col] += b[l] / 6.0;
        yDerivativeMatrix[r][col] += c[l] / 6.0;
        stiffnessMatrix[r][col] += (b[k] * b[l] + c[k] * c[l]) / (A * 4.0);
      }
  }
}

SolveOutcome FemStepper2D::Assemble() {
  const std::size_t N = static_cast<std::size_t>(nodesPerSide * nodesPerSide);
  // The matrices hold global sums: each entry is taken once.
  DenseMatrix S(N, std::vector<double>(N, 0.0));
  std::vector<double> f(nodeCoords.size(), 0.0);
  for (std::size_t a = 0; a < N; ++a)
    for (std::size_t b = 0; b < N; ++b) {
      S[a][b] = stiffnessMatrix[a][b];
      f[a] += massMatrix[a][b];
    }
  for (const auto& [k, value] : dirichletValues) {
    const std::size_t row = static_cast<std::size_t>(k);
    std::fill(S[row].begin(), S[row].end(), 0.0);
    S[row][row] = massMatrix[row][row];
    f[row] = value;
  }
  previousNodeValues = nodeValues;
  solver_->BicGStabVectorSolveL(S, nodeValues, f, 2);
  std::cout << "2d fem test" << std::endl;
  return solver_->lastSolve;
}
