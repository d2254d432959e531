// The "/gps/" commands of the General Particle Source. They act on the
// current source of the shared source data and exist while at least one
// General Particle Source does; when the last one goes, the source data
// returns to one default source.
#pragma once

#include <memory>
#include <vector>

#include "G4UImessenger.hh"

class G4UIcommand;
class G4UIdirectory;
class G4GeneralParticleSourceData;

namespace g4standin {

class GpsMessenger : public G4UImessenger {
 public:
  static void Acquire();
  static void Release();

  ~GpsMessenger() override;
  void SetNewValue(G4UIcommand* command, G4String newValues) override;
  G4String GetCurrentValue(G4UIcommand* command) override;

 private:
  GpsMessenger();
  G4UIcommand* Add(G4UIcommand* command, const char* guidance);

  G4GeneralParticleSourceData* data;
  std::vector<std::unique_ptr<G4UIdirectory>> directories;
  std::vector<std::unique_ptr<G4UIcommand>> commands;
  G4String histType = "";  // the histogram that /gps/hist/point fills
  G4UIcommand *list, *number, *particle, *ion, *time, *polarization, *direction, *energy, *position, *verbose;
  G4UIcommand *sourceList, *sourceAdd, *sourceSet, *sourceIntensity, *sourceClear, *sourceDelete, *sourceMultiple,
      *sourceFlat, *sourceShow;
  G4UIcommand *posType, *posShape, *posCentre, *posRot1, *posRot2, *posHalfx, *posHalfy, *posHalfz, *posRadius;
  G4UIcommand *angType, *angRot1, *angRot2, *angMinTheta, *angMaxTheta, *angMinPhi, *angMaxPhi;
  G4UIcommand *eneType, *eneMin, *eneMax, *eneMono, *eneAlpha, *eneGradient, *eneIntercept;
  G4UIcommand *histTypeCmd, *histPoint, *histInter, *histReset;
};

}  // namespace g4standin
