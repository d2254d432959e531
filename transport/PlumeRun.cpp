#include "transport/PlumeRun.h"

#include <algorithm>

#include "core/Globals.h"
#include "surface/MeshInitialize.h"
#include "transport/VoskRunAction.h"

namespace tarrow::transport {

bool PlumeStep(VoskRunAction& run, const SurfaceAverage& average) {
  if (!kPlumeSim) return true;
  RunStatus& status = run.fExtract->status;
  Plume* plume = run.fPlume.get();
  if (!plume) {
    status.Fail("The plume is on, but the run action made no plume source (its set-up did not run)");
    return false;
  }
  auto fail = [&] {
    status.Fail(plume->failure);
    return false;
  };
  if (!status.ok()) return false;
  if (!plume->generator) plume->generator = run.fGenerator;
  if (!plume->PlumeBeam()) return fail();

  run.ZeroSources();
  kPlumeRun = true;
  plume->ResetSources();
  const bool ran = plume->PlumeNextRun();
  kPlumeRun = false;
  run.ResetSources();
  plume->ZeroSources();
  if (!ran) return fail();
  if (!status.ok()) return false;

  using MI = MeshInitialize;
  const std::size_t elements = std::min(MI::kMeshElems.size(), MI::kLMaterialsEle.size());
  for (std::size_t j = 0; j < elements; ++j) average(MI::kLMaterialsEle[j].plumeCurrent);
  return true;
}

}  // namespace tarrow::transport
