// Members of the root object that the case checks, the boundary evaluation,
// the wake reduction and the surface matching own.
#pragma once

#include <map>
#include <vector>

#include "linalg/ParVector.h"

struct EvaluationRecord {
  // Field-mesh node of a "Surf_I_Durava" boundary -> surface elements around it.
  std::map<int, std::vector<int>> nodeSurfaceElements;

  // ---- wake reduction ----
  std::vector<double> picDebyeTerms;    // per owned element
  std::vector<double> fluidDebyeTerms;  // per owned element
  parvector<double> reductionFactors;   // element layout
  std::vector<parvector<double>> wakeDensities;  // per plasma species, node layout
};
