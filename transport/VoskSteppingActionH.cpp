/*
 * Books the heating of one step as energy per volume, without the division by density that the
 * dose action makes. A plume run or a section without flux ends the step early. Otherwise the
 * weighted deposit goes to the element at a random point of the step, and the first step of an
 * event to get that far may add its particle's energy to the source total.
 */
#include "transport/VoskSteppingActionH.h"

#include "G4Material.hh"
#include "G4Navigator.hh"
#include "G4Step.hh"
#include "G4Track.hh"
#include "G4TransportationManager.hh"
#include "Randomize.hh"
#include "core/Globals.h"
#include "transport/OctTree.h"
#include "transport/VoskActions.h"
#include "transport/VoskRunAction.h"
#include "transport/VoskSteppingAction.h"

VoskSteppingActionH::VoskSteppingActionH(VoskEventAction* eventAction, VoskRunAction* runAction)
    : fEventAction(eventAction), fRunAction(runAction) {
  if (fRunAction->fQuietNavigator)
    G4TransportationManager::GetTransportationManager()->GetNavigatorForTracking()->SetPushVerbosity(false);
}

void VoskSteppingActionH::UserSteppingAction(const G4Step* step) {
  VoskRunAction& run = *fRunAction;
  const int event = run.fTrackEnergy ? fEventAction->fEventID : 0;
  const G4Material* material = step->GetPreStepPoint()->GetMaterial();
  const bool vacuum = !material || material->GetName().find("vacuum") != std::string::npos;
  const double energy = step->GetTotalEnergyDeposit();
  const G4ThreeVector& a = step->GetPreStepPoint()->GetPosition();
  const G4ThreeVector& b = step->GetPostStepPoint()->GetPosition();
  // Drawn before the early returns, so the random sequence advances by one here whatever the step
  // goes on to do.
  const double r = CLHEP::HepRandom::getTheEngine()->flat();
  // Plume runs deposit nothing in the volume.
  if (kPlumeRun) return;
  const VoskRunAction::SectionWeights& w = run.CurrentSection();
  if (!w.hasFlux) return;
  const double px = a.x() / 1000.0 + r * (b.x() / 1000.0 - a.x() / 1000.0);
  const double py = a.y() / 1000.0 + r * (b.y() / 1000.0 - a.y() / 1000.0);
  const double pz = a.z() / 1000.0 + r * (b.z() / 1000.0 - a.z() / 1000.0);
  // Points outside the domain are never looked up in the tree, and their deposit is left out of
  // the energy total too.
  if (run.DomainCheck(px, py, pz)) {
    const double d = (energy * w.scale) * w.heating;
    if (d > 0 && !vacuum) {
      const int e = run.fTree->SearchElement(px, py, pz);
      // Added before the element test, so a deposit inside the domain but in no element still
      // counts.
      if (run.fTrackEnergy) run.fDepositedEnergy += d;
      if (e >= 0 && run.Receives(e)) {
        const auto k = static_cast<std::size_t>(e);
        run.fExtract->elementEnergy[k] += d / run.fExtract->elementVolume[k];
        run.Touch(e);
      }
    }
  }
  // Stands outside the domain and vacuum tests, so a first step through vacuum can still supply
  // the source energy. The marker is set whether or not the charge matches, which limits each
  // event to one attempt.
  if (run.fTrackEnergy && event != kTrackPlaceUser2) {
    kTrackPlaceUser2 = event;
    const G4DynamicParticle* particle = step->GetTrack()->GetDynamicParticle();
    if (static_cast<double>(run.fTrackDurava) == particle->GetCharge()) {
      const double k = particle->GetKineticEnergy();
      run.fTotalEnergy += run.fTrackDurava != 0 ? (k * w.scale) * w.heating
                                                : ((particle->GetMass() + k) * w.scale) * w.heating;
    }
  }
}
