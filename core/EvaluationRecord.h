// Members of the root object that the case checks, the boundary evaluation,
// the wake reduction and the surface matching own.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "core/RunStatus.h"
#include "linalg/ParVector.h"

class ReadNew;

struct EvaluationRecord {
  // ---- what the boundary evaluation and the case checks ask of the models
  // above core/, bound by the root object's assembly ----
  // The potential the surface model holds for "SurfDurava" boundary b
  // (0-based), and the surface elements' potential at a "Surf_I_Durava" node.
  double (*surfaceGroupPotential)(ReadNew&, int boundary) = nullptr;
  double (*surfaceNodePotential)(ReadNew&, int node) = nullptr;
  // Whether the circuit model is set up; else its first set-up failure, if
  // any, in `failure`.
  tarrow::RunStatus (*circuitReady)(const ReadNew&) = nullptr;

  // Field-mesh node of a "Surf_I_Durava" boundary -> surface elements around it.
  std::map<int, std::vector<int>> nodeSurfaceElements;

  // ---- wake reduction ----
  std::vector<double> picDebyeTerms;    // per owned element
  std::vector<double> fluidDebyeTerms;  // per owned element
  parvector<double> reductionFactors;   // element layout
  std::vector<parvector<double>> wakeDensities;  // per plasma species, node layout
};
