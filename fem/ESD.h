// Discharge-path member of the root object (ReadNew::ESD): after a field
// solve it picks the nodes that break down and hands them to the field
// solver's conductivity update (fem/Discharge.h holds the search).
#pragma once

#include <map>
#include <unordered_map>

#include "fem/Discharge.h"

class ReadNew;

namespace tarrow {

// pathNodes, arcFlags and arcCount come with DischargePaths.
class ESD : public DischargePaths {
 public:
  // Node -> first and second roughness factor (CollectRoughNodes).
  std::unordered_map<int, double> nodeRoughFactor;
  std::unordered_map<int, double> nodeRoughFactor2;

  // The root object this member belongs to, bound by its constructor.
  ReadNew* root = nullptr;

  // Start-up: the roughness factors when the case has rough boundaries.
  void ESDFirst();
  void CollectRoughNodes();
  // One search over the owned nodes; collective over the field-solver group.
  // The first one of the run shares the seed of the draws.
  void DischargePath();
  // Before a check: no path, every flag 0 on the node layout, and the field
  // solver's current discharge set emptied.
  void ResetMarks();
  // Weighted random key, drawn on the control rank; nothing calls it.
  int WeightedChoice(std::map<int, double> weights);

 private:
  DischargeInputs Inputs() const;
  bool seedShared = false;
};

// The mesh set-up's hook (MeshRecord::dischargeMeshReset): a rebuilt mesh keeps
// no discharge path or flag of the old one; ranks outside the field-solver
// group hold no flags.
void ResetDischargeForMesh(ReadNew& root, bool groupMember);

}  // namespace tarrow
