// The field solver's source members: the right-hand sides of fem/SourceAssembly.h
// from the particle, transport, circuit and text sources of the root object.
#include <algorithm>
#include <cstdio>
#include <ostream>

#include "core/Globals.h"
#include "fem/FemAll.h"
#include "fem/FieldBinding.h"
#include "fem/SourceAssembly.h"
#include "plasma/FluidNew.h"
#include "root/ReadNew.h"

namespace tarrow {

void FemAll::SourceAssembly(MatrixConfig& config) {
  ReadNew& rn = Root();
  if (config.rhs.empty()) config.rhs.resize(1);
  config.rhs[0].assign(ownedNodeCount, 0.0);
  if (rn.fluidSource || rn.picSource || rn.ecsimModel || rn.cclfModel) rn.UpdateReduce();
  if (rn.ecsimModel || config.form == Formulation::kCclf) {
    SourceImplicit(config);
    return;
  }
  SourceTraditional(config);
  if (!rn.picEnabled) BuildForce();
}

double FemAll::SourceTraditional(MatrixConfig& config) {
  ReadNew& rn = Root();
  const FieldDomain fm = FieldDomainOf(rn);
  SourceInputs in;
  in.dt = dt;
  // The step being solved, counted in sub-steps under conductive scaling.
  in.h = rn.conductiveScaling ? subStepRatio : 1.0;
  // A vector the source sorting has not shaped holds no source.
  const auto shaped = [](const auto& v) { return v.slots.size() > static_cast<std::size_t>(kMyRank); };
  if (!rn.picNonlinear && !rn.picBarometric) {
    in.potentialOld = &potentialOld;
    in.permittivity = &elementPermittivity;
    if (shaped(rn.elementAnalyticSource)) in.analyticSource = &rn.elementAnalyticSource;
  }
  if (rn.hasTextSource) {
    try {
      ReadTextSources();
    } catch (const std::runtime_error& e) {
      // Every rank reads the whole file, so every rank stops here.
      status.Fail(e.what());
      return sourceTotal;
    }
    in.textValues = &textValues_;
  }
  if (rn.transportCoupled && shaped(rn.elementCoupledFlag)) {
    in.coupledFlag = &rn.elementCoupledFlag;
    in.depositedDensity = &rn.g4DuravaDens;
  }
  if (rn.particlePIC && shaped(rn.elementParticlePicFlag) && shaped(rn.particleBoundaryDurava)) {
    in.particlePicFlag = &rn.elementParticlePicFlag;
    in.particlePicDensity = &rn.particleBoundaryDurava;
  }
  if (rn.regFileSourcesOn && shaped(rn.elementRegFileIndex) && shaped(rn.elementRegFileFlag)) {
    TableValues("RegFile", fileSourceValues_);
    in.fileSourceIndex = &rn.elementRegFileIndex;
    in.fileSourceFlag = &rn.elementRegFileFlag;
    in.fileSourceValues = &fileSourceValues_;
  }
  if (rn.ngSpiceTypePresent && shaped(rn.circuitNodeWeight) && shaped(rn.circuitNodeBoundary)) {
    in.circuitWeight = &rn.circuitNodeWeight;
    in.circuitBoundary = &rn.circuitNodeBoundary;
    in.circuitValues = &rn.circuitProbeValues;
  }
  if (rn.nodeBasedFromFile && shaped(rn.nodeSourceWeight) && shaped(rn.nodeSourceIndex)) {
    TableValues("NodeBFile", nodeSourceValues_);
    in.nodeSourceWeight = &rn.nodeSourceWeight;
    in.nodeSourceIndex = &rn.nodeSourceIndex;
    in.nodeSourceValues = &nodeSourceValues_;
  }
  if (rn.femSolver) {
    in.surfaceSource = &surfaceCurrentSource;
    in.surfaceSlope = &surfaceCurrentSlope;
    in.potential = &potential;
  }
  if (rn.picNonlinear) {
    in.nonlinearTerms = &nonlinearTerms;
    in.nonlinearWeights = rn.nonlinearWeights;
    if (shaped(rn.elementPicNonlinearFlag)) in.nonlinearFlag = &rn.elementPicNonlinearFlag;
    in.potential = &potential;
  }
  // "PIC_Source": the electromagnetic deposit's node charges, this step's
  // and the previous.
  SourceInputs::PicSource picSource;
  if (rn.picSource && shaped(rn.elementPicSourceFlag) && shaped(rn.reductionFactors) &&
      shaped(rn.nodeDuravaDensity) && shaped(rn.nodeDuravaDensityOld) && shaped(rn.nodeVolumes) &&
      shaped(rn.nodeFactors)) {
    picSource = {&rn.elementPicSourceFlag, &rn.reductionFactors, &rn.nodeDuravaDensity, &rn.nodeDuravaDensityOld,
                 &rn.nodeVolumes, &rn.nodeFactors};
    in.picSource = &picSource;
  }
  // The fluid charge: the change since the last assembly enters, then the
  // copy takes the value used.
  const bool fluidCharge = rn.fluidEnabled && rn.fluidNew.hasDuravadSpecies && rn.fluidSource &&
                           shaped(rn.fluidNew.fluidDuravaDensity) && shaped(rn.elementFluidSourceFlag);
  if (fluidCharge) {
    fluidChargeTaken_.resize(ownedNodeCount, 0.0);
    in.fluidCharge = &rn.fluidNew.fluidDuravaDensity;
    in.fluidChargeTaken = &fluidChargeTaken_;
    in.fluidFlag = &rn.elementFluidSourceFlag;
    if (shaped(rn.reductionFactors)) in.fluidReduction = &rn.reductionFactors;
  }
  double charge = AddSources(fm, in, config.rhs.at(0));
  if (fluidCharge) {
    const std::vector<double>& now = rn.fluidNew.fluidDuravaDensity.slots[static_cast<std::size_t>(kMyRank)];
    std::copy(now.begin(), now.begin() + static_cast<std::ptrdiff_t>(ownedNodeCount), fluidChargeTaken_.begin());
  }
  rn.MergeDoubleToZero(charge);
  sourceTotal += charge;
  return sourceTotal;
}

void FemAll::TableValues(const char* kind, std::vector<double>& values) const {
  const ReadNew& rn = Root();
  values.assign(rn.sourceKinds.size(), 0.0);
  for (std::size_t k = 0; k < values.size(); ++k)
    if (rn.sourceKinds[k].count(kind) && k < rn.sourceTables.size())
      values[k] = ReadNew::InterpolatedData(time, rn.sourceTables[k]);
}

void FemAll::ReadTextSources() {
  ReadNew& rn = Root();
  textSources_.resize(rn.sourceKinds.size());
  for (std::size_t k = 0; k < rn.sourceKinds.size(); ++k) {
    TextSource& s = textSources_[k];
    const bool text = rn.sourceKinds[k].count("TxtFile") && k < rn.sourceTextStreams.size() &&
                      rn.sourceTextStreams[k].is_open();
    s.stream = text ? &rn.sourceTextStreams[k] : nullptr;
    if (s.file.empty()) {
      const auto name = rn.sourceTextFiles.find(static_cast<int>(k));
      s.file = name != rn.sourceTextFiles.end() ? name->second : "text source " + std::to_string(k + 1);
    }
  }
  const std::vector<int>& owned = rn.rankNodes.at(static_cast<std::size_t>(kMyRank));
  textPositions_.assign(rn.meshNodeCoords.size(), -1);
  for (std::size_t p = 0; p < owned.size(); ++p)
    textPositions_.at(static_cast<std::size_t>(owned[p])) = static_cast<std::int32_t>(p);
  textValues_.assign(owned.size(), 0.0);
  ReadTextBlock(textSources_, textPositions_, textValues_);
}

}  // namespace tarrow
