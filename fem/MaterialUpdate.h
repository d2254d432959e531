// Element permittivity and the element and nodal conductivity with the
// discharge-path raise, over the owned rows of this rank. Free functions over
// explicit inputs, so that FemAll and the tests call the same kernels.
#pragma once

#include <array>
#include <set>
#include <unordered_map>
#include <vector>

#include "core/MaterialRecord.h"
#include "fem/FieldAssembly.h"

namespace tarrow {

// The case's materials as the elements reach them: body b's material is
// bodySources[b][1], counted from 1, into `materials`. An override replaces
// the material value of its element (surface layers of the adaptive mesh).
struct MaterialSource {
  const std::vector<MaterialRecord>& materials;
  const std::vector<std::vector<int>>& bodySources;
  const std::unordered_map<int, double>* sigmaOverride = nullptr;
  const std::unordered_map<int, double>* permittivityOverride = nullptr;
};

// The material record of 0-based body b: the one body -> material look-up;
// null where the body has no "Body" line or names a material the case does
// not define.
const MaterialRecord* BodyMaterial(const MaterialSource& src, int b);

// Owned entries from the materials (or overrides), then the ghost refresh.
// `eps` is re-shaped on the element layout. Collective. An element whose body
// has no material record throws std::runtime_error naming element and body.
void FillPermittivity(const FieldDomain& fm, const MaterialSource& src, parvector<double>& eps);

// The discharge pass. `discharge` and `postArc` hold owned-node positions:
// the nodes of the current paths and every node ever on a path. With
// `soften` only `postArc` is consulted; with `arcReset` arcNode marks only
// current path nodes.
struct DischargeState {
  const std::set<int>& discharge;
  const std::set<int>& postArc;
  bool soften = false;
  bool arcReset = false;
};

struct ConductivityFields {
  parvector<double>& sigma;         // node layout: largest value offered by the node's elements
  parvector<double>& elementSigma;  // element layout: material value plus the path raise
  parvector<double>& sigmaAux;      // node layout: zero afterwards
  parvector<double>& arcNode;       // node layout: 1 on a marked node
};

// The frame of every conductivity update: the four vectors re-shaped to
// zero, the owned element conductivities from the materials (or overrides).
void StartConductivity(const FieldDomain& fm, const MaterialSource& src, ConductivityFields& out);
// Its end: the ghosts of the four refreshed. Collective.
void EndConductivity(const FieldDomain& fm, ConductivityFields& out);

// Field `field` of every volume element's material record (no override).
std::vector<double> MaterialValues(const FieldTables& mesh, const MaterialSource& src, MaterialField field);

// Re-shapes and refills the four vectors and refreshes their ghosts. A raise
// of an element owned elsewhere is summed into its owner before the refresh,
// so every rank count gives the same element values. `raise` is work space on
// the element layout. Collective.
void FillConductivity(const FieldDomain& fm, const MaterialSource& src, const DischargeState& ds,
                      ConductivityFields& out, parvector<double>& raise);

}  // namespace tarrow
