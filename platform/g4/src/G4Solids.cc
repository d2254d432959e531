// The four solids. The box and the trapezoid clip rays against their face
// planes; the tube and sphere sections sort the ray's crossings with all
// their bounding surfaces and test the pieces between them, which handles
// inner radii and phi and theta segments the same way.
#include <algorithm>
#include <cmath>
#include <ostream>
#include <random>
#include <vector>

#include "G4Box.hh"
#include "G4GeometryTolerance.hh"
#include "G4PhysicalConstants.hh"
#include "G4SolidStore.hh"
#include "G4Sphere.hh"
#include "G4SystemOfUnits.hh"
#include "G4Trd.hh"
#include "G4Tubs.hh"

namespace {

std::mt19937_64& SurfaceRng() {
  // Not the toolkit engine: sampling surfaces (overlap checks) must not
  // shift the run's random sequence.
  static std::mt19937_64 rng(20261219);
  return rng;
}
double Uniform() { return std::uniform_real_distribution<double>(0.0, 1.0)(SurfaceRng()); }

void Fatal(const char* where, const G4String& name, const char* what) {
  G4ExceptionDescription ed;
  ed << "Solid " << name << ": " << what;
  G4Exception(where, "GeomSolids0002", FatalErrorInArgument, ed);
}

// Distance from a point at radius r and angle a (0 ... pi) from a half-plane
// or half-cone edge: r sin a within a right angle, else the distance to the
// edge itself.
double AngularDistance(double r, double a) { return a < halfpi ? r * std::sin(a) : r; }

// Signed distance to an angular band [lo, lo + width] of angle x (all in
// radians, x already in the band's frame): negative inside.
double BandDistance(double r, double rel, double width) {
  if (rel <= width) return -std::min(AngularDistance(r, rel), AngularDistance(r, width - rel));
  return std::min(AngularDistance(r, rel - width), AngularDistance(r, twopi - rel));
}

double WrapAngle(double a) {
  a = std::fmod(a, twopi);
  return a < 0 ? a + twopi : a;
}

void AddQuadraticRoots(double a, double b, double c, std::vector<double>& t) {
  if (std::fabs(a) < 1e-300) {
    if (std::fabs(b) > 1e-300) t.push_back(-c / b);
    return;
  }
  const double disc = b * b - 4 * a * c;
  if (disc < 0) return;
  const double q = -0.5 * (b + std::copysign(std::sqrt(disc), b));
  t.push_back(q / a);
  if (q != 0) t.push_back(c / q);
}

void AddPlaneRoot(const G4ThreeVector& n, double d, const G4ThreeVector& p, const G4ThreeVector& v,
                  std::vector<double>& t) {
  const double dn = n.dot(v);
  if (std::fabs(dn) > 1e-300) t.push_back(-(n.dot(p) + d) / dn);
}

// Given the sorted crossing parameters of a ray with every bounding surface
// and a strict interior test, the inside pieces of the ray.
template <class Interior>
std::vector<std::pair<double, double>> InsidePieces(std::vector<double> t, const G4ThreeVector& p,
                                                    const G4ThreeVector& v, Interior inside) {
  std::sort(t.begin(), t.end());
  t.erase(std::unique(t.begin(), t.end()), t.end());
  std::vector<std::pair<double, double>> pieces;
  for (std::size_t i = 0; i + 1 < t.size(); ++i) {
    if (t[i + 1] - t[i] < 1e-12) continue;
    const double mid = 0.5 * (t[i] + t[i + 1]);
    if (!inside(p + mid * v)) continue;
    if (!pieces.empty() && std::fabs(pieces.back().second - t[i]) < 1e-12) pieces.back().second = t[i + 1];
    else pieces.emplace_back(t[i], t[i + 1]);
  }
  return pieces;
}

double PiecesDistanceToIn(const std::vector<std::pair<double, double>>& pieces, double delta) {
  for (const auto& [a, b] : pieces) {
    if (b <= delta) continue;  // behind, or leaving through the start point
    if (b - std::max(a, 0.0) < delta) continue;  // grazing
    return std::max(a, 0.0) < delta ? 0.0 : a;
  }
  return kInfinity;
}

double PiecesDistanceToOut(const std::vector<std::pair<double, double>>& pieces, double delta) {
  for (const auto& [a, b] : pieces)
    if (a <= delta && b > 0) return b < delta ? 0.0 : b;
  return 0.0;
}

EInside FromSigned(double d, double halfTolerance) {
  if (d > halfTolerance) return kOutside;
  if (d > -halfTolerance) return kSurface;
  return kInside;
}

// A tube or sphere section: its distances along a ray from the ray's inside
// pieces, and the normal at the exit point.
template <class Section>
double SectionDistanceToIn(const Section& g, const G4ThreeVector& p, const G4ThreeVector& v, double tolerance) {
  return PiecesDistanceToIn(InsidePieces(g.Crossings(p, v), p, v, [&](const G4ThreeVector& q) { return g.Interior(q); }),
                            0.5 * tolerance);
}

template <class Section>
double SectionDistanceToOut(const Section& g, const G4ThreeVector& p, const G4ThreeVector& v, bool calcNorm,
                            G4bool* validNorm, G4ThreeVector* n, double tolerance) {
  const double t = PiecesDistanceToOut(
      InsidePieces(g.Crossings(p, v), p, v, [&](const G4ThreeVector& q) { return g.Interior(q); }), 0.5 * tolerance);
  if (calcNorm) {
    bool convex = false;
    const G4ThreeVector normal = g.Normal(p + t * v, &convex);
    if (n) *n = normal;
    if (validNorm) *validNorm = convex;
  }
  return t;
}

}  // namespace

// -------------------------------------------------------------- base solid

G4VSolid::G4VSolid(const G4String& name)
    : kCarTolerance(G4GeometryTolerance::GetInstance()->GetSurfaceTolerance()), fshapeName(name) {
  G4SolidStore::Register(this);
}

G4VSolid::~G4VSolid() { G4SolidStore::DeRegister(this); }

void G4VSolid::DumpInfo() const { StreamInfo(G4cout); }

std::ostream& operator<<(std::ostream& os, const G4VSolid& e) { return e.StreamInfo(os); }

// --------------------------------------------------------------------- box

G4Box::G4Box(const G4String& pName, G4double pX, G4double pY, G4double pZ)
    : G4VSolid(pName), fDx(pX), fDy(pY), fDz(pZ), delta(0.5 * kCarTolerance) {
  if (pX < 2 * kCarTolerance || pY < 2 * kCarTolerance || pZ < 2 * kCarTolerance)
    Fatal("G4Box::G4Box()", pName, "a half-length is below twice the surface tolerance");
}

EInside G4Box::Inside(const G4ThreeVector& p) const {
  const double d = std::max({std::fabs(p.x()) - fDx, std::fabs(p.y()) - fDy, std::fabs(p.z()) - fDz});
  return FromSigned(d, delta);
}

G4ThreeVector G4Box::SurfaceNormal(const G4ThreeVector& p) const {
  G4ThreeVector n;
  if (std::fabs(std::fabs(p.x()) - fDx) <= delta) n.setX(p.x() > 0 ? 1 : -1);
  if (std::fabs(std::fabs(p.y()) - fDy) <= delta) n.setY(p.y() > 0 ? 1 : -1);
  if (std::fabs(std::fabs(p.z()) - fDz) <= delta) n.setZ(p.z() > 0 ? 1 : -1);
  if (n.mag2() > 0) return n.unit();
  // Not on the surface: the normal of the nearest face.
  const double dx = std::fabs(std::fabs(p.x()) - fDx), dy = std::fabs(std::fabs(p.y()) - fDy),
               dz = std::fabs(std::fabs(p.z()) - fDz);
  if (dx <= dy && dx <= dz) return {p.x() >= 0 ? 1. : -1., 0, 0};
  if (dy <= dz) return {0, p.y() >= 0 ? 1. : -1., 0};
  return {0, 0, p.z() >= 0 ? 1. : -1.};
}

G4double G4Box::DistanceToIn(const G4ThreeVector& p, const G4ThreeVector& v) const {
  const double pp[3] = {p.x(), p.y(), p.z()}, vv[3] = {v.x(), v.y(), v.z()}, hh[3] = {fDx, fDy, fDz};
  double tin = -kInfinity, tout = kInfinity;
  for (int i = 0; i < 3; ++i) {
    if (std::fabs(pp[i]) >= hh[i] - delta && pp[i] * vv[i] >= 0) return kInfinity;
    if (vv[i] == 0) continue;
    const double inv = 1.0 / vv[i];
    double t1 = (-hh[i] - pp[i]) * inv, t2 = (hh[i] - pp[i]) * inv;
    if (t1 > t2) std::swap(t1, t2);
    tin = std::max(tin, t1);
    tout = std::min(tout, t2);
  }
  if (tout - std::max(tin, 0.0) <= delta) return kInfinity;
  return tin < delta ? 0.0 : tin;
}

G4double G4Box::DistanceToIn(const G4ThreeVector& p) const {
  const double d = std::max({std::fabs(p.x()) - fDx, std::fabs(p.y()) - fDy, std::fabs(p.z()) - fDz});
  return d > 0 ? d : 0.0;
}

G4double G4Box::DistanceToOut(const G4ThreeVector& p, const G4ThreeVector& v, const G4bool calcNorm,
                              G4bool* validNorm, G4ThreeVector* n) const {
  const double pp[3] = {p.x(), p.y(), p.z()}, vv[3] = {v.x(), v.y(), v.z()}, hh[3] = {fDx, fDy, fDz};
  double best = kInfinity;
  int axis = -1;
  for (int i = 0; i < 3; ++i) {
    if (vv[i] == 0) continue;
    const double face = vv[i] > 0 ? hh[i] : -hh[i];
    if (std::fabs(pp[i]) >= hh[i] - delta && pp[i] * vv[i] > 0) {
      best = 0;
      axis = i;
      break;
    }
    const double t = (face - pp[i]) / vv[i];
    if (t < best) {
      best = t;
      axis = i;
    }
  }
  if (calcNorm) {
    if (validNorm) *validNorm = axis >= 0;
    if (n && axis >= 0) {
      const double sign = vv[axis] > 0 ? 1 : -1;
      n->set(axis == 0 ? sign : 0, axis == 1 ? sign : 0, axis == 2 ? sign : 0);
    }
  }
  return best > 0 ? best : 0.0;
}

G4double G4Box::DistanceToOut(const G4ThreeVector& p) const {
  const double d = std::min({fDx - std::fabs(p.x()), fDy - std::fabs(p.y()), fDz - std::fabs(p.z())});
  return d > 0 ? d : 0.0;
}

void G4Box::BoundingLimits(G4ThreeVector& pMin, G4ThreeVector& pMax) const {
  pMin.set(-fDx, -fDy, -fDz);
  pMax.set(fDx, fDy, fDz);
}

G4ThreeVector G4Box::GetPointOnSurface() const {
  const double sxy = fDx * fDy, sxz = fDx * fDz, syz = fDy * fDz;
  const double pick = Uniform() * (sxy + sxz + syz);
  const double u = 2 * Uniform() - 1, w = 2 * Uniform() - 1, sign = Uniform() < 0.5 ? -1 : 1;
  if (pick < sxy) return {u * fDx, w * fDy, sign * fDz};
  if (pick < sxy + sxz) return {u * fDx, sign * fDy, w * fDz};
  return {sign * fDx, u * fDy, w * fDz};
}

std::ostream& G4Box::StreamInfo(std::ostream& os) const {
  return os << "G4Box " << GetName() << ": half-lengths " << fDx / mm << " " << fDy / mm << " " << fDz / mm
            << " mm\n";
}

// -------------------------------------------------------------------- tube

G4Tubs::G4Tubs(const G4String& pName, G4double pRMin, G4double pRMax, G4double pDz, G4double pSPhi, G4double pDPhi)
    : G4VSolid(pName), fRMin(pRMin), fRMax(pRMax), fDz(pDz), fSPhi(pSPhi), fDPhi(pDPhi) {
  if (pDz <= 0 || pRMin < 0 || pRMax <= pRMin + kCarTolerance)
    Fatal("G4Tubs::G4Tubs()", pName, "needs 0 <= rmin < rmax and dz > 0");
  if (fDPhi >= twopi - kAngTolerance * 0.5) {
    fDPhi = twopi;
    fSPhi = 0;
  } else if (fDPhi <= 0) {
    Fatal("G4Tubs::G4Tubs()", pName, "needs a positive phi segment");
  }
  fSPhi = fDPhi < twopi ? WrapAngle(fSPhi) : 0;
}

namespace {
struct TubsGeometry {
  double rmin, rmax, dz, sphi, dphi;
  bool Full() const { return dphi >= twopi; }
  double Signed(const G4ThreeVector& p) const {
    const double r = std::hypot(p.x(), p.y());
    double d = std::max(r - rmax, std::fabs(p.z()) - dz);
    if (rmin > 0) d = std::max(d, rmin - r);
    if (!Full()) d = std::max(d, BandDistance(r, WrapAngle(std::atan2(p.y(), p.x()) - sphi), dphi));
    return d;
  }
  bool Interior(const G4ThreeVector& q) const {
    const double r2 = q.x() * q.x() + q.y() * q.y();
    if (r2 >= rmax * rmax || (rmin > 0 && r2 <= rmin * rmin) || std::fabs(q.z()) >= dz) return false;
    return Full() || WrapAngle(std::atan2(q.y(), q.x()) - sphi) < dphi;
  }
  std::vector<double> Crossings(const G4ThreeVector& p, const G4ThreeVector& v) const {
    std::vector<double> t;
    if (v.z() != 0) {
      t.push_back((dz - p.z()) / v.z());
      t.push_back((-dz - p.z()) / v.z());
    }
    const double a = v.x() * v.x() + v.y() * v.y(), b = 2 * (p.x() * v.x() + p.y() * v.y()),
                 c = p.x() * p.x() + p.y() * p.y();
    AddQuadraticRoots(a, b, c - rmax * rmax, t);
    if (rmin > 0) AddQuadraticRoots(a, b, c - rmin * rmin, t);
    if (!Full()) {
      for (double phi : {sphi, sphi + dphi}) AddPlaneRoot({-std::sin(phi), std::cos(phi), 0}, 0, p, v, t);
    }
    return t;
  }
  // Outward normal of the nearest surface; convex tells whether the solid
  // lies wholly behind it.
  G4ThreeVector Normal(const G4ThreeVector& p, bool* convex) const {
    const double r = std::hypot(p.x(), p.y());
    const G4ThreeVector radial = r > 0 ? G4ThreeVector(p.x() / r, p.y() / r, 0) : G4ThreeVector(1, 0, 0);
    double best = std::fabs(r - rmax);
    G4ThreeVector n = radial;
    bool cvx = true;
    auto consider = [&](double dist, const G4ThreeVector& normal, bool isConvex) {
      if (dist < best) {
        best = dist;
        n = normal;
        cvx = isConvex;
      }
    };
    consider(std::fabs(p.z() - dz), {0, 0, 1}, true);
    consider(std::fabs(p.z() + dz), {0, 0, -1}, true);
    if (rmin > 0) consider(std::fabs(r - rmin), -radial, false);
    if (!Full()) {
      const double e = sphi + dphi;
      consider(std::fabs(-std::sin(sphi) * p.x() + std::cos(sphi) * p.y()), {std::sin(sphi), -std::cos(sphi), 0},
               dphi <= pi);
      consider(std::fabs(-std::sin(e) * p.x() + std::cos(e) * p.y()), {-std::sin(e), std::cos(e), 0}, dphi <= pi);
    }
    if (convex) *convex = cvx;
    return n;
  }
};
}  // namespace

#define TUBS TubsGeometry{fRMin, fRMax, fDz, fSPhi, fDPhi}

EInside G4Tubs::Inside(const G4ThreeVector& p) const { return FromSigned(TUBS.Signed(p), 0.5 * kCarTolerance); }
G4ThreeVector G4Tubs::SurfaceNormal(const G4ThreeVector& p) const { return TUBS.Normal(p, nullptr); }
G4double G4Tubs::DistanceToIn(const G4ThreeVector& p) const { return std::max(0.0, TUBS.Signed(p)); }
G4double G4Tubs::DistanceToOut(const G4ThreeVector& p) const { return std::max(0.0, -TUBS.Signed(p)); }

G4double G4Tubs::DistanceToIn(const G4ThreeVector& p, const G4ThreeVector& v) const {
  return SectionDistanceToIn(TUBS, p, v, kCarTolerance);
}

G4double G4Tubs::DistanceToOut(const G4ThreeVector& p, const G4ThreeVector& v, const G4bool calcNorm,
                               G4bool* validNorm, G4ThreeVector* n) const {
  return SectionDistanceToOut(TUBS, p, v, calcNorm, validNorm, n, kCarTolerance);
}

void G4Tubs::BoundingLimits(G4ThreeVector& pMin, G4ThreeVector& pMax) const {
  pMin.set(-fRMax, -fRMax, -fDz);
  pMax.set(fRMax, fRMax, fDz);
}

G4double G4Tubs::GetCubicVolume() { return fDPhi * fDz * (fRMax * fRMax - fRMin * fRMin); }

G4ThreeVector G4Tubs::GetPointOnSurface() const {
  const double phi = fSPhi + Uniform() * fDPhi;
  const double outer = fDPhi * fRMax * 2 * fDz, inner = fDPhi * fRMin * 2 * fDz,
               caps = fDPhi * (fRMax * fRMax - fRMin * fRMin);
  const double pick = Uniform() * (outer + inner + caps);
  if (pick < outer) return {fRMax * std::cos(phi), fRMax * std::sin(phi), (2 * Uniform() - 1) * fDz};
  if (pick < outer + inner) return {fRMin * std::cos(phi), fRMin * std::sin(phi), (2 * Uniform() - 1) * fDz};
  const double r = std::sqrt(fRMin * fRMin + Uniform() * (fRMax * fRMax - fRMin * fRMin));
  return {r * std::cos(phi), r * std::sin(phi), Uniform() < 0.5 ? -fDz : fDz};
}

std::ostream& G4Tubs::StreamInfo(std::ostream& os) const {
  return os << "G4Tubs " << GetName() << ": radii " << fRMin / mm << " " << fRMax / mm << " mm, half-length "
            << fDz / mm << " mm, phi " << fSPhi / deg << " + " << fDPhi / deg << " deg\n";
}

// ------------------------------------------------------------------ sphere

G4Sphere::G4Sphere(const G4String& pName, G4double pRmin, G4double pRmax, G4double pSPhi, G4double pDPhi,
                   G4double pSTheta, G4double pDTheta)
    : G4VSolid(pName), fRmin(pRmin), fRmax(pRmax), fSPhi(pSPhi), fDPhi(pDPhi), fSTheta(pSTheta), fDTheta(pDTheta) {
  if (pRmin < 0 || pRmax <= pRmin + kCarTolerance) Fatal("G4Sphere::G4Sphere()", pName, "needs 0 <= rmin < rmax");
  if (fDPhi >= twopi - kAngTolerance * 0.5) {
    fDPhi = twopi;
    fSPhi = 0;
  } else if (fDPhi <= 0) {
    Fatal("G4Sphere::G4Sphere()", pName, "needs a positive phi segment");
  }
  fSPhi = fDPhi < twopi ? WrapAngle(fSPhi) : 0;
  if (fSTheta < 0 || fSTheta > pi || fDTheta <= 0) Fatal("G4Sphere::G4Sphere()", pName, "needs 0 <= theta <= pi");
  if (fSTheta + fDTheta >= pi) fDTheta = pi - fSTheta;
}

namespace {
struct SphereGeometry {
  double rmin, rmax, sphi, dphi, stheta, dtheta;
  bool FullPhi() const { return dphi >= twopi; }
  bool FullTheta() const { return stheta <= 0 && stheta + dtheta >= pi; }
  double Signed(const G4ThreeVector& p) const {
    const double r = p.mag();
    double d = r - rmax;
    if (rmin > 0) d = std::max(d, rmin - r);
    const double rho = std::hypot(p.x(), p.y());
    if (!FullPhi()) d = std::max(d, BandDistance(rho, WrapAngle(std::atan2(p.y(), p.x()) - sphi), dphi));
    if (!FullTheta()) {
      const double theta = std::atan2(rho, p.z());
      const double rel = theta - stheta;
      double t;
      if (rel >= 0 && rel <= dtheta) t = -std::min(stheta > 0 ? AngularDistance(r, rel) : kInfinity,
                                                   stheta + dtheta < pi ? AngularDistance(r, dtheta - rel) : kInfinity);
      else t = rel < 0 ? AngularDistance(r, -rel) : AngularDistance(r, rel - dtheta);
      d = std::max(d, t);
    }
    return d;
  }
  bool Interior(const G4ThreeVector& q) const {
    const double r2 = q.mag2();
    if (r2 >= rmax * rmax || (rmin > 0 && r2 <= rmin * rmin)) return false;
    if (!FullPhi() && WrapAngle(std::atan2(q.y(), q.x()) - sphi) >= dphi) return false;
    if (!FullTheta()) {
      const double theta = std::atan2(std::hypot(q.x(), q.y()), q.z());
      if ((stheta > 0 && theta <= stheta) || (stheta + dtheta < pi && theta >= stheta + dtheta)) return false;
    }
    return true;
  }
  std::vector<double> Crossings(const G4ThreeVector& p, const G4ThreeVector& v) const {
    std::vector<double> t;
    const double a = v.mag2(), b = 2 * p.dot(v), c = p.mag2();
    AddQuadraticRoots(a, b, c - rmax * rmax, t);
    if (rmin > 0) AddQuadraticRoots(a, b, c - rmin * rmin, t);
    if (!FullPhi())
      for (double phi : {sphi, sphi + dphi}) AddPlaneRoot({-std::sin(phi), std::cos(phi), 0}, 0, p, v, t);
    if (!FullTheta()) {
      for (double th : {stheta, stheta + dtheta}) {
        if (th <= 0 || th >= pi) continue;
        if (std::fabs(th - halfpi) < 1e-12) {
          AddPlaneRoot({0, 0, 1}, 0, p, v, t);
          continue;
        }
        const double k = std::tan(th) * std::tan(th);
        AddQuadraticRoots(v.x() * v.x() + v.y() * v.y() - k * v.z() * v.z(),
                          2 * (p.x() * v.x() + p.y() * v.y() - k * p.z() * v.z()),
                          p.x() * p.x() + p.y() * p.y() - k * p.z() * p.z(), t);
      }
    }
    return t;
  }
  G4ThreeVector Normal(const G4ThreeVector& p, bool* convex) const {
    const double r = p.mag();
    const G4ThreeVector radial = r > 0 ? p / r : G4ThreeVector(0, 0, 1);
    double best = std::fabs(r - rmax);
    G4ThreeVector n = radial;
    bool cvx = true;
    auto consider = [&](double dist, const G4ThreeVector& normal, bool isConvex) {
      if (dist < best) {
        best = dist;
        n = normal;
        cvx = isConvex;
      }
    };
    if (rmin > 0) consider(std::fabs(r - rmin), -radial, false);
    if (!FullPhi()) {
      const double e = sphi + dphi;
      consider(std::fabs(-std::sin(sphi) * p.x() + std::cos(sphi) * p.y()), {std::sin(sphi), -std::cos(sphi), 0},
               dphi <= pi);
      consider(std::fabs(-std::sin(e) * p.x() + std::cos(e) * p.y()), {-std::sin(e), std::cos(e), 0}, dphi <= pi);
    }
    if (!FullTheta()) {
      const double rho = std::hypot(p.x(), p.y());
      const double phi = std::atan2(p.y(), p.x());
      const double theta = std::atan2(rho, p.z());
      auto thetaHat = [&](double th) {
        return G4ThreeVector(std::cos(th) * std::cos(phi), std::cos(th) * std::sin(phi), -std::sin(th));
      };
      if (stheta > 0) consider(r * std::fabs(std::sin(theta - stheta)), -thetaHat(stheta), false);
      const double e = stheta + dtheta;
      if (e < pi) consider(r * std::fabs(std::sin(theta - e)), thetaHat(e), false);
    }
    if (convex) *convex = cvx;
    return n;
  }
};
}  // namespace

#define SPHERE SphereGeometry{fRmin, fRmax, fSPhi, fDPhi, fSTheta, fDTheta}

EInside G4Sphere::Inside(const G4ThreeVector& p) const { return FromSigned(SPHERE.Signed(p), 0.5 * kCarTolerance); }
G4ThreeVector G4Sphere::SurfaceNormal(const G4ThreeVector& p) const { return SPHERE.Normal(p, nullptr); }
G4double G4Sphere::DistanceToIn(const G4ThreeVector& p) const { return std::max(0.0, SPHERE.Signed(p)); }
G4double G4Sphere::DistanceToOut(const G4ThreeVector& p) const { return std::max(0.0, -SPHERE.Signed(p)); }

G4double G4Sphere::DistanceToIn(const G4ThreeVector& p, const G4ThreeVector& v) const {
  return SectionDistanceToIn(SPHERE, p, v, kCarTolerance);
}

G4double G4Sphere::DistanceToOut(const G4ThreeVector& p, const G4ThreeVector& v, const G4bool calcNorm,
                               G4bool* validNorm, G4ThreeVector* n) const {
  return SectionDistanceToOut(SPHERE, p, v, calcNorm, validNorm, n, kCarTolerance);
}

void G4Sphere::BoundingLimits(G4ThreeVector& pMin, G4ThreeVector& pMax) const {
  pMin.set(-fRmax, -fRmax, -fRmax);
  pMax.set(fRmax, fRmax, fRmax);
}

G4double G4Sphere::GetCubicVolume() {
  return fDPhi * (std::cos(fSTheta) - std::cos(fSTheta + fDTheta)) * (fRmax * fRmax * fRmax - fRmin * fRmin * fRmin) /
         3.0;
}

G4ThreeVector G4Sphere::GetPointOnSurface() const {
  const double phi = fSPhi + Uniform() * fDPhi;
  const double c = std::cos(fSTheta) - Uniform() * (std::cos(fSTheta) - std::cos(fSTheta + fDTheta));
  const double s = std::sqrt(std::max(0.0, 1 - c * c));
  const double r = (fRmin > 0 && Uniform() < 0.5) ? fRmin : fRmax;
  return {r * s * std::cos(phi), r * s * std::sin(phi), r * c};
}

std::ostream& G4Sphere::StreamInfo(std::ostream& os) const {
  return os << "G4Sphere " << GetName() << ": radii " << fRmin / mm << " " << fRmax / mm << " mm, phi " << fSPhi / deg
            << " + " << fDPhi / deg << " deg, theta " << fSTheta / deg << " + " << fDTheta / deg << " deg\n";
}

// --------------------------------------------------------------- trapezoid

G4Trd::G4Trd(const G4String& pName, G4double pdx1, G4double pdx2, G4double pdy1, G4double pdy2, G4double pdz)
    : G4VSolid(pName), fDx1(pdx1), fDx2(pdx2), fDy1(pdy1), fDy2(pdy2), fDz(pdz) {
  if (pdz <= kCarTolerance || pdx1 < 0 || pdx2 < 0 || pdy1 < 0 || pdy2 < 0 || pdx1 + pdx2 <= kCarTolerance ||
      pdy1 + pdy2 <= kCarTolerance)
    Fatal("G4Trd::G4Trd()", pName, "needs positive half-lengths");
  const double sx = (fDx2 - fDx1) / (2 * fDz), sy = (fDy2 - fDy1) / (2 * fDz);
  const double nx = std::sqrt(1 + sx * sx), ny = std::sqrt(1 + sy * sy);
  const double mx = 0.5 * (fDx1 + fDx2), my = 0.5 * (fDy1 + fDy2);
  fPlanes[0] = {1 / nx, 0, -sx / nx, -mx / nx};
  fPlanes[1] = {-1 / nx, 0, -sx / nx, -mx / nx};
  fPlanes[2] = {0, 1 / ny, -sy / ny, -my / ny};
  fPlanes[3] = {0, -1 / ny, -sy / ny, -my / ny};
  fPlanes[4] = {0, 0, 1, -fDz};
  fPlanes[5] = {0, 0, -1, -fDz};
}

EInside G4Trd::Inside(const G4ThreeVector& p) const {
  double d = -kInfinity;
  for (const auto& f : fPlanes) d = std::max(d, f.a * p.x() + f.b * p.y() + f.c * p.z() + f.d);
  return FromSigned(d, 0.5 * kCarTolerance);
}

G4ThreeVector G4Trd::SurfaceNormal(const G4ThreeVector& p) const {
  G4ThreeVector sum;
  double nearest = kInfinity;
  G4ThreeVector nearestNormal;
  for (const auto& f : fPlanes) {
    const double d = f.a * p.x() + f.b * p.y() + f.c * p.z() + f.d;
    if (std::fabs(d) <= 0.5 * kCarTolerance) sum += G4ThreeVector(f.a, f.b, f.c);
    if (std::fabs(d) < nearest) {
      nearest = std::fabs(d);
      nearestNormal.set(f.a, f.b, f.c);
    }
  }
  return sum.mag2() > 0 ? sum.unit() : nearestNormal;
}

G4double G4Trd::DistanceToIn(const G4ThreeVector& p, const G4ThreeVector& v) const {
  const double delta = 0.5 * kCarTolerance;
  double tin = -kInfinity, tout = kInfinity;
  for (const auto& f : fPlanes) {
    const double dist = f.a * p.x() + f.b * p.y() + f.c * p.z() + f.d;
    const double dn = f.a * v.x() + f.b * v.y() + f.c * v.z();
    if (dist >= -delta && dn >= 0) return kInfinity;
    if (dn == 0) continue;
    const double t = -dist / dn;
    if (dn < 0) tin = std::max(tin, t);
    else tout = std::min(tout, t);
  }
  if (tout - std::max(tin, 0.0) <= delta) return kInfinity;
  return tin < delta ? 0.0 : tin;
}

G4double G4Trd::DistanceToIn(const G4ThreeVector& p) const {
  double d = -kInfinity;
  for (const auto& f : fPlanes) d = std::max(d, f.a * p.x() + f.b * p.y() + f.c * p.z() + f.d);
  return d > 0 ? d : 0.0;
}

G4double G4Trd::DistanceToOut(const G4ThreeVector& p, const G4ThreeVector& v, const G4bool calcNorm,
                              G4bool* validNorm, G4ThreeVector* n) const {
  const double delta = 0.5 * kCarTolerance;
  double best = kInfinity;
  const Plane* exit = nullptr;
  for (const auto& f : fPlanes) {
    const double dn = f.a * v.x() + f.b * v.y() + f.c * v.z();
    if (dn <= 0) continue;
    const double dist = f.a * p.x() + f.b * p.y() + f.c * p.z() + f.d;
    const double t = dist >= -delta ? 0.0 : -dist / dn;
    if (t < best) {
      best = t;
      exit = &f;
    }
  }
  if (calcNorm) {
    if (validNorm) *validNorm = exit != nullptr;
    if (n && exit) n->set(exit->a, exit->b, exit->c);
  }
  return best;
}

G4double G4Trd::DistanceToOut(const G4ThreeVector& p) const {
  double d = -kInfinity;
  for (const auto& f : fPlanes) d = std::max(d, f.a * p.x() + f.b * p.y() + f.c * p.z() + f.d);
  return d < 0 ? -d : 0.0;
}

void G4Trd::BoundingLimits(G4ThreeVector& pMin, G4ThreeVector& pMax) const {
  const double dx = std::max(fDx1, fDx2), dy = std::max(fDy1, fDy2);
  pMin.set(-dx, -dy, -fDz);
  pMax.set(dx, dy, fDz);
}

G4double G4Trd::GetCubicVolume() {
  const double ddx = fDx2 - fDx1, ddy = fDy2 - fDy1;
  return 8 * fDz * (fDx1 * fDy1 + 0.5 * (fDx1 * ddy + fDy1 * ddx) + ddx * ddy / 3.0);
}

G4ThreeVector G4Trd::GetPointOnSurface() const {
  // A point on a random face, by rejection inside the bounding box.
  G4ThreeVector lo, hi;
  BoundingLimits(lo, hi);
  for (int tries = 0; tries < 1000; ++tries) {
    G4ThreeVector q(lo.x() + Uniform() * (hi.x() - lo.x()), lo.y() + Uniform() * (hi.y() - lo.y()),
                    lo.z() + Uniform() * (hi.z() - lo.z()));
    if (Inside(q) == kOutside) continue;
    const Plane& f = fPlanes[static_cast<int>(Uniform() * 6) % 6];
    const double d = f.a * q.x() + f.b * q.y() + f.c * q.z() + f.d;
    return q - d * G4ThreeVector(f.a, f.b, f.c);
  }
  return {0, 0, fDz};
}

std::ostream& G4Trd::StreamInfo(std::ostream& os) const {
  return os << "G4Trd " << GetName() << ": half-lengths x " << fDx1 / mm << " " << fDx2 / mm << ", y " << fDy1 / mm
            << " " << fDy2 / mm << ", z " << fDz / mm << " mm\n";
}
