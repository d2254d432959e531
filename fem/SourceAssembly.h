// Right-hand side of the potential equation: the previous-step permittivity
// term and the charge the step injects, per owned row. Free functions over
// explicit inputs, so that FemAll and the tests call the same kernels.
//
// The field solve takes the plain right-hand side of A x = b and applies the
// signed row scale itself, so the members pass no row scale.
#pragma once

#include <array>
#include <cstdint>
#include <istream>
#include <string>
#include <vector>

#include "fem/FieldAssembly.h"
#include "fem/TextSource.h"

namespace tarrow {

// Inputs of one assembly. A null source pointer switches its term off.
// h is the conductive-scaling factor (1 without it), dt the field step.
struct SourceInputs {
  double dt = 0.0;
  double h = 1.0;
  const std::vector<double>* rowScale = nullptr;           // per mesh node, times every row; null: 1
  // Previous-step permittivity term eps K phi_old; off under the plasma
  // formulations, whose history enters elsewhere.
  const parvector<double>* potentialOld = nullptr;         // node layout
  const parvector<double>* permittivity = nullptr;         // element layout
  const parvector<double>* analyticSource = nullptr;       // element layout, C/(m^3 s)
  const std::vector<double>* textValues = nullptr;         // per owned node, this step's text block
  const parvector<double>* coupledFlag = nullptr;          // element layout
  const parvector<double>* particlePicFlag = nullptr;      // element layout: the "ParticlePIC" mask
  const parvector<double>* particlePicDensity = nullptr;   // element layout: wall charge, C/m^3
  const std::vector<double>* depositedDensity = nullptr;   // per volume element
  const parvector<int>* fileSourceIndex = nullptr;         // element layout: 0-based source index
  const parvector<double>* fileSourceFlag = nullptr;       // element layout
  const std::vector<double>* fileSourceValues = nullptr;   // per source, its table at the current time
  const parvector<double>* circuitWeight = nullptr;        // node layout
  const parvector<int>* circuitBoundary = nullptr;         // node layout: 0-based boundary index
  const std::vector<double>* circuitValues = nullptr;      // per boundary index
  const parvector<double>* nodeSourceWeight = nullptr;     // node layout
  const parvector<int>* nodeSourceIndex = nullptr;         // node layout: 0-based source index
  const std::vector<double>* nodeSourceValues = nullptr;   // per source index
  // Surface-layer mode: the surface current per volume element (A/m^3) and
  // its slope with respect to the potential, taken about `potential`.
  const std::vector<double>* surfaceSource = nullptr;
  const std::vector<double>* surfaceSlope = nullptr;
  const parvector<double>* potential = nullptr;            // node layout
  // Nonlinear plasma charge: N0..N2 the charge density history (C/m^3),
  // N3 its slope, charge per volt, all about `potential`; the weights of
  // N0..N2 and the element mask of the charge.
  const std::array<parvector<double>, 4>* nonlinearTerms = nullptr;  // node layout
  std::array<double, 3> nonlinearWeights{};
  const parvector<double>* nonlinearFlag = nullptr;        // element layout; null: 0
  // "PIC_Source": the charge the electromagnetic deposit moved over the step,
  // h W mask R (Q - Q_old) / V_n at the row node, with the node charges Q
  // (C, no volume factor, as that deposit leaves them) turned into densities
  // by the node control volume V_n = nodeVolumes nodeFactors / 4.
  struct PicSource {
    const parvector<double>* flag = nullptr;       // element layout: the mask
    const parvector<double>* reduction = nullptr;  // element layout: R
    const parvector<double>* charge = nullptr;     // node layout, C
    const parvector<double>* chargeOld = nullptr;  // node layout, C
    const parvector<double>* nodeVolumes = nullptr;  // node layout: mean element volume
    const parvector<double>* nodeFactors = nullptr;  // node layout: element count
  };
  const PicSource* picSource = nullptr;
  // The fluid model's space charge (C/m^3, node layout) and, per owned row,
  // the value the last assembly took: the change since then enters, masked
  // by the "Fluid_Source" bodies and reduced, as charge present (no h, dt).
  const parvector<double>* fluidCharge = nullptr;
  const std::vector<double>* fluidChargeTaken = nullptr;
  const parvector<double>* fluidFlag = nullptr;       // element layout
  const parvector<double>* fluidReduction = nullptr;  // element layout; null: 1
};

// Adds the terms, times the row scale, to rhs (one value per owned row) and
// returns this rank's charge of the analytic and table sources: h dt W value
// summed, in coulombs, without the scale.
double AddSources(const FieldDomain& fm, const SourceInputs& in, std::vector<double>& rhs);

// Reads the next block of every text source: per mesh node in global order
// one number, summed over the sources into values at the owned positions
// (`position`: owned position per mesh node, -1 elsewhere). A source whose
// stream ends gives 0 from there on and is named once on the log. A value
// that is not a number throws std::runtime_error naming file and line.
void ReadTextBlock(std::vector<TextSource>& sources, const std::vector<std::int32_t>& position,
                   std::vector<double>& values);

}  // namespace tarrow
