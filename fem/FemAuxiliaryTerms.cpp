// Surface-current terms of one surface element, tetrahedron cofactors and the
// analytic field of the vector-potential verification.
#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>

#include "core/Globals.h"
#include "fem/FemAuxiliary.h"
#include "surface/SurfacePotentials.h"

namespace tarrow {

namespace {

// Holds references, not copies, so it must not outlive the inputs it was taken from.
struct Element {
  PROPERTY& material;
  LPROPERTY& record;
};

Element ElementOf(SurfaceTermInputs& in, int q) {
  if (q < 0 || static_cast<std::size_t>(q) >= in.materials.size() || static_cast<std::size_t>(q) >= in.records.size())
    throw std::out_of_range("surface term: element " + std::to_string(q) + " is not among the " +
                            std::to_string(std::min(in.materials.size(), in.records.size())) + " surface elements");
  PROPERTY* material = in.materials[static_cast<std::size_t>(q)];
  if (!material) throw std::logic_error("surface term: element " + std::to_string(q) + " has no material");
  return {*material, in.records[static_cast<std::size_t>(q)]};
}

// Divides by the spacing of the two rounded potentials instead of 2h, so the divisor matches the
// points where the current was evaluated.
double Centred(SurfaceTermInputs& in, Element& e, double phi, double h) {
  const double lo = in.solver.EnvTerm(phi - h, e.material, e.record);
  const double hi = in.solver.EnvTerm(phi + h, e.material, e.record);
  return (hi - lo) / ((phi + h) - (phi - h));
}

}  // namespace

// The tribo and stored currents do not take phi as an input, which is why the derivatives below
// difference EnvTerm alone.
double LocalCurrent(SurfaceTermInputs& in, double phi, int q) {
  Element e = ElementOf(in, q);
  double current = in.solver.EnvTerm(phi, e.material, e.record);
  if (e.material.triboValue != 0.0 || e.material.hasTriboTable) current += e.material.TriboFunc(in.surfaceTime);
  return current + e.record.transportCurrent + e.record.plumeCurrent;
}

// The step depends on the potential: 0.5 V uses 0.01, 500 V uses 5 and -200 V uses 2. At -4 V the
// slope is the chord (I(-4) - I(0)) / -4.
double LocalDerivative(SurfaceTermInputs& in, double phi, int q) {
  Element e = ElementOf(in, q);
  // This case must come before the chord, which divides by phi and would fail at 0.
  if (std::fabs(phi) < 0.01) return Centred(in, e, phi, 0.01);
  if (phi >= 0.0) return Centred(in, e, phi, std::max(0.01, 0.01 * phi));
  // Near zero on the negative side the current bends sharply: the chord from 0.
  if (phi > -10.0)
    return (in.solver.EnvTerm(phi, e.material, e.record) - in.solver.EnvTerm(0.0, e.material, e.record)) / phi;
  return Centred(in, e, phi, 0.01 * std::fabs(phi));
}

// Slope of the current with respect to the solver's field, times the element's field factor. It is
// zero when the field limit is off, or when there is almost no light and all fields are negative.
double LocalDerivativeE(SurfaceTermInputs& in, double phi, int q) {
  Element e = ElementOf(in, q);
  if (!in.solver.fieldDuravaLimit) return 0.0;
  if (in.illumination < 1e-6 && in.allFieldsNegative) return 0.0;
  if (q < 0 || static_cast<std::size_t>(q) >= in.fieldFactor.size())
    throw std::out_of_range("surface term: element " + std::to_string(q) + " has no field factor");
  double& field = in.solver.curField;
  // The step is at least twice the field's size, so the two trial fields lie on either side of
  // zero: a field of 5 is tried at -5 and 15, and a field of 0 at -2 and 2.
  const double E0 = field, h = std::max(2.0, 2.0 * std::fabs(E0));
  field = E0 - h;
  const double lo = in.solver.EnvTerm(phi, e.material, e.record);
  field = E0 + h;
  const double hi = in.solver.EnvTerm(phi, e.material, e.record);
  // The field belongs to the shared solver, so it has to go back to its starting value, or later
  // EnvTerm calls would see the trial field.
  field = E0;
  return (hi - lo) * in.fieldFactor[static_cast<std::size_t>(q)] / ((E0 + h) - (E0 - h));
}

// Signed cofactor built from the other three corners, taken cyclically after c, without division
// by six times the volume. For corners at the origin and the unit points of x, y and z, in that
// order, corner 0 gives -1 on every axis.
double TetCofactor(const std::array<std::array<double, 3>, 4>& corners, int c, int axis) {
  if (c < 0 || c > 3) throw std::out_of_range("tetrahedron cofactor: corner " + std::to_string(c) + " is not 0 to 3");
  if (axis < 0 || axis > 2) throw std::out_of_range("tetrahedron cofactor: axis " + std::to_string(axis));
  const auto& P1 = corners[static_cast<std::size_t>((c + 1) % 4)];
  const auto& P2 = corners[static_cast<std::size_t>((c + 2) % 4)];
  const auto& P3 = corners[static_cast<std::size_t>((c + 3) % 4)];
  const double x1 = P1[0], y1 = P1[1], z1 = P1[2], x2 = P2[0], y2 = P2[1], z2 = P2[2], x3 = P3[0], y3 = P3[1], z3 = P3[2];
  // A cyclic shift of four corners is an odd permutation, so the sign has to alternate from one
  // corner to the next.
  switch (axis) {
    case 0: return std::pow(-1.0, c + 1) * (y2 * z3 - z2 * y3 + (z2 - z3) * y1 - (y2 - y3) * z1);
    case 1: return std::pow(-1.0, (c + 1) % 4 + 1) * ((x3 - x2) * z1 - (x3 * z2 - x2 * z3) + (z2 - z3) * x1);
    default: return std::pow(-1.0, (c + 2) % 4 + 1) * (x2 * y3 - y2 * x3 - (y3 - y2) * x1 + (x3 - x2) * y1);
  }
}

// Vanishes at t = 0 and, for whole wave numbers, on the faces of the unit cube.
double AVTestField(const std::array<double, 3>& k, double w, double x, double y, double z, double t) {
  return std::sin(std::numbers::pi * k[0] * x) * std::sin(std::numbers::pi * k[1] * y) * std::sin(std::numbers::pi * k[2] * z) * std::sin(w * t);
}

// The source that makes a potential with all three components equal to AVTestField an exact
// solution: its double curl over kPerm plus kVacPerm times its second time derivative.
double AVTestSource(const std::array<double, 3>& k, double w, int c, double x, double y, double z, double t) {
  if (c < 0 || c > 2) throw std::out_of_range("test source: component " + std::to_string(c) + " is not 0 to 2");
  const double pi2 = std::numbers::pi * std::numbers::pi;
  const double Sx = std::sin(std::numbers::pi * k[0] * x), Sy = std::sin(std::numbers::pi * k[1] * y), Sz = std::sin(std::numbers::pi * k[2] * z);
  const double Cx = std::cos(std::numbers::pi * k[0] * x), Cy = std::cos(std::numbers::pi * k[1] * y), Cz = std::cos(std::numbers::pi * k[2] * z);
  // Two time derivatives of sin(w t) bring down -w squared, hence the subtraction of W below and
  // the common sine factor at the end.
  const double P = Sx * Sy * Sz, W = kPerm * kVacPerm * w * w;
  double v = 0.0;
  // The double curl leaves out the component's own axis in the first term: with k = (1, 2, 3),
  // component 0 gets pi squared times 4 + 9. The mixed derivatives supply the second term.
  switch (c) {
    case 0: v = (pi2 * (k[1] * k[1] + k[2] * k[2]) - W) * P + pi2 * k[0] * Cx * (k[1] * Cy * Sz + k[2] * Cz * Sy); break;
    case 1: v = (pi2 * (k[0] * k[0] + k[2] * k[2]) - W) * P + pi2 * k[1] * Cy * (k[0] * Cx * Sz + k[2] * Cz * Sx); break;
    default: v = (pi2 * (k[0] * k[0] + k[1] * k[1]) - W) * P + pi2 * k[2] * Cz * (k[0] * Cx * Sy + k[1] * Cy * Sx);
  }
  return v * std::sin(w * t) / kPerm;
}

}  // namespace tarrow
