// The local terms of the A-V verification: the test source against finite
// differences of the test field, the cofactors against the basis gradients,
// and the surface-current slopes with a test environment current.
#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>
#include <vector>

#include "core/Globals.h"
#include "fem/FemAuxiliary.h"
#include "surface/SurfacePotentials.h"

namespace {

using Corners = std::array<std::array<double, 3>, 4>;

// Rebuilds the source from second differences of the field function alone, so an error in the
// analytic derivatives of AVTestSource cannot cancel out.
TEST(AVTerms, SourceIsCurlCurlAndTimeTermOfTheTestField) {
  const std::array<double, 3> k{2.0, 1.5, 3.0};
  // The time step is divided by w, giving 1e-13, so that w * ht is 1e-4 and the time difference is
  // as fine as the ones in space.
  const double w = 1e9, h = 1e-4, ht = 1e-4 / w;
  auto A = [&](double x, double y, double z, double t) { return tarrow::AVTestField(k, w, x, y, z, t); };
  const double points[5][4] = {{0.11, 0.23, 0.37, 1.3e-9}, {0.4, 0.7, 0.1, 2.2e-9}, {0.83, 0.05, 0.61, 0.7e-9},
                               {0.29, 0.91, 0.47, 3.9e-9}, {0.66, 0.38, 0.82, 1.1e-9}};
  for (const auto& p : points) {
    const double x[3] = {p[0], p[1], p[2]}, t = p[3];
    // Shifts the point along two axes at once. The shifts are added, so a == b with db = 0 is a
    // plain step along one axis.
    auto at = [&](int a, double da, int b, double db) {
      double q[3] = {x[0], x[1], x[2]};
      q[a] += da;
      q[b] += db;
      return A(q[0], q[1], q[2], t);
    };
    // Second derivatives of the one function that every component equals.
    double d2[3][3];
    for (int a = 0; a < 3; ++a)
      for (int b = 0; b < 3; ++b)
        d2[a][b] = a == b ? (at(a, h, b, 0) - 2 * at(a, 0, b, 0) + at(a, -h, b, 0)) / (h * h)
                          : (at(a, h, b, h) - at(a, h, b, -h) - at(a, -h, b, h) + at(a, -h, b, -h)) / (4 * h * h);
    const double dtt = (A(x[0], x[1], x[2], t + ht) - 2 * A(x[0], x[1], x[2], t) + A(x[0], x[1], x[2], t - ht)) / (ht * ht);
    for (int c = 0; c < 3; ++c) {
      // (curl curl A)_c = d_c (div A) - lap A_c, with A = (f, f, f).
      double curlCurl = 0.0;
      // For c = 0 the b = 0 term cancels itself, leaving d01 + d02 - d11 - d22.
      for (int b = 0; b < 3; ++b) curlCurl += d2[c][b] - d2[b][b];
      const double expected = (curlCurl + kPerm * kVacPerm * dtt) / kPerm;
      // A relative bound that leaves room for the truncation and rounding of the second
      // differences.
      EXPECT_NEAR(tarrow::AVTestSource(k, w, c, x[0], x[1], x[2], t), expected, 1e-5 * std::fabs(expected)) << c;
    }
  }
  EXPECT_EQ(tarrow::AVTestField(k, w, 0.0, 0.3, 0.4, 1e-9), 0.0);
  EXPECT_EQ(tarrow::AVTestField(k, w, 0.2, 0.3, 0.4, 0.0), 0.0);
  // Components run from 0 to 2, so 3 is the first index that must be refused.
  EXPECT_THROW(tarrow::AVTestSource(k, w, 3, 0, 0, 0, 0), std::out_of_range);
}

// Compares TetCofactor, divided by six times the volume, with gradients from a separate matrix
// inversion. The two share no formula, so a wrong sign or swapped axis shows up.
TEST(AVTerms, CofactorsAreSixVolumesTimesTheBasisGradients) {
  // grad N_c of a tetrahedron: the rows of the inverse of [1 x y z] per corner.
  auto gradients = [](const Corners& P) {
    double M[4][4], inv[4][4] = {};
    for (int i = 0; i < 4; ++i) {
      M[i][0] = 1.0;
      for (int d = 0; d < 3; ++d) M[i][d + 1] = P[static_cast<std::size_t>(i)][static_cast<std::size_t>(d)];
      inv[i][i] = 1.0;
    }
    for (int c = 0; c < 4; ++c) {
      // Takes the largest remaining entry of the column as pivot, which keeps the divisor away
      // from zero. The row swap must be applied to M and inv alike, or inv no longer records the
      // operations done on M.
      int pivot = c;
      for (int r = c + 1; r < 4; ++r)
        if (std::fabs(M[r][c]) > std::fabs(M[pivot][c])) pivot = r;
      for (int k = 0; k < 4; ++k) std::swap(M[c][k], M[pivot][k]), std::swap(inv[c][k], inv[pivot][k]);
      // Clears the column above and below the pivot but does not scale the pivot row. M therefore
      // ends up diagonal rather than the identity, and the gradients below divide by that
      // diagonal.
      for (int r = 0; r < 4; ++r) {
        if (r == c) continue;
        const double f = M[r][c] / M[c][c];
        for (int k = 0; k < 4; ++k) M[r][k] -= f * M[c][k], inv[r][k] -= f * inv[c][k];
      }
    }
    std::array<std::array<double, 3>, 4> g{};  // N_c = sum_j coef[j][c] [1 x y z]_j
    for (int c = 0; c < 4; ++c)
      for (int d = 0; d < 3; ++d) g[static_cast<std::size_t>(c)][static_cast<std::size_t>(d)] = inv[d + 1][c] / M[d + 1][d + 1];
    return g;
  };
  auto sixVolume = [](const Corners& P) {
    // The determinant of the three edges leaving corner 0. It is 1 for the unit tetrahedron and
    // 1.393 for the skew one, and its sign depends on the corner order.
    double e[3][3];
    for (int i = 0; i < 3; ++i)
      for (int d = 0; d < 3; ++d) e[i][d] = P[static_cast<std::size_t>(i) + 1][static_cast<std::size_t>(d)] - P[0][static_cast<std::size_t>(d)];
    return e[0][0] * (e[1][1] * e[2][2] - e[1][2] * e[2][1]) - e[0][1] * (e[1][0] * e[2][2] - e[1][2] * e[2][0]) +
           e[0][2] * (e[1][0] * e[2][1] - e[1][1] * e[2][0]);
  };
  const Corners unit{{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
  const Corners skew{{{0.1, -0.2, 0.3}, {1.3, 0.1, 0.2}, {0.2, 0.9, -0.1}, {0.4, 0.3, 1.2}}};
  for (const Corners& P : {unit, skew}) {
    const auto g = gradients(P);
    const double V6 = sixVolume(P);
    // The division below needs a nonzero volume, and a positive one confirms the corner order of
    // the test data.
    ASSERT_GT(V6, 0.0);
    for (int c = 0; c < 4; ++c)
      for (int axis = 0; axis < 3; ++axis)
        EXPECT_NEAR(tarrow::TetCofactor(P, c, axis) / V6, g[static_cast<std::size_t>(c)][static_cast<std::size_t>(axis)], 1e-12)
            << "corner " << c << ", axis " << axis;
  }
  EXPECT_THROW(tarrow::TetCofactor(unit, 4, 0), std::out_of_range);
}

// A surface solver whose environment current is the test's own law, and one
// element of it.
struct Surface : testing::Test {
  tarrow::SurfaceUtilities solver;
  PROPERTY material;
  // Points at the member above, so a test that changes material is seen through this list without
  // rebuilding it.
  std::vector<PROPERTY*> materials{&material};
  std::vector<LPROPERTY> records{LPROPERTY{}};
  std::vector<double> factor{0.75};
  std::vector<double> calls;  // the potentials EnvTerm was asked for
  tarrow::SurfaceTermInputs In(double illumination = 1.0, bool allNegative = false) {
    return {solver, materials, records, factor, 5.0, illumination, allNegative};
  }
  void SetUp() override {
    // The law is cubic in the potential and linear in the field, so both slopes are known in
    // closed form. Every call is logged, which lets a test check where the slope was sampled as
    // well as its value.
    solver.environmentCurrent = [this](double phi, PROPERTY&, LPROPERTY&) {
      calls.push_back(phi);
      return phi * phi * phi + 3.0 * solver.curField;
    };
  }
};

// A centred difference of phi^3 gives 3 phi^2 + h^2 exactly, for example 7500 + 0.25 at phi = 50
// with h = 0.5. The chord from 0 gives phi^3 / phi = phi^2, so 25 at phi = -5. The field part of
// the law is the same at both points and drops out.
TEST_F(Surface, PotentialSlopeStepTable) {
  struct Row {
    double phi, h;  // h = 0: the chord from 0
  };
  for (const Row& r : {Row{0.005, 0.01}, Row{0.5, 0.01}, Row{50.0, 0.5}, Row{-0.5, 0.0}, Row{-5.0, 0.0}, Row{-20.0, 0.2}}) {
    SCOPED_TRACE(r.phi);
    calls.clear();
    tarrow::SurfaceTermInputs in = In();
    const double slope = tarrow::LocalDerivative(in, r.phi, 0);
    if (r.h > 0.0) {
      ASSERT_EQ(calls.size(), 2u);
      EXPECT_DOUBLE_EQ(calls[0], r.phi - r.h) << "the lower point first";
      EXPECT_DOUBLE_EQ(calls[1], r.phi + r.h);
      EXPECT_NEAR(slope, 3 * r.phi * r.phi + r.h * r.h, 1e-9 * (1 + r.phi * r.phi));  // centred difference of phi^3
    } else {
      // The chord samples phi first and 0 second, unlike the centred form, which starts at the
      // lower point.
      EXPECT_EQ(calls, (std::vector<double>{r.phi, 0.0}));
      EXPECT_NEAR(slope, r.phi * r.phi, 1e-12);
    }
  }
}

TEST_F(Surface, FieldSlopeRestoresTheLimitField) {
  solver.fieldDuravaLimit = true;
  // The law is linear in the field, so the slope is 3 * 0.75 = 2.25 at any starting field,
  // whatever its sign. The field itself must come back bit for bit, since the solver object is
  // shared with later calls.
  for (double E0 : {0.5, 10.0, -3.3}) {
    SCOPED_TRACE(E0);
    solver.curField = E0;
    tarrow::SurfaceTermInputs in = In();
    EXPECT_NEAR(tarrow::LocalDerivativeE(in, 1.0, 0), 3.0 * 0.75, 1e-12);
    EXPECT_EQ(solver.curField, E0);
  }
  // The limit flag is still on here, so the zero comes from the missing light and the negative
  // fields and not from the flag.
  tarrow::SurfaceTermInputs dark = In(0.0, true);
  EXPECT_EQ(tarrow::LocalDerivativeE(dark, 1.0, 0), 0.0) << "no light and every field negative";
  solver.fieldDuravaLimit = false;
  tarrow::SurfaceTermInputs off = In();
  EXPECT_EQ(tarrow::LocalDerivativeE(off, 1.0, 0), 0.0);
}

// At potential 2 the law gives 8, and the transport and plume currents add 0.25 + 0.5. The
// constant triboelectric value of 2 then raises the total to 10.75.
TEST_F(Surface, CurrentAddsTriboTransportAndPlume) {
  records[0].transportCurrent = 0.25;
  records[0].plumeCurrent = 0.5;
  tarrow::SurfaceTermInputs in = In();
  EXPECT_DOUBLE_EQ(tarrow::LocalCurrent(in, 2.0, 0), 8.0 + 0.75) << "no triboelectric term without a value";
  material.triboValue = 2.0;
  EXPECT_DOUBLE_EQ(tarrow::LocalCurrent(in, 2.0, 0), 8.0 + 0.75 + 2.0);
  material.hasTriboTable = true;
  // Time 5 lies halfway between the entries at 0 and 10, so linear interpolation gives 1 + (3 - 1)
  // * 0.5 = 2.
  material.triboTable = {{0.0, 1.0}, {10.0, 3.0}};
  EXPECT_DOUBLE_EQ(tarrow::LocalCurrent(in, 2.0, 0), 8.0 + 0.75 + 2.0) << "the table at the surface time 5";
  // The tables hold a single element, so index 1 is the first one out of range.
  EXPECT_THROW(tarrow::LocalCurrent(in, 2.0, 1), std::out_of_range);
}

}  // namespace
