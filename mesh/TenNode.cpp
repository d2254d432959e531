#include "mesh/TenNode.h"

#include <cmath>

#include "mesh/LargeTables.h"

namespace {

using Point = std::array<double, 3>;

Point Sub(const Point& a, const Point& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }

Point Cross(const Point& a, const Point& b) {
  return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}

double Dot(const Point& a, const Point& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

// The vertex pairs of the edge nodes 4..9.
constexpr int kEdge[6][2] = {{0, 1}, {1, 2}, {0, 2}, {0, 3}, {1, 3}, {2, 3}};

std::array<int, 4> Power(int vertex, int exponent) {
  std::array<int, 4> p{};
  p[static_cast<std::size_t>(vertex)] = exponent;
  return p;
}

std::array<int, 4> Product(int p, int q) {
  std::array<int, 4> x{};
  ++x[static_cast<std::size_t>(p)];
  ++x[static_cast<std::size_t>(q)];
  return x;
}

struct Polynomial {
  TenNode::Exponents exponents;
  TenNode::Coefficients coefficients;
};

// N_m: 2 lambda^2 - lambda at a vertex, 4 lambda_p lambda_q on an edge.
Polynomial Shape(int m) {
  if (m < 4) return {{Power(m, 2), Power(m, 1)}, {2.0, -1.0}};
  return {{Product(kEdge[m - 4][0], kEdge[m - 4][1])}, {4.0}};
}

// The factors of dN_m/dx = DA_m dlambda_A/dx + DB_m dlambda_B/dx.
Polynomial FactorA(int m) {
  if (m < 4) return {{Power(m, 1)}, {2.0}};
  return {{Power(kEdge[m - 4][1], 1)}, {4.0}};
}

Polynomial FactorB(int m) {
  if (m < 4) return {{Power(m, 1), std::array<int, 4>{}}, {2.0, -1.0}};
  return {{Power(kEdge[m - 4][0], 1)}, {4.0}};
}

double Integral(const Polynomial& p, const Polynomial& q) {
  return TenNode::IntegrateTetr(p.exponents, q.exponents, p.coefficients, q.coefficients);
}

}  // namespace

TenNode::TenNode(const NodeTable& nodes, const ConnectivityTable& connectivity)
    : ElementTableFrame(nodes, connectivity) {
  Build();
}

double TenNode::IntegrateTetr(int a, int b, int c, int d) {
  auto factorial = [](int n) {
    double f = 1.0;
    for (int i = 2; i <= n; ++i) f *= i;
    return f;
  };
  return factorial(a) * factorial(b) * factorial(c) * factorial(d) / factorial(a + b + c + d + 3);
}

double TenNode::IntegrateTetr(const Exponents& pExp, const Exponents& qExp, const Coefficients& pCoef,
                              const Coefficients& qCoef) {
  double sum = 0.0;
  for (std::size_t j = 0; j < pExp.size(); ++j)
    for (std::size_t k = 0; k < qExp.size(); ++k)
      sum += pCoef[j] * qCoef[k] *
             IntegrateTetr(pExp[j][0] + qExp[k][0], pExp[j][1] + qExp[k][1], pExp[j][2] + qExp[k][2],
                           pExp[j][3] + qExp[k][3]);
  return sum;
}

void TenNode::BuildReference() {
  for (int n = 0; n < 4; ++n) refBasisIntegrals[n] = 2.0 * IntegrateTetr(2, 0, 0, 0) - IntegrateTetr(1, 0, 0, 0);
  for (int n = 4; n < 10; ++n) refBasisIntegrals[n] = 4.0 * IntegrateTetr(1, 1, 0, 0);
  for (int n = 0; n < 10; ++n) {
    const Polynomial Pn = Shape(n), An = FactorA(n), Bn = FactorB(n);
    for (int m = 0; m < 10; ++m) {
      const Polynomial Am = FactorA(m), Bm = FactorB(m);
      refMass[n][m] = Integral(Pn, Shape(m));
      refDerivA[n][m] = Integral(Pn, Am);
      refDerivB[n][m] = Integral(Pn, Bm);
      refDerivProducts[n][m] = {Integral(An, Am), Integral(An, Bm), Integral(Bn, Am), Integral(Bn, Bm)};
    }
  }
}

double TenNode::VolFunc(int e) const {
  const Point& p3 = Vertex(e, 3);
  return std::fabs(Dot(Sub(Vertex(e, 0), p3), Cross(Sub(Vertex(e, 1), p3), Sub(Vertex(e, 2), p3)))) / 6.0;
}

// 6 V_s, or 0 for a flat element.
double TenNode::SignedVolume(int e) const {
  const Point& p0 = Vertex(e, 0);
  const Point d1 = Sub(Vertex(e, 1), p0), d2 = Sub(Vertex(e, 2), p0), d3 = Sub(Vertex(e, 3), p0);
  double longest = 0.0;
  for (const Point* d : {&d1, &d2, &d3}) longest = std::fmax(longest, Dot(*d, *d));
  return shape_detail::SoundDet(Dot(d1, Cross(d2, d3)), longest);
}

double TenNode::AFunc(int e, int k) const {
  const Point &p1 = Vertex(e, (k + 1) % 4), &p2 = Vertex(e, (k + 2) % 4), &p3 = Vertex(e, (k + 3) % 4);
  return Dot(p1, Cross(p2, p3));
}

namespace {
// (-1)^(k+1) (p2 - p1) x (p3 - p1), component c, for the other three vertices.
double ScaledVertexGradient(const std::array<const Point*, 3>& p, int k, int c) {
  const Point n = Cross(Sub(*p[1], *p[0]), Sub(*p[2], *p[0]));
  return ((k + 1) % 2 == 0 ? 1.0 : -1.0) * n[static_cast<std::size_t>(c)];
}
}  // namespace

double TenNode::BFunc(int e, int k) const {
  return ScaledVertexGradient({&Vertex(e, (k + 1) % 4), &Vertex(e, (k + 2) % 4), &Vertex(e, (k + 3) % 4)}, k, 0);
}
double TenNode::CFunc(int e, int k) const {
  return ScaledVertexGradient({&Vertex(e, (k + 1) % 4), &Vertex(e, (k + 2) % 4), &Vertex(e, (k + 3) % 4)}, k, 1);
}
double TenNode::DFunc(int e, int k) const {
  return ScaledVertexGradient({&Vertex(e, (k + 1) % 4), &Vertex(e, (k + 2) % 4), &Vertex(e, (k + 3) % 4)}, k, 2);
}

void TenNode::Resize(std::size_t count) {
  large_tables::Resize(volumes, count);
  large_tables::Resize(orientations, count);
  large_tables::Resize(vertexGradients, count * 12);
}

void TenNode::Build() {
  BuildReference();
  ElementTableFrame::Build();
}

void TenNode::BuildElement(std::size_t e) {
  const int ei = static_cast<int>(e);
  volumes[e] = VolFunc(ei);
  orientations[e] = shape_detail::Orientation(SignedVolume(ei));
  if (orientations[e] == 0.0 || shape_detail::InverseAbsOrZero(6.0 * volumes[e]) == 0.0) {
    orientations[e] = 0.0;
    volumes[e] = 0.0;
    shape_detail::ReportIllDefined(ei);
  }
  for (int k = 0; k < 4; ++k) {
    const std::array<const Point*, 3> others{&Vertex(ei, (k + 1) % 4), &Vertex(ei, (k + 2) % 4),
                                             &Vertex(ei, (k + 3) % 4)};
    for (int c = 0; c < 3; ++c) vertexGradients[e * 12 + k * 3 + c] = ScaledVertexGradient(others, k, c);
  }
}

double TenNode::BasisTen(int e, int n) const { return 6.0 * refBasisIntegrals[n] * volumes[static_cast<std::size_t>(e)]; }

double TenNode::BasisTen(int e, int n, int m) const {
  return 6.0 * refMass[n][m] * volumes[static_cast<std::size_t>(e)];
}

// G = 6 V_s grad(lambda): the orientation turns it into 6 |V_s| grad(lambda),
// the reference-to-element factor of the integral.
double TenNode::DbasisTen(int e, int n, int m, int c) const {
  const double* G = &vertexGradients[static_cast<std::size_t>(e) * 12];
  const double o = orientations[static_cast<std::size_t>(e)];
  return o * (G[derivVertexA[m] * 3 + c] * refDerivA[n][m] + G[derivVertexB[m] * 3 + c] * refDerivB[n][m]);
}

// Σ over the factor pairs of ∫D_P(n) D_Q(m) G_P(n)[a] G_Q(m)[b] / (6 |V_s|).
double TenNode::DbasisTen(int e, int n, int m, int a, int b) const {
  const double* G = &vertexGradients[static_cast<std::size_t>(e) * 12];
  const double s = orientations[static_cast<std::size_t>(e)] == 0.0
                       ? 0.0
                       : 1.0 / (6.0 * volumes[static_cast<std::size_t>(e)]);
  const double un[2] = {G[derivVertexA[n] * 3 + a] * s, G[derivVertexB[n] * 3 + a] * s};
  const double vm[2] = {G[derivVertexA[m] * 3 + b], G[derivVertexB[m] * 3 + b]};
  const auto& ref = refDerivProducts[n][m];
  return ((ref[0] * un[0] * vm[0] + ref[1] * un[0] * vm[1]) + ref[2] * un[1] * vm[0]) + ref[3] * un[1] * vm[1];
}

double TenNode::SecondDerivTerms(int e, int a, int b, int n, int m) const {
  const double* G = &vertexGradients[static_cast<std::size_t>(e) * 12];
  const int p = m < 4 ? m : kEdge[m - 4][0], q = m < 4 ? m : kEdge[m - 4][1];
  const double c = m < 4 ? 2.0 : 4.0;
  const double s = orientations[static_cast<std::size_t>(e)] == 0.0
                       ? 0.0
                       : 1.0 / (6.0 * volumes[static_cast<std::size_t>(e)]);
  return (G[p * 3 + a] * G[q * 3 + b] + G[q * 3 + a] * G[p * 3 + b]) * c * refBasisIntegrals[n] * s;
}

// The named queries' expressions, with what depends on the row alone hoisted.
void TenNode::RowTerms(int e, int n, const ElementRowTerms& out) const {
  const std::size_t ee = static_cast<std::size_t>(e);
  const double* G = &vertexGradients[ee * 12];
  const double o = orientations[ee], V = volumes[ee];
  const double s = o == 0.0 ? 0.0 : 1.0 / (6.0 * V);
  double un[2][3];
  for (int a = 0; a < 3; ++a) {
    un[0][a] = G[derivVertexA[n] * 3 + a] * s;
    un[1][a] = G[derivVertexB[n] * 3 + a] * s;
  }
  for (int m = 0; m < kNodes; ++m) {
    out.mass[m] = 6.0 * refMass[n][m] * V;
    const double* GA = G + derivVertexA[m] * 3;
    const double* GB = G + derivVertexB[m] * 3;
    for (int c = 0; c < 3; ++c) out.grad[c][m] = o * (GA[c] * refDerivA[n][m] + GB[c] * refDerivB[n][m]);
    const auto& ref = refDerivProducts[n][m];
    for (int a = 0; a < 3; ++a)
      for (int b = 0; b < 3; ++b)
        out.gradGrad[m][a * 3 + b] = ((ref[0] * un[0][a] * GA[b] + ref[1] * un[0][a] * GB[b]) + ref[2] * un[1][a] * GA[b]) +
                                     ref[3] * un[1][a] * GB[b];
  }
  *out.basis = BasisTen(e, n);
}
