/*
 * Books what a single transport step leaves behind in the volume mesh and on the surface elements.
 * UserSteppingAction converts the step to metres and then branches: a plume run goes straight to
 * SurfaceDeposit and ends there, and a section without flux books nothing. Otherwise flux, track
 * file, volume dose, source energy and surface current follow in turn, each behind its own switch.
 * Surface hits rest on the ray-triangle test in Crossing, which both TestApproach overloads share.
 * The step counter, the cached material and the process-wide track globals carry state from one
 * step to the next.
 */
#include "transport/VoskSteppingAction.h"

#include <cmath>
#include <ostream>

#include "G4Material.hh"
#include "G4Navigator.hh"
#include "G4Step.hh"
#include "G4SystemOfUnits.hh"
#include "G4Track.hh"
#include "G4TransportationManager.hh"
#include "Randomize.hh"
#include "core/Globals.h"
#include "surface/MeshInitialize.h"
#include "transport/OctTree.h"
#include "transport/VoskActions.h"
#include "transport/VoskRunAction.h"
#include "transport/VoskTrackingAction.h"

int kTrackPlaceUser1 = -5;
int kTrackPlaceUser2 = -5;
int trackCount = 0;
int trackMax = 20000;
double kEnergy = 0.0;

namespace {

using MI = tarrow::MeshInitialize;
constexpr double kTolerance = 1e-10;
constexpr double kSurfaceShift = 1e-5;  // m, along the element normal

}  // namespace

VoskSteppingAction::VoskSteppingAction(VoskEventAction* eventAction, VoskRunAction* runAction)
    : fEventAction(eventAction), fRunAction(runAction) {
  // Turns off the tracking navigator's messages about pushing stuck tracks.
  if (fRunAction->fQuietNavigator)
    G4TransportationManager::GetTransportationManager()->GetNavigatorForTracking()->SetPushVerbosity(false);
}

void VoskSteppingAction::UserSteppingAction(const G4Step* step) {
  VoskRunAction& run = *fRunAction;
  Extract& x = *run.fExtract;
  const int event = fEventAction->fEventID;
  // Counts steps across all tracks of an event, starting at 1, so with stepPrintLimit at 11 steps
  // 1 to 10 can reach the track file.
  if (event == lastEventId) {
    ++stepCount;
  } else {
    lastEventId = event;
    stepCount = 1;
  }

  const G4StepPoint* prePoint = step->GetPreStepPoint();
  const G4Material* material = prePoint->GetMaterial();
  // Consecutive steps often share a material, so the name search and the density conversion are
  // redone only when the pointer changes.
  if (material != lastMaterial_) {
    lastMaterial_ = material;
    lastVacuum_ = tarrow::transport::VacuumLike(material);
    lastDensity_ = material ? material->GetDensity() / (kg / m3) : 0.0;
  }
  const bool skip = run.fNoRunOutput || lastVacuum_;

  const double edep = step->GetTotalEnergyDeposit();
  const double enon = step->GetNonIonizingEnergyDeposit();
  const double length = step->GetStepLength();
  const G4DynamicParticle* particle = step->GetTrack()->GetDynamicParticle();
  // The track has already been updated when this action is called, so this is the energy after the
  // step.
  const double kinetic = particle->GetKineticEnergy();
  const double charge = particle->GetCharge();
  kEnergy = kinetic;

  const G4ThreeVector& a = prePoint->GetPosition();
  const G4ThreeVector& b = step->GetPostStepPoint()->GetPosition();
  const Vec pre{a.x() / 1000.0, a.y() / 1000.0, a.z() / 1000.0};
  const Vec post{b.x() / 1000.0, b.y() / 1000.0, b.z() / 1000.0};
  // Drawn ahead of every early return, so each step takes exactly one number here. Moving it below
  // a branch would shift the random sequence for everything that follows.
  const double r = CLHEP::HepRandom::getTheEngine()->flat();

  // A plume run adds surface deposits only: the volume results of the run
  // before it stay as they are.
  if (kPlumeRun) {
    // The plume branch of SurfaceDeposit does not use the weight, hence the zero.
    SurfaceDeposit(pre, post, kinetic, charge, 0.0);
    return;
  }
  const VoskRunAction::SectionWeights& w = run.CurrentSection();
  if (!w.hasFlux) return;
  if (run.fEvaluateFlux) FluxAssign(pre, post, w.source, kEnergy, charge);
  if (run.fRunCount == run.fTrackRun && trackCount < trackMax && kMyRank == kMPIControl &&
      stepCount < stepPrintLimit) {
    x.trackFile << particle->GetDefinition()->GetParticleName() << ' ' << pre[0] << ' ' << pre[1] << ' ' << pre[2]
                << ' ' << post[0] << ' ' << post[1] << ' ' << post[2] << '\n';
    ++trackCount;
  }
  if (!skip) {
    const double q = w.scale * edep * w.energy;
    // A point uniform along the step: from 0 to 2 with r = 0.25 it lies at 0.5. A step spanning
    // several elements books its whole deposit in one of them, and the shares come out right on
    // average.
    const Vec p{pre[0] + r * (post[0] - pre[0]), pre[1] + r * (post[1] - pre[1]), pre[2] + r * (post[2] - pre[2])};
    const int e = run.fTree->SearchElement(p[0], p[1], p[2]);
    // Counted before the element test, so energy deposited at a point in no element still enters
    // the total.
    if (run.fTrackEnergy) run.fDepositedEnergy += q;
    if (e >= 0 && run.Receives(e)) {
      const auto k = static_cast<std::size_t>(e);
      const double mass = x.elementVolume[k] * lastDensity_;
      x.elementEnergy[k] += q / mass;
      // The ionising and non-ionising parts add up to the dose above: a deposit of 5 with 1
      // non-ionising splits into 4 and 1.
      x.elementIonDose[k] += (edep - enon) * w.scale * w.energy / mass;
      x.elementNonIonDose[k] += enon * w.scale * w.energy / mass;
      // A step of zero length can still deposit dose, but it has no path to divide by and adds no
      // LET.
      if (length / 10.0 > 0) x.elementLET[k] += (q / run.LetUnit()) / (lastDensity_ * length / 10.0);
      run.Touch(e);
    }
  }
  // Runs once per event, at the first step that gets this far. The marker is set before the charge
  // test, so a first track of another charge means that the event adds nothing.
  if (run.fTrackEnergy && kTrackPlaceUser1 != event) {
    kTrackPlaceUser1 = event;
    if (charge == static_cast<double>(run.fTrackDurava))
      run.fTotalEnergy += (run.fTrackDurava != 0 ? kinetic : kinetic + particle->GetMass()) * w.scale * w.energy;
  }
  if (run.fSurfaceFlux) SurfaceDeposit(pre, post, kinetic, charge, w.source);
}

void VoskSteppingAction::SurfaceDeposit(const Vec& pre, const Vec& post, double energy, double charge,
                                        double weight) const {
  const VoskRunAction& run = *fRunAction;
  const SurfaceFilter& surface = run.Surface();
  // The records are static data indexed like the surface triangles, which is why a const method
  // can write to them.
  std::vector<LPROPERTY>& records = MI::kLMaterialsEle;
  if (kPlumeRun) {
    surface.ForEachNear(pre, post, [&](std::uint32_t j) {
      if (!TestApproach(pre, post, surface[j].corners)) return;
      const double v = run.fSurfaceYield(run.fRoot, energy, charge, static_cast<int>(j));
      if (v != 0.0 || std::isnan(v))
        records[j].plumeCurrent += v * Plume::kIonScaleFactor / Plume::kBeamOn / records[j].area;
    });
    return;
  }
  const Vec d = VecSub(post, pre);
  surface.ForEachNear(pre, post, [&](std::uint32_t j) {
    const SurfaceFilter::Triangle& t = surface[j];
    // Only steps moving against the normal count: with normal +z, a step along -z gives a negative
    // product and passes. A step of zero length gives 0 and is dropped.
    if (!(VecDot(t.normal, d) < 0.0)) return;
    // Crossing wants the plane strictly before post, so a step that stops exactly on the surface
    // would miss it. With the surface at z = 0 and normal +z, a step from z = 1 to 0 meets the
    // moved plane at 0.99999. The next step, starting at z = 0 and going inwards, has that plane
    // behind it and is not counted again.
    const Vec shift = VecMult(t.normal, kSurfaceShift);
    const Triangle moved{VecAdd(t.corners[0], shift), VecAdd(t.corners[1], shift), VecAdd(t.corners[2], shift)};
    if (!TestApproach(pre, post, moved)) return;
    const double v = run.fSurfaceYield(run.fRoot, energy, charge, static_cast<int>(j));
    if (v != 0.0 || std::isnan(v)) records[j].transportCurrent += v * weight * keDurava / records[j].area;
  });
}

// ---- step geometry ----

double VoskSteppingAction::VecSep(const Vec& a, const Vec& b) { return std::sqrt(Dot2(VecSub(a, b))); }

namespace {

// The Moller-Trumbore test on the unit direction dh of the step; `along` is
// the distance from pre to the plane.
bool Crossing(const VoskSteppingAction::Vec& pre, const VoskSteppingAction::Vec& post,
              const VoskSteppingAction::Triangle& t, double& along, VoskSteppingAction::Vec& dh) {
  using S = VoskSteppingAction;
  const S::Vec e1 = S::VecSub(t[1], t[0]);
  const S::Vec e2 = S::VecSub(t[2], t[0]);
  const S::Vec d = S::VecSub(post, pre);
  const double len = std::sqrt(S::Dot2(d));
  // A unit direction makes `along` a distance in metres that can be compared with len.
  dh = S::VecMult(d, std::sqrt(1.0 / S::Dot2(d)));
  const S::Vec h = S::CrossVec(dh, e2);
  const double a = S::VecDot(e1, h);
  // A value near zero means that the step runs parallel to the plane, and 1 / a would blow up.
  if (a > -kTolerance && a < kTolerance) return false;
  const double f = 1.0 / a;
  const S::Vec s = S::VecSub(pre, t[0]);
  // u and v are the barycentric coordinates of the hit. For corners (0,0,0), (1,0,0), (0,1,0) and
  // a step from (0.25,0.25,1) to (0.25,0.25,-1), both are 0.25 and `along` is 1 of a length of 2.
  const double u = f * S::VecDot(s, h);
  if (u < 0.0 || u > 1.0) return false;
  const S::Vec q = S::CrossVec(s, e1);
  const double v = f * S::VecDot(dh, q);
  if (v < 0.0 || u + v > 1.0) return false;
  along = f * S::VecDot(e2, q);
  // When pre equals post the direction is NaN, the range tests above let it through, and this
  // comparison returns false.
  return along > kTolerance && len > along;
}

}  // namespace

bool VoskSteppingAction::TestApproach(const Vec& pre, const Vec& post, const Triangle& t) {
  double along;
  Vec dh;
  return Crossing(pre, post, t, along, dh);
}

bool VoskSteppingAction::TestApproach(const Vec& pre, const Vec& post, const Triangle& t, Vec& out) {
  std::size_t axis = 0;
  while (axis < 3 && pre[axis] == post[axis]) ++axis;
  // Identical end points have no direction, so there is no crossing; `out` is left untouched on
  // every false return.
  if (axis == 3) return false;
  double along;
  Vec dh;
  if (!Crossing(pre, post, t, along, dh)) return false;
  out = VecAdd(pre, VecMult(dh, along));
  out[axis] += kTolerance;
  return true;
}

// Heron's formula from the side lengths: sides 3, 4 and 5 give s = 6 and an area of sqrt(6 x 3 x 2
// x 1) = 6.
double VoskSteppingAction::TriangularArea(const Vec& p1, const Vec& p2, const Vec& p3) {
  const double a = VecSep(p1, p2), b = VecSep(p1, p3), c = VecSep(p3, p2);
  const double s = (a + b + c) / 2;
  return std::sqrt(s * (s - a) * (s - b) * (s - c));
}

int VoskSteppingAction::GridLocation(const Vec& p) const {
  const Extract& x = *fRunAction->fExtract;
  const auto& box = x.domainBox;
  // The box holds a minimum and maximum per axis. The negated form also turns away NaN
  // coordinates.
  for (int k = 0; k < 3; ++k)
    if (!(box[2 * k] <= p[k] && p[k] <= box[2 * k + 1])) return -1;
  const int ix = static_cast<int>(std::floor((p[0] - box[0]) / x.gridStep[0]));
  const int iy = static_cast<int>(std::floor((p[1] - box[2]) / x.gridStep[1]));
  const int iz = static_cast<int>(std::floor((p[2] - box[4]) / x.gridStep[2]));
  // x runs fastest, then y, then z: on a grid with 10 cells in x and y, cell (2, 3, 4) has index 2
  // + 10 x (3 + 10 x 4) = 432.
  return ix + kXGrid * (iy + kYGrid * iz);
}
