// Members of the root object that the driver owns: the run-file values and
// the buffers exchanged with the co-simulation partner and the fluid model.
#pragma once

#include <vector>

#include "driver/ResultRecord.h"
#include "driver/RunFileRecord.h"

// The result writers keep their state and methods in ResultRecord.
struct DriverRecord : RunFileRecord, ResultRecord {
  std::vector<double> coupleEField;  // x, y, z per node
  std::vector<double> coupleBField;
  // Per particle species, per node (momentum x, y, z per node).
  std::vector<std::vector<double>> coupleDensity, coupleTemperature, coupleMobility, coupleMomentum;
  // Fluid RF tables: two per species per node, one per species of three node lists.
  std::vector<std::vector<double>> fluidRfFirst, fluidRfSecond;
  std::vector<std::vector<std::vector<double>>> fluidRfVector;
};
