// The stepping action of the transport: every step deposits dose, ionising
// and non-ionising dose and LET into the mesh element at a random point of
// the step, energy-binned flux into every element the step passes through
// (with flux evaluation on), and charge into the surface elements it crosses;
// the first steps of each event of one run go to the track file.
//
// Units: the toolkit's mm, MeV and charges in e; positions are divided by
// 1000 (metres, the mesh's unit), densities by the toolkit's kg/m^3, step
// lengths by 10 (cm) for the LET.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "G4UserSteppingAction.hh"

class G4Material;
class VoskEventAction;
class VoskRunAction;

// Event id whose first step was last examined for the source energy total
// (kTrackPlaceUser2: the same for the heating variant).
extern int kTrackPlaceUser1, kTrackPlaceUser2;
// Track-file lines written by this process, and their limit.
extern int trackCount, trackMax;
// Kinetic energy of the current step's track.
extern double kEnergy;

class VoskSteppingAction : public G4UserSteppingAction {
 public:
  using Vec = std::array<double, 3>;
  using Triangle = std::array<Vec, 3>;

  VoskSteppingAction(VoskEventAction* eventAction, VoskRunAction* runAction);
  ~VoskSteppingAction() override = default;
  void UserSteppingAction(const G4Step* step) override;

  // ---- step geometry (metres) ----
  static Vec VecSub(const Vec& a, const Vec& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
  static Vec VecAdd(const Vec& a, const Vec& b) { return {a[0] + b[0], a[1] + b[1], a[2] + b[2]}; }
  static Vec VecMult(const Vec& v, double x) { return {x * v[0], x * v[1], x * v[2]}; }
  static Vec CrossVec(const Vec& a, const Vec& b) {
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
  }
  static double VecDot(const Vec& a, const Vec& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
  static double Dot2(const Vec& v) { return VecDot(v, v); }
  static double VecSep(const Vec& a, const Vec& b);
  // t b - (t - 1) a.
  static Vec Paramtr(const Vec& a, const Vec& b, double t) {
    return {t * b[0] - (t - 1) * a[0], t * b[1] - (t - 1) * a[1], t * b[2] - (t - 1) * a[2]};
  }
  static Vec MidPoint(const Vec& a, const Vec& b) {
    return {(a[0] + b[0]) / 2, (a[1] + b[1]) / 2, (a[2] + b[2]) / 2};
  }
  // The segment from pre to post crosses the triangle: the plane lies more
  // than 1e-10 beyond pre and before post; edges and corners count.
  static bool TestApproach(const Vec& pre, const Vec& post, const Triangle& t);
  // As above, and on a crossing `out` = the crossing point, moved by +1e-10
  // along the first axis in which pre and post differ.
  static bool TestApproach(const Vec& pre, const Vec& post, const Triangle& t, Vec& out);
  static double TriangularArea(const Vec& p1, const Vec& p2, const Vec& p3);
  // The cell of the kXGrid x kYGrid x kZGrid grid over the domain box that
  // holds p, or -1 outside the box.
  int GridLocation(const Vec& p) const;

  // ---- flux assignment ----
  // Adds the step (clipped to the domain box) to the flux tally of its
  // charge class and energy bin in every element it passes through.
  void FluxAssign(Vec pre, Vec post, double w, double energy, double charge);
  // Moves each end point outside the domain box onto the box, where the
  // segment crosses it.
  void MapToRegion(Vec& pre, Vec& post) const;
  // Collects the elements met between a and b by bisection.
  void DivideStep(const Vec& a, const Vec& b, int ea, int eb, int ec);
  // 1 / element e's cross-section seen along the direction from a to b.
  double AreaScale(const Vec& a, const Vec& b, int e) const;

  // ---- members ----
  VoskEventAction* fEventAction;
  VoskRunAction* fRunAction;
  int stepCount = 0;
  int lastEventId = -10000;
  int stepPrintLimit = 11;
  double subStepTolerance = 1e-10;

 private:
  void SurfaceDeposit(const Vec& pre, const Vec& post, double energy, double charge, double weight) const;
  void Insert(int e);

  // The pre-step material last seen, and what it means here.
  const G4Material* lastMaterial_ = nullptr;
  bool lastVacuum_ = false;
  double lastDensity_ = 0;  // kg/m^3
  // The element set of one flux assignment: a stamp per element instead of
  // a hash set, so that a step allocates nothing.
  std::vector<std::uint32_t> stamp_;
  std::vector<int> met_;
  std::uint32_t stampNow_ = 0;
  bool minusOne_ = false;  // the set holds -1 (a point in no element)
  int depth_ = 0;
};
