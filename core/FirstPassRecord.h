// Members of the root object that the first pass over the case file sets:
// run switches that several subsystems test and the species positions.
#pragma once

struct FirstPassRecord {
  bool fullWave = false;
  bool fieldsOff = false;
  bool femSweepMode = false;
  int environmentCount = 1;  // plasma environments of "environmentsP.dat"
  double currentDt = 0.0;
  bool standardPicModel = false;
  bool ecsimBackgroundModel = false;
  bool picVolumeCheck = true;

  // Species positions (-1 = none).
  int electronEnvironment = -1;
  int ionEnvironment = -1;
  int fluidIonSpecies = -1;
};
