/*
 * Books what a finished track did to the charge balance and the particle counts of the mesh. Both
 * actions run after tracking, take the material of the last step to rule out vacuum, and end in
 * CountTrack. Only the first also moves charge, from the element where the track began to the one
 * where it stopped.
 */
#include "transport/VoskTrackingAction.h"

#include "G4Material.hh"
#include "G4Step.hh"
#include "G4SystemOfUnits.hh"
#include "G4Track.hh"
#include "core/Globals.h"
#include "transport/OctTree.h"
#include "transport/VoskRunAction.h"

namespace tarrow::transport {

// Prefers the material in which the last step started, and falls back on the track's own when
// there is no step or that point has no material.
const G4Material* LastMaterial(const G4Track& track) {
  const G4Step* step = track.GetStep();
  if (step && step->GetPreStepPoint() && step->GetPreStepPoint()->GetMaterial())
    return step->GetPreStepPoint()->GetMaterial();
  return track.GetMaterial();
}

// A missing material counts as vacuum. The name search is case-sensitive, so other spellings are
// caught only through their density.
bool VacuumLike(const G4Material* material) {
  if (!material) return true;
  return material->GetDensity() / (kg / m3) <= 1.01e-19 || material->GetName().find("vacuum") != std::string::npos;
}

// "name" counts tracks that end in an element, and "name_abs" is ends minus starts. An e- born in
// element 3 and stopped in 7 gives 7 one of each and 3 an "e-_abs" of -1; born and stopped in the
// same element it leaves "e-" 1 and "e-_abs" 0.
void CountTrack(VoskRunAction& run, const G4Track& track, bool vacuum) {
  if (!run.fTrackInfo || vacuum) return;
  std::vector<std::map<std::string, int>>& counts = run.fExtract->elementTrackCounts;
  const G4String& name = track.GetDefinition()->GetParticleName();
  const auto elementAt = [&](const G4ThreeVector& p) {
    const double x = p.x() / 1000.0, y = p.y() / 1000.0, z = p.z() / 1000.0;
    const int e = run.DomainCheck(x, y, z) ? run.fTree->SearchElement(x, y, z) : -1;
    return e >= 0 && static_cast<std::size_t>(e) < counts.size() ? e : -1;
  };
  if (const int e = elementAt(track.GetPosition()); e >= 0) {
    std::map<std::string, int>& m = counts[static_cast<std::size_t>(e)];
    ++m[name];
    ++m[name + "_abs"];
  }
  if (const int s = elementAt(track.GetVertexPosition()); s >= 0) --counts[static_cast<std::size_t>(s)][name + "_abs"];
}

}  // namespace tarrow::transport

void VoskTrackingAction::PostUserTrackingAction(const G4Track* track) {
  VoskRunAction& run = *fRunAction;
  // A plume run adds surface deposits only; nothing stops the transport
  // from wanting this track's charge otherwise.
  if (run.fNoRunOutput || kPlumeRun) return;
  Extract& x = *run.fExtract;
  const bool vacuum = tarrow::transport::VacuumLike(tarrow::transport::LastMaterial(*track));
  const VoskRunAction::SectionWeights& w = run.CurrentSection();
  const double q = track->GetDynamicParticle()->GetCharge();
  // Zero for neutral particles, which therefore skip the tree searches below.
  const double f = (w.scale * q) * w.track;
  if (w.hasFlux && f != 0.0 && !vacuum) {
    const auto deposit = [&](const G4ThreeVector& p, double sign) {
      const double px = p.x() / 1000.0, py = p.y() / 1000.0, pz = p.z() / 1000.0;
      if (!run.DomainCheck(px, py, pz)) return;
      const int e = run.fTree->SearchElement(px, py, pz);
      if (e < 0 || !run.Receives(e)) return;
      const auto k = static_cast<std::size_t>(e);
      x.elementDurava[k] += sign * f / x.elementVolume[k];
      run.Touch(e);
    };
    deposit(track->GetPosition(), 1.0);
    // The opposite sign at the birthplace conserves charge: a track that stays within one element
    // cancels out, and one born outside the domain leaves only its end deposit.
    deposit(track->GetVertexPosition(), -1.0);
  }
  // Outside the flux and charge condition, so neutral tracks are counted as well.
  tarrow::transport::CountTrack(run, *track, vacuum);
}

void VoskTrackingActionH::PostUserTrackingAction(const G4Track* track) {
  VoskRunAction& run = *fRunAction;
  if (kPlumeRun) return;
  const G4Material* material = tarrow::transport::LastMaterial(*track);
  // The heating variant knows vacuum by its name alone.
  const bool vacuum = !material || material->GetName().find("vacuum") != std::string::npos;
  tarrow::transport::CountTrack(run, *track, vacuum);
}
