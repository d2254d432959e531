// The tracking actions of the transport. At the end of every track the plain
// one moves the track's weighted charge from the element where the track was
// born to the element where it stopped (a secondary knocked out of a
// material leaves the opposite charge behind), and on request counts the
// tracks per element and particle: under the name those that ended there,
// under the name and "_abs" those that ended there minus those born there.
//
// The heating variant only counts.
#pragma once

#include "G4UserTrackingAction.hh"

class G4Material;
class G4Track;
class VoskRunAction;

class VoskTrackingAction : public G4UserTrackingAction {
 public:
  explicit VoskTrackingAction(VoskRunAction* runAction) : fRunAction(runAction) {}
  ~VoskTrackingAction() override = default;
  void PreUserTrackingAction(const G4Track*) override {}
  void PostUserTrackingAction(const G4Track* track) override;

  VoskRunAction* fRunAction;
  double segmentTolerance = 1e-10;
};

class VoskTrackingActionH : public G4UserTrackingAction {
 public:
  explicit VoskTrackingActionH(VoskRunAction* runAction) : fRunAction(runAction) {}
  ~VoskTrackingActionH() override = default;
  void PostUserTrackingAction(const G4Track* track) override;

  VoskRunAction* fRunAction;
};

namespace tarrow::transport {
// The material of the pre-step point of the track's last step (the track's
// own material before it took a step).
const G4Material* LastMaterial(const G4Track& track);
// Named with "vacuum" (case-sensitive) or at most 1.01e-19 kg/m^3.
bool VacuumLike(const G4Material* material);
// Counts a finished track in the run's track-count table: at its end under
// its name and the name with "_abs", at its vertex -1 under the name with
// "_abs"; `vacuum` drops both.
void CountTrack(VoskRunAction& run, const G4Track& track, bool vacuum);
}  // namespace tarrow::transport
