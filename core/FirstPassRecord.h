// Members of the root object that the first pass over the case file sets:
// run switches that several subsystems test and the species positions.
#pragma once

#include "core/RunDefaults.h"

struct FirstPassRecord {
  bool fullWave = false;
  bool fieldsOff = false;
  bool femSweepMode = false;
  int environmentCount = kRunDefaults.environmentCount;  // plasma environments of "environmentsP.dat"
  double currentDt = kRunDefaults.currentDt;
  bool standardPicModel = false;
  bool ecsimBackgroundModel = false;
  bool picVolumeCheck = true;

  // Species positions (-1 = none).
  int electronEnvironment = -1;
  int ionEnvironment = -1;
  int fluidIonSpecies = -1;
};
