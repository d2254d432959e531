// The four volume shape classes and the boundary triangle, against integrals
// worked by hand and against identities that hold for any element: exactness
// of the quadrature, partition of unity, linear patches, independence of the
// node order, flat elements.
#include <gtest/gtest.h>

#include <sstream>

#include "core/Globals.h"
#include "mesh/tests/ShapeTestSupport.h"

namespace {

using namespace shapetest;

// ---- per-class names of the four queries and the kind's node counts ----
template <class S>
struct Kind;
// Forwards one set of short names to the class's own overloads, so a test body templated on S
// compiles for all four classes. Within BasisEight and DbasisEight the number of indices alone
// picks the integral: one index gives ∫N_a, two give ∫N_a N_k, three give ∫N_a ∂N_k/∂x_d and four
// a product of two derivatives.
template <>
struct Kind<EightNode> {
  static constexpr int nodes = 8;
  static double B(const EightNode& s, int e, int a) { return s.BasisEight(e, a); }
  static double M(const EightNode& s, int e, int a, int k) { return s.BasisEight(e, a, k); }
  static double G(const EightNode& s, int e, int a, int k, int d) { return s.DbasisEight(e, a, k, d); }
  static double GG(const EightNode& s, int e, int a, int k, int i, int j) { return s.DbasisEight(e, a, k, i, j); }
  // Top and bottom faces exchanged (a mirror image), and a turn of both faces.
  static constexpr double rule = 1e-13;  // how far renumbering may move a value
  // Entry a is the old index of the node that takes place a, so here new node 0 is old node 4. The
  // exchange reverses the sign of det J, while the turn keeps it.
  static std::vector<int> Mirror() { return {4, 5, 6, 7, 0, 1, 2, 3}; }
  static std::vector<int> Turn() { return {1, 2, 3, 0, 5, 6, 7, 4}; }
};
template <>
struct Kind<SixNode> {
  static constexpr int nodes = 6;
  static double B(const SixNode& s, int e, int a) { return s.BasisSix(e, a); }
  static double M(const SixNode& s, int e, int a, int k) { return s.BasisSix(e, a, k); }
  static double G(const SixNode& s, int e, int a, int k, int d) { return s.DbasisSix(e, a, k, d); }
  static double GG(const SixNode& s, int e, int a, int k, int i, int j) { return s.DbasisSix(e, a, k, i, j); }
  // The nine-digit rule is not symmetric in the triangle's nodes.
  static constexpr double rule = 3e-9;
  static std::vector<int> Mirror() { return {3, 4, 5, 0, 1, 2}; }
  // Both triangles turn together, which keeps node k + 3 opposite node k: place 0 takes node 1 and
  // place 3 takes node 4.
  static std::vector<int> Turn() { return {1, 2, 0, 4, 5, 3}; }
};
template <>
struct Kind<FourNode> {
  static constexpr int nodes = 4;
  static double B(const FourNode& s, int e, int a) { return s.BasisFour(e, a); }
  static double M(const FourNode& s, int e, int a, int k) { return s.BasisFour(e, a, k); }
  static double G(const FourNode& s, int e, int a, int k, int d) { return s.DbasisFour(e, a, k, d); }
  static double GG(const FourNode& s, int e, int a, int k, int i, int j) { return s.DbasisFour(e, a, k, i, j); }
  static constexpr double rule = 1e-13;
  // One exchange of two vertices is an odd permutation and flips the orientation; the turn below
  // is a three-cycle and keeps it.
  static std::vector<int> Mirror() { return {0, 2, 1, 3}; }
  static std::vector<int> Turn() { return {1, 2, 0, 3}; }
};
template <>
struct Kind<TenNode> {
  static constexpr int nodes = 10;
  static double B(const TenNode& s, int e, int a) { return s.BasisTen(e, a); }
  static double M(const TenNode& s, int e, int a, int k) { return s.BasisTen(e, a, k); }
  static double G(const TenNode& s, int e, int a, int k, int d) { return s.DbasisTen(e, a, k, d); }
  static double GG(const TenNode& s, int e, int a, int k, int i, int j) { return s.DbasisTen(e, a, k, i, j); }
  // Vertices 1 and 2 exchanged, edges renumbered to match; a turn of 0, 1, 2.
  static constexpr double rule = 1e-13;
  // The edge order these tables rely on is 4 = (0,1), 5 = (1,2), 6 = (0,2), 7 = (0,3), 8 = (1,3),
  // 9 = (2,3). With vertices 1 and 2 exchanged, edge (0,1) becomes (0,2), so place 4 takes node 6,
  // while 5 and 7 stay. A vertex permutation without its matching edge permutation would describe
  // a different element.
  static std::vector<int> Mirror() { return {0, 2, 1, 3, 6, 5, 4, 7, 9, 8}; }
  static std::vector<int> Turn() { return {1, 2, 0, 3, 5, 6, 4, 8, 9, 7}; }
};

// Gives y[a] = x[p[a]]. A value for node a of the result must therefore be compared with node p[a]
// of the source, not the other way round.
std::vector<Point> Permuted(const std::vector<Point>& x, const std::vector<int>& p) {
  std::vector<Point> y;
  for (int i : p) y.push_back(x[i]);
  return y;
}

// A random element of the kind: affine, then (where the kind allows it)
// every node moved at random.
template <class S>
std::vector<Point> Distorted(std::mt19937& rng, bool mirror = false) {
  Point O;
  Matrix M;
  RandomFrame(rng, O, M, mirror);
  std::vector<Point> x = AffineElement(Kind<S>::nodes, O, M);
  // Moving the nodes independently makes det J vary inside a hexahedron or wedge. Four vertices
  // always form an affine tetrahedron, and the ten-node element must keep its mid-edge nodes at
  // the midpoints, so both stay as the frame made them.
  if (Kind<S>::nodes == 8 || Kind<S>::nodes == 6) {
    std::uniform_real_distribution<double> jiggle(-0.1, 0.1);
    for (Point& p : x)
      for (double& c : p) c += jiggle(rng);
  }
  return x;
}

// The fixture holds no state; it only carries the type parameter, and each typed test below runs
// once per class in the list.
template <class S>
class ShapeClass : public testing::Test {};
using ShapeClasses = testing::Types<EightNode, SixNode, FourNode, TenNode>;
TYPED_TEST_SUITE(ShapeClass, ShapeClasses);

TYPED_TEST(ShapeClass, NamedQueriesGiveTheBlockValues) {
  using S = TypeParam;
  std::mt19937 rng(7);
  Element el(Distorted<S>(rng));
  // The second element comes from a mirrored frame, so the comparison also covers the opposite
  // orientation.
  Element el2(Distorted<S>(rng, true));
  for (Element* e : {&el, &el2}) {
    S shape(e->nodes, e->rows);
    ASSERT_EQ(shape.ElementCount(), 1);
    const Block<S> b(shape, 0);
    const int n = S::kNodes;
    for (int a = 0; a < n; ++a) {
      // Equality is exact here and below: the block and the single-value queries must agree to the
      // last bit, not just to rounding.
      EXPECT_EQ(b.basis[a], Kind<S>::B(shape, 0, a));
      for (int k = 0; k < n; ++k) {
        EXPECT_EQ(b.M(a, k), Kind<S>::M(shape, 0, a, k));
        for (int d = 0; d < 3; ++d) EXPECT_EQ(b.G(a, k, d), Kind<S>::G(shape, 0, a, k, d));
        for (int i = 0; i < 3; ++i)
          for (int j = 0; j < 3; ++j) EXPECT_EQ(b.GG(a, k, i, j), Kind<S>::GG(shape, 0, a, k, i, j));
      }
    }
  }
}

// Σ_k N_k = 1 and Σ_k ∇N_k = 0; and for a linear u = u0 + c.x,
// Σ_k ∫N_a ∂N_k/∂x_d u_k = c_d ∫N_a.
TYPED_TEST(ShapeClass, PartitionOfUnityAndLinearPatch) {
  using S = TypeParam;
  const int n = S::kNodes;
  std::mt19937 rng(11);
  for (int trial = 0; trial < 4; ++trial) {
    Element el(Distorted<S>(rng, trial % 2 == 1));
    S shape(el.nodes, el.rows);
    const Block<S> b(shape, 0);
    // Three different slopes of mixed sign make a swapped or sign-flipped direction show up, and a
    // nonzero u0 checks that the constant part drops out through Σ_k ∇N_k = 0.
    const double c[3] = {0.7, -1.3, 2.1}, u0 = 0.4;
    std::vector<double> u;
    for (const Point& x : el.nodes) u.push_back(u0 + c[0] * x[0] + c[1] * x[1] + c[2] * x[2]);
    for (int a = 0; a < n; ++a) {
      double mass = 0, grad[3] = {}, gg[9] = {}, patch[3] = {};
      for (int k = 0; k < n; ++k) {
        // Summing a mass row over k leaves ∫N_a. On the unit cube, row 0 is 1/27 + 3/54 + 3/108 +
        // 1/216 = 27/216 = 1/8, the basis integral of node 0.
        mass += b.M(a, k);
        for (int d = 0; d < 3; ++d) grad[d] += b.G(a, k, d), patch[d] += b.G(a, k, d) * u[k];
        // The single index m runs over the nine direction pairs as (m / 3, m % 3); m = 5 is the
        // pair (1, 2).
        for (int m = 0; m < 9; ++m) gg[m] += b.GG(a, k, m / 3, m % 3);
      }
      EXPECT_NEAR(mass, b.basis[a], 1e-13);
      for (int d = 0; d < 3; ++d) {
        EXPECT_NEAR(grad[d], 0.0, 1e-13);
        EXPECT_NEAR(patch[d], c[d] * b.basis[a], 1e-12);
      }
      // The nine pairs are checked one by one, since errors of opposite sign in two of them would
      // cancel in a total.
      for (int m = 0; m < 9; ++m) EXPECT_NEAR(gg[m], 0.0, 1e-12);
    }
  }
}

// The same physical element with its nodes mirrored or turned: every value of
// the same physical pair is unchanged.
TYPED_TEST(ShapeClass, NodeOrderDoesNotMatter) {
  using S = TypeParam;
  const int n = S::kNodes;
  std::mt19937 rng(13);
  const std::vector<Point> x = Distorted<S>(rng);
  Element el(x);
  S shape(el.nodes, el.rows);
  const Block<S> b(shape, 0);
  for (const std::vector<int>& p : {Kind<S>::Mirror(), Kind<S>::Turn()}) {
    Element el2(Permuted(x, p));
    S shape2(el2.nodes, el2.rows);
    const Block<S> b2(shape2, 0);
    // Values are O(1) here.
    const double tol = 10 * Kind<S>::rule;
    for (int a = 0; a < n; ++a) {
      // Only node indices pass through p. The directions d and m belong to physical space, which
      // renumbering leaves alone. A mirrored order makes det J negative, so these checks also need
      // the integrals to use its magnitude.
      EXPECT_NEAR(b2.basis[a], b.basis[p[a]], tol);
      for (int k = 0; k < n; ++k) {
        EXPECT_NEAR(b2.M(a, k), b.M(p[a], p[k]), tol);
        for (int d = 0; d < 3; ++d) EXPECT_NEAR(b2.G(a, k, d), b.G(p[a], p[k], d), tol);
        for (int m = 0; m < 9; ++m) EXPECT_NEAR(b2.GG(a, k, m / 3, m % 3), b.GG(p[a], p[k], m / 3, m % 3), tol);
      }
    }
  }
}

// A flat element is reported and adds nothing where det J = 0: every table
// stays finite, and with all points flat every term is 0.
TYPED_TEST(ShapeClass, FlatElementIsReportedAndStaysFinite) {
  using S = TypeParam;
  const int n = S::kNodes;
  // Flat in an oblique plane (z = x + y + c): rounding leaves det J tiny, not 0.
  Matrix flat{{{2, 0.5, 0}, {0, 1, 0.3}, {2, 1.5, 0.3}}};
  // The third row of the matrix is the sum of the first two, so its determinant is 0. With origin
  // (1, 2, 3) the point s = (1, 1, 0) lands on (3.5, 3, 6.5), again with z = x + y.
  Element el(AffineElement(Kind<S>::nodes, {1, 2, 3}, flat));
  // A second, sound element after it keeps its values.
  for (const Point& p : ReferenceNodes(Kind<S>::nodes)) el.nodes.push_back(p);
  // The second row names the appended nodes n to 2n - 1 and ends with the body number 0; for the
  // four-node kind it is {4, 5, 6, 7, 0}.
  std::vector<int> row;
  for (int k = 0; k < n; ++k) row.push_back(n + k);
  row.push_back(0);
  el.rows.push_back(row);

  std::ostringstream out;
  std::ostream* saved = kConsole;
  // The stream pointer is global and out is local, so it is redirected only around the
  // constructor, where the report is expected, and put back before anything is asserted.
  kConsole = &out;
  S shape(el.nodes, el.rows);
  kConsole = saved;
  // The whole text is compared: one line for the element however many quadrature points are flat,
  // and no line for element 1.
  EXPECT_EQ(out.str(), "Ill-defined element 0\n");
  const Block<S> b(shape, 0), sound(shape, 1);
  for (int a = 0; a < n; ++a) {
    // The zeros are exact although rounding may leave det J tiny. A tiny value taken as nonzero
    // would leave small basis integrals and, after division, huge gradients. A NaN would fail too,
    // as it equals nothing.
    EXPECT_EQ(b.basis[a], 0.0);
    for (int k = 0; k < n; ++k) {
      EXPECT_EQ(b.M(a, k), 0.0);
      for (int d = 0; d < 3; ++d) EXPECT_EQ(b.G(a, k, d), 0.0);
      for (int m = 0; m < 9; ++m) EXPECT_EQ(b.GG(a, k, m / 3, m % 3), 0.0);
    }
  }
  // The basis integrals add up to the volume. The reference shapes have volumes 1, 1/2 and 1/6, so
  // 0.1 lies below them all and still rules out an element that was zeroed along with its
  // neighbour.
  double volume = 0;
  for (double v : sound.basis) volume += v;
  EXPECT_GT(volume, 0.1);
}

// Update re-points and recomputes the listed elements as a new object would.
TYPED_TEST(ShapeClass, UpdateRecomputesListedElements) {
  using S = TypeParam;
  const int n = S::kNodes;
  std::mt19937 rng(17);
  Element el(Distorted<S>(rng));
  S shape(el.nodes, el.rows);
  Element moved(Distorted<S>(rng));
  // The repeated row gives two elements on the same nodes, so the update also has to grow the
  // object from one element to two.
  moved.rows.push_back(moved.rows[0]);
  // Only element 1 is listed, and only element 1 is compared below; element 0 is left out of the
  // comparison.
  shape.Update(moved.nodes, moved.rows, std::vector<int>{1});
  EXPECT_EQ(shape.ElementCount(), 2);
  const S fresh(moved.nodes, moved.rows);
  const Block<S> b(shape, 1), f(fresh, 1);
  for (int a = 0; a < n; ++a) {
    EXPECT_EQ(b.basis[a], f.basis[a]);
    for (int k = 0; k < n * n; ++k) EXPECT_EQ(b.gg[k], f.gg[k]);
  }
  // A table without rows is valid input and gives an object with no elements.
  const ConnectivityTable none;
  const S empty(moved.nodes, none);
  EXPECT_EQ(empty.ElementCount(), 0);
}

// A set-up again over as many elements renews the object in place with the
// values a fresh object gives; another element count gets a fresh object.
TYPED_TEST(ShapeClass, RenewalGivesTheFreshValues) {
  using S = TypeParam;
  std::mt19937 rng(19);
  // Vector equality compares sizes and then values exactly, so a renewed object may not differ
  // from a fresh one even by rounding.
  auto same = [](const Block<S>& a, const Block<S>& b) {
    return a.basis == b.basis && a.mass == b.mass && a.grad == b.grad && a.gg == b.gg;
  };
  Element first(Distorted<S>(rng)), moved(Distorted<S>(rng, true)), grown(Distorted<S>(rng));
  grown.rows.push_back(grown.rows[0]);
  std::unique_ptr<S> shape;
  // The pointer starts out null, so this first call has to create the object; the next one, again
  // with one element, must reuse it.
  RenewShape(shape, first.nodes, first.rows);
  const S* object = shape.get();
  RenewShape(shape, moved.nodes, moved.rows);
  // The address shows that the object was reused. It is not consulted after the renewal with two
  // elements, which may free what it points to.
  EXPECT_EQ(shape.get(), object);
  EXPECT_TRUE(same(Block<S>(*shape, 0), Block<S>(S(moved.nodes, moved.rows), 0)));
  RenewShape(shape, grown.nodes, grown.rows);
  ASSERT_EQ(shape->ElementCount(), 2);
  const S fresh(grown.nodes, grown.rows);
  for (int e = 0; e < 2; ++e) EXPECT_TRUE(same(Block<S>(*shape, e), Block<S>(fresh, e))) << e;
}

// ---- worked integrals ----
struct Worked {
  const char* what;
  double value, expected, tolerance;
};

// The label is printed on failure, since the values come from a table and the failing line would
// not tell them apart. A tolerance of 0 asks for equality.
void ExpectWorked(const std::vector<Worked>& cases) {
  for (const Worked& c : cases) EXPECT_NEAR(c.value, c.expected, c.tolerance) << c.what;
}

TEST(EightNode, UnitCube) {
  Element cube(ReferenceNodes(8));
  const EightNode h(cube.nodes, cube.rows);
  // The reference cube spans [-1, 1] in three directions, so each edge is halved on the way to the
  // unit cube and det J = (1/2)^3 = 0.125.
  for (double det : h.jacobianDets) EXPECT_NEAR(det, 0.125, 1e-15);
  double sum = 0;
  for (int n = 0; n < 8; ++n) sum += h.BasisEight(0, n);
  // The values are products of one-dimensional integrals on [0, 1]: 1/3 for a linear function
  // squared, 1/6 for the product of the two. Hence 1/27 at one node, 1/3 · 1/3 · 1/6 = 1/54 along
  // an edge and 1/216 across the cube. A derivative of ±1 replaces one factor in the gradient
  // rows: 1 · 1/3 · 1/3 = 1/9 and -1/2 · 1/9 = -1/18.
  ExpectWorked({{"basis", h.BasisEight(0, 3), 0.125, 1e-15},
                {"volume", sum, 1.0, 1e-14},
                {"mass 00", h.BasisEight(0, 0, 0), 1.0 / 27, 1e-15},
                {"mass 01 (edge)", h.BasisEight(0, 0, 1), 1.0 / 54, 1e-15},
                {"mass 06 (opposite)", h.BasisEight(0, 0, 6), 1.0 / 216, 1e-15},
                {"gradient product", h.DbasisEight(0, 0, 0, 0, 0), 1.0 / 9, 1e-15},
                {"basis gradient 00", h.DbasisEight(0, 0, 0, 0), -1.0 / 18, 1e-15},
                {"basis gradient 01", h.DbasisEight(0, 0, 1, 0), 1.0 / 18, 1e-15}});
  // Ni, DNi and Jmat count nodes and directions from 1, while the integral queries count from 0.
  // An index on either side of the range gives 0 instead of reading outside a table.
  EXPECT_EQ(EightNode::Ni(0, 0.1, 0.2, 0.3), 0.0);
  EXPECT_EQ(EightNode::Ni(9, 0.1, 0.2, 0.3), 0.0);
  EXPECT_EQ(EightNode::DNi(1, 0, 0.1, 0.2, 0.3), 0.0);
  EXPECT_EQ(EightNode::DNi(1, 4, 0.1, 0.2, 0.3), 0.0);
  EXPECT_EQ(h.Jmat(4, 1, 0, 0, 0, 0), 0.0);
  EXPECT_DOUBLE_EQ(h.Jmat(1, 1, 0.3, -0.2, 0.1, 0), 0.5);  // dx/dxi of [0, 1] over [-1, 1]
  EXPECT_DOUBLE_EQ(h.Jinv(1, 1, 0, 0, 0, 0), 0.25);       // d xi/dx = 2 = 0.25 / 0.125
  EXPECT_DOUBLE_EQ(h.Jdet(0.3, 0.3, -0.9, 0), 0.125);
}

// A frustum (square a at z = 0, b at z = h), moved rigidly: the 2 x 2 x 2
// rule gives its volume and centroid exactly, though det J varies.
TEST(EightNode, FrustumVolumeAndFirstMoments) {
  std::mt19937 rng(3);
  std::uniform_real_distribution<double> size(0.5, 2.0), angle(0, 6.28);
  for (int trial = 0; trial < 5; ++trial) {
    const double a = size(rng), b = size(rng), height = size(rng), t = angle(rng);
    std::vector<Point> x;
    for (const Point& s : ReferenceNodes(8)) {
      // The exact comparison with 0 works because reference coordinates are exactly 0 or 1.
      const double side = s[2] == 0 ? a : b;
      const Point p{(s[0] - 0.5) * side, (s[1] - 0.5) * side, s[2] * height};
      // Turn about the x axis, then shift.
      x.push_back({p[0] + 1.5, std::cos(t) * p[1] - std::sin(t) * p[2] - 2.0, std::sin(t) * p[1] + std::cos(t) * p[2]});
    }
    Element el(x);
    const EightNode h(el.nodes, el.rows);
    // With a = 1, b = 2 and height 1 the volume is 7/3 and the centroid height below is 17/28,
    // above the middle because the upper square is larger. With a = b they reduce to a² · height
    // and height / 2.
    const double volume = height * (a * a + a * b + b * b) / 3;
    const double zc = height * (a * a + 2 * a * b + 3 * b * b) / (4 * (a * a + a * b + b * b));
    // The centroid (0, 0, zc) goes through the same turn and shift as the nodes; a change to one
    // must be made in the other.
    const Point centre{1.5, -std::sin(t) * zc - 2.0, std::cos(t) * zc};
    double v = 0;
    Point moment{};
    for (int n = 0; n < 8; ++n) {
      v += h.BasisEight(0, n);
      // Since x = Σ x_n N_n inside the element, weighting node coordinates with ∫N_n gives ∫x dV.
      // Along the axis det J is quadratic and x linear, a cubic that two Gauss points still
      // integrate exactly.
      for (int c = 0; c < 3; ++c) moment[c] += x[n][c] * h.BasisEight(0, n);
    }
    EXPECT_NEAR(v, volume, 1e-13);
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(moment[c], volume * centre[c], 1e-12);
  }
}

// ∫ x_c^2 dV of an affine element x = O + M s over a reference domain whose
// moments are m0 = ∫1, m1 = ∫s, m2 = ∫s s^T.
double AffineSecondMoment(const Point& O, const Matrix& M, int c, double m0, const Point& m1, const Matrix& m2) {
  // Expands (O_c + Σ_r M_cr s_r)² into a constant, a linear and a quadratic part. For the unit
  // cube shifted to O_c = 1 with M the identity this is 1 + 2 · 1/2 + 1/3 = 7/3, the integral of
  // x² from 1 to 2.
  double lin = 0, quad = 0;
  for (int r = 0; r < 3; ++r) {
    lin += M[c][r] * m1[r];
    for (int q = 0; q < 3; ++q) quad += M[c][r] * m2[r][q] * M[c][q];
  }
  // The magnitude of the determinant is the volume scale, so a mirrored frame also yields a
  // positive integral.
  return std::fabs(Det(M)) * (O[c] * O[c] * m0 + 2 * O[c] * lin + quad);
}

template <class S>
void ExpectSecondMoments(double m0, const Point& m1, const Matrix& m2, double tolerance) {
  std::mt19937 rng(5);
  for (int trial = 0; trial < 4; ++trial) {
    Point O;
    Matrix M;
    RandomFrame(rng, O, M, trial % 2 == 1);
    Element el(AffineElement(Kind<S>::nodes, O, M));
    const S shape(el.nodes, el.rows);
    for (int c = 0; c < 3; ++c) {
      double sum = 0;
      // The nodal values x_a reproduce x_c exactly on an affine element, so the double sum over
      // the mass table equals ∫x_c² dV and involves all of its entries.
      for (int a = 0; a < S::kNodes; ++a)
        for (int b = 0; b < S::kNodes; ++b) sum += el.nodes[a][c] * el.nodes[b][c] * Kind<S>::M(shape, 0, a, b);
      const double exact = AffineSecondMoment(O, M, c, m0, m1, m2);
      // The tolerance is relative. The exact value is the integral of a square over a solid
      // element, so it is positive.
      EXPECT_NEAR(sum, exact, tolerance * exact) << "component " << c;
    }
  }
}

TEST(EightNode, ParallelepipedSecondMoments) {
  // Moments of the unit cube: ∫s = 1/2, ∫s² = 1/3, and 1/2 · 1/2 = 1/4 for two different
  // directions.
  ExpectSecondMoments<EightNode>(1, {0.5, 0.5, 0.5}, {{{1. / 3, .25, .25}, {.25, 1. / 3, .25}, {.25, .25, 1. / 3}}},
                                 1e-13);
}

TEST(FourNode, SecondMoments) {
  ExpectSecondMoments<FourNode>(1. / 6, {1. / 24, 1. / 24, 1. / 24},
                                {{{1. / 60, 1. / 120, 1. / 120}, {1. / 120, 1. / 60, 1. / 120}, {1. / 120, 1. / 120, 1. / 60}}},
                                1e-13);
}

// The nine-digit rule is exact only to about 2e-9 (its weights sum to 1 + 2e-9).
TEST(SixNode, RightPrismSecondMoments) {
  // Moments of the unit prism, split into triangle and height: ∫s² = 1/12 and ∫st = 1/24 in the
  // triangle's plane, 1/6 · 1/2 = 1/12 for a mixed pair and 1/2 · 1/3 = 1/6 along the height.
  ExpectSecondMoments<SixNode>(0.5, {1. / 6, 1. / 6, 0.25},
                               {{{1. / 12, 1. / 24, 1. / 12}, {1. / 24, 1. / 12, 1. / 12}, {1. / 12, 1. / 12, 1. / 6}}},
                               3e-9);
}

TEST(FourNode, UnitAndDoubledTetrahedron) {
  Element unit(ReferenceNodes(4));
  std::vector<Point> big;
  for (const Point& p : ReferenceNodes(4)) big.push_back({2 * p[0], 2 * p[1], 2 * p[2]});
  Element doubled(big);
  const FourNode t(unit.nodes, unit.rows), d(doubled.nodes, doubled.rows);
  EXPECT_EQ(t.jacobianDets[0], 1.0);
  EXPECT_EQ(t.scaledGradients, (std::vector<double>{-1, -1, -1, 1, 0, 0, 0, 1, 0, 0, 0, 1}));
  // With volume V the closed forms are V/4 for a basis integral, V/10 and V/20 for mass entries.
  // Doubling the edges makes V = 8/6 = 4/3 and halves the gradients, so the basis gradient is 1/3
  // · 1/2 = 1/6 and the gradient product 1/4 · 4/3 = 1/3.
  ExpectWorked({{"basis", t.BasisFour(0, 2), 1.0 / 24, 1e-16},
                {"mass ii", t.BasisFour(0, 1, 1), 1.0 / 60, 1e-16},
                {"mass ij", t.BasisFour(0, 1, 3), 1.0 / 120, 1e-16},
                {"basis gradient", t.DbasisFour(0, 3, 0, 0), -1.0 / 24, 1e-16},
                {"gradient product", t.DbasisFour(0, 0, 0, 0, 0), 1.0 / 6, 1e-16},
                {"doubled det", d.Jdet(0), 8.0, 0},
                {"doubled basis", d.BasisFour(0, 0), 1.0 / 3, 1e-15},
                {"doubled basis gradient", d.DbasisFour(0, 2, 1, 0), 1.0 / 6, 1e-15},
                {"doubled gradient product", d.DbasisFour(0, 1, 1, 0, 0), 1.0 / 3, 1e-15},
                {"volume", t.VolFunc(0), 1.0 / 6, 1e-16}});
  // The arguments are node, then direction, both counted from 1: node 3 is (0, 1, 0), whose
  // function grows along direction 2 only. Node 5 and direction 4 do not exist and give 0.
  EXPECT_EQ(FourNode::DNi(1, 2), -1.0);
  EXPECT_EQ(FourNode::DNi(3, 2), 1.0);
  EXPECT_EQ(FourNode::DNi(3, 1), 0.0);
  EXPECT_EQ(FourNode::DNi(5, 1), 0.0);
  EXPECT_EQ(FourNode::DNi(1, 4), 0.0);
  EXPECT_EQ(t.Jmat(0, 1, 0), 0.0);
}

// The coefficient functions give each linear basis function in physical
// coordinates: 1 at its node, 0 at the other three, for either orientation.
TEST(FourNode, BasisCoefficientsAndVolume) {
  std::mt19937 rng(19);
  for (bool mirror : {false, true}) {
    Point O;
    Matrix M;
    RandomFrame(rng, O, M, mirror);
    Element el(AffineElement(4, O, M));
    const FourNode t(el.nodes, el.rows);
    const double det = t.Jdet(0);
    EXPECT_NEAR(t.VolFunc(0), std::fabs(det) / 6, 1e-14);
    for (int c = 0; c < 4; ++c)
      for (int k = 0; k < 4; ++k) {
        const Point& x = el.nodes[k];
        // The division uses the signed determinant. In a mirrored element the coefficients change
        // sign with it, so taking its magnitude here would give -1 at the node.
        const double N = (t.AFunc(0, c) + t.BFunc(0, c) * x[0] + t.CFunc(0, c) * x[1] + t.DFunc(0, c) * x[2]) / det;
        EXPECT_NEAR(N, c == k ? 1.0 : 0.0, 1e-12) << "node " << c << " at " << k;
      }
  }
  EXPECT_EQ(FourNode::Det({{1, 2, 3}, {0, 1, 4}, {5, 6, 0}}), 1.0);
  EXPECT_EQ(FourNode::VecDot({1, 2, 3, 4}, {1, 1, 1, 1}), 6.0);  // three components only
  EXPECT_EQ(FourNode::Dot2({1, 2, 3, 4}), 14.0);
}

TEST(SixNode, RightWedge) {
  Element w({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 2}, {1, 0, 2}, {0, 1, 2}});
  const SixNode s(w.nodes, w.rows);
  for (double det : s.jacobianDets) EXPECT_NEAR(det, 1.0, 1e-15);
  // The wedge has area 1/2 and height 2. The volume shows the rule's weight sum, 1 + 2e-9,
  // directly, and the constant gradient product carries the same factor: 1/3 · (1 + 2e-9). That is
  // why these two can be held to 1e-15 while the others get looser bounds.
  ExpectWorked({{"volume", s.VolumeSix(0), 1.000000002, 1e-15},
                {"basis", s.BasisSix(0, 4), 1.0 / 6, 1e-9},
                {"mass 00", s.BasisSix(0, 0, 0), 0.0555556, 1e-7},
                {"mass 01", s.BasisSix(0, 0, 1), 0.0277778, 1e-7},
                {"basis gradient", s.DbasisSix(0, 0, 1, 0), 0.111111, 1e-6},
                {"gradient product", s.DbasisSix(0, 0, 0, 0, 0), 0.333333334, 1e-15}});
  // Faces exchanged: det J = -1, the same physical pair keeps its value.
  Element flipped({{0, 0, 2}, {1, 0, 2}, {0, 1, 2}, {0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
  const SixNode f(flipped.nodes, flipped.rows);
  EXPECT_NEAR(f.jacobianDets[0], -1.0, 1e-15);
  // Nodes 3 and 4 of the flipped wedge sit where nodes 0 and 1 of the first one do, so this
  // compares one physical pair under opposite signs of det J.
  EXPECT_NEAR(f.DbasisSix(0, 3, 4, 0), s.DbasisSix(0, 0, 1, 0), 1e-15);
  EXPECT_EQ(f.VolumeSix(0), s.VolumeSix(0));
  EXPECT_EQ(SixNode::Ni(7, 0.1, 0.1, 0), 0.0);
  EXPECT_EQ(SixNode::DNi(1, 4, 0.1, 0.1, 0), 0.0);
}

// Scaling by s: det J by s^3, basis integrals by s^3, basis gradients by
// s^2, gradient products by s; a shift changes nothing.
TEST(SixNode, ScalingAndTranslation) {
  std::mt19937 rng(23);
  const std::vector<Point> x = Distorted<SixNode>(rng);
  std::vector<Point> scaled, shifted;
  for (const Point& p : x) {
    scaled.push_back({3 * p[0], 3 * p[1], 3 * p[2]});
    shifted.push_back({p[0] + 10, p[1] - 4, p[2] + 7});
  }
  Element e0(x), e1(scaled), e2(shifted);
  const SixNode s0(e0.nodes, e0.rows), s1(e1.nodes, e1.rows), s2(e2.nodes, e2.rows);
  for (int g = 0; g < 6; ++g) EXPECT_NEAR(s1.jacobianDets[g], 27 * s0.jacobianDets[g], 1e-12);
  EXPECT_NEAR(s1.BasisSix(0, 2), 27 * s0.BasisSix(0, 2), 1e-12);
  // Volume grows by 27 and a derivative shrinks by 3, so one derivative leaves 27 / 3 = 9 and two
  // leave 27 / 9 = 3.
  EXPECT_NEAR(s1.DbasisSix(0, 1, 4, 2), 9 * s0.DbasisSix(0, 1, 4, 2), 1e-12);
  EXPECT_NEAR(s1.DbasisSix(0, 1, 4, 2, 0), 3 * s0.DbasisSix(0, 1, 4, 2, 0), 1e-12);
  EXPECT_NEAR(s2.DbasisSix(0, 1, 4, 2, 0), s0.DbasisSix(0, 1, 4, 2, 0), 1e-12);
  EXPECT_NEAR(s2.BasisSix(0, 3, 5), s0.BasisSix(0, 3, 5), 1e-13);
}

TEST(TenNode, UnitTetrahedron) {
  Element el(ReferenceNodes(10));
  const TenNode t(el.nodes, el.rows);
  EXPECT_NEAR(t.volumes[0], 1.0 / 6, 1e-16);
  EXPECT_EQ(t.vertexGradients, (std::vector<double>{-1, -1, -1, 1, 0, 0, 0, 1, 0, 0, 0, 1}));
  // With V = 1/6 a vertex function integrates to -V/20 and an edge function to V/5; 4 · (-1/120) +
  // 6 · 1/30 gives back 1/6. The second derivatives in x are constant, 4 for vertex 0 and -8 for
  // edge 4, so those rows are 4 · (-1/120) = -1/30 and -8 · (-1/120) = 1/15.
  ExpectWorked({{"vertex basis", t.BasisTen(0, 2), -1.0 / 120, 1e-16},
                {"edge basis", t.BasisTen(0, 7), 1.0 / 30, 1e-16},
                {"mass 00", t.BasisTen(0, 0, 0), 1.0 / 420, 1e-16},
                {"mass 04", t.BasisTen(0, 0, 4), -1.0 / 630, 1e-16},
                {"basis gradient", t.DbasisTen(0, 0, 1, 0), -1.0 / 360, 1e-16},
                {"gradient product 00", t.DbasisTen(0, 0, 0, 0, 0), 1.0 / 10, 1e-15},
                {"gradient product 44", t.DbasisTen(0, 4, 4, 0, 0), 4.0 / 15, 1e-15},
                {"gradient product 04", t.DbasisTen(0, 0, 4, 0, 0), -2.0 / 15, 1e-15},
                {"second derivative 00", t.SecondDerivTerms(0, 0, 0, 0, 0), -1.0 / 30, 1e-16},
                {"second derivative 04", t.SecondDerivTerms(0, 0, 0, 0, 4), 1.0 / 15, 1e-16}});
  // The arguments are the powers of the four barycentric coordinates over the unit tetrahedron:
  // 1!/4! = 1/24 and 0!/3! = 1/6.
  EXPECT_EQ(TenNode::IntegrateTetr(1, 0, 0, 0), 1.0 / 24);
  EXPECT_EQ(TenNode::IntegrateTetr(0, 0, 0, 0), 1.0 / 6);
}

// ∫ x_c^p over a tetrahedron with vertices X, from x_c = Σ lambda_k X_k and
// ∫ lambda^alpha = 6 V alpha! / (|alpha| + 3)!.
double TetMonomial(const std::vector<Point>& X, double volume, int c, int p) {
  // The table ends at 7!, and fact[p + 3] is read below, so p may be at most 4.
  double fact[8] = {1, 1, 2, 6, 24, 120, 720, 5040};
  double sum = 0;
  int tuples = 1;
  for (int i = 0; i < p; ++i) tuples *= 4;
  // Each t encodes one choice of a vertex per factor as p base-4 digits; for p = 2, t = 6 reads as
  // vertex 2, then vertex 1. Running over all 4^p ordered choices supplies the multinomial
  // coefficients without computing them.
  for (int t = 0; t < tuples; ++t) {
    int alpha[4] = {}, code = t;
    double product = 1;
    for (int i = 0; i < p; ++i, code /= 4) {
      ++alpha[code % 4];
      product *= X[code % 4][c];
    }
    sum += product * fact[alpha[0]] * fact[alpha[1]] * fact[alpha[2]] * fact[alpha[3]] / fact[p + 3];
  }
  return 6 * volume * sum;
}

// f = x^2 lies in the quadratic space: Σ f_a f_b ∫N_a N_b = ∫x^4 and
// Σ f_a f_b ∫∂N_a/∂x ∂N_b/∂x = ∫(2x)^2.
TEST(TenNode, QuadraticFieldIsIntegratedExactly) {
  std::mt19937 rng(29);
  for (bool mirror : {false, true}) {
    Point O;
    Matrix M;
    RandomFrame(rng, O, M, mirror);
    Element el(AffineElement(10, O, M));
    const TenNode t(el.nodes, el.rows);
    // The first four nodes are the vertices; TetMonomial takes no mid-edge nodes.
    const std::vector<Point> vertices(el.nodes.begin(), el.nodes.begin() + 4);
    const double volume = std::fabs(Det(M)) / 6;
    for (int c = 0; c < 3; ++c) {
      double mass = 0, stiffness = 0;
      for (int a = 0; a < 10; ++a)
        for (int b = 0; b < 10; ++b) {
          // The product of the nodal values of x² at a and b. They reproduce x² throughout the
          // element only because the affine map keeps the mid-edge nodes at the midpoints.
          const double fab = el.nodes[a][c] * el.nodes[a][c] * el.nodes[b][c] * el.nodes[b][c];
          mass += fab * t.BasisTen(0, a, b);
          stiffness += fab * t.DbasisTen(0, a, b, c, c);
        }
      const double x4 = TetMonomial(vertices, volume, c, 4), x2 = TetMonomial(vertices, volume, c, 2);
      EXPECT_NEAR(mass, x4, 1e-11 * x4);
      EXPECT_NEAR(stiffness, 4 * x2, 1e-11 * x2);
    }
  }
}

TEST(TenNode, MidEdgeNodesAreNotRead) {
  std::mt19937 rng(31);
  Element el(Distorted<TenNode>(rng));
  const TenNode t(el.nodes, el.rows);
  // The values are taken before the node is moved below, so they belong to the undisturbed
  // element.
  const Block<TenNode> before(t, 0);
  el.nodes[6] = {40, -3, 8};
  const TenNode moved(el.nodes, el.rows);
  const Block<TenNode> after(moved, 0);
  EXPECT_EQ(before.gg, after.gg);
  EXPECT_EQ(before.mass, after.mass);
}

TEST(ThreeBound, TriangleIntegrals) {
  const NodeTable nodes{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {5, 5, 5}, {6, 5, 5}, {7, 5, 5}};
  // A row may carry an entry after its three nodes or none, with no effect on the integrals. The
  // second row is the first triangle turned, and the third has its nodes on one line.
  const ConnectivityTable rows{{0, 1, 2, 9}, {2, 0, 1}, {3, 4, 5}};
  const ThreeBound t(nodes, rows);
  EXPECT_NEAR(t.areas[0], 0.5, 1e-15);
  EXPECT_EQ(t.areas[1], t.areas[0]);
  EXPECT_EQ(t.areas[2], 0.0);  // collinear
  // With area A = 1/2 the closed forms are A/3 = 1/6, A/6 = 1/12 on the diagonal and A/12 = 1/24
  // off it.
  EXPECT_NEAR(t.BasisThree(0, 2), 1.0 / 6, 1e-15);
  EXPECT_NEAR(t.BasisThree(0, 0, 0), 1.0 / 12, 1e-15);
  EXPECT_NEAR(t.BasisThree(0, 0, 1), 1.0 / 24, 1e-15);
  const ConnectivityTable none;
  EXPECT_TRUE(ThreeBound(nodes, none).areas.empty());
}

}  // namespace
