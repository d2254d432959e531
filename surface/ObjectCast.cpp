// The object-cast run of the surface controller: the surface loaded and
// checked, and exported instead of charged.
#include "platform/mpi_wrapper/wmpi.h"
#include "surface/MeshInitialize.h"
#include "surface/SurfControl.h"
#include "surface/SurfaceGroup.h"

namespace tarrow {

RunStatus SurfControl::SurfInitialCall(int) {
  std::string problem = ChassisCheck(MeshInitialize::kChassis, chassisCount, chassisOrdinals).message();
  problem = AgreeProblem(problem, WMPI_COMM_WORLD);
  if (problem.empty()) {
    network.resistance.assign(static_cast<std::size_t>(chassisCount), {});
    network.bias.assign(static_cast<std::size_t>(chassisCount), 0.0);
    const MeshInitialize loader(-1);
    if (!loader.ChecksPassed())
      problem = "Surface Charging Files Quality Checks Failed" +
                (loader.problem.empty() ? std::string() : ": " + loader.problem);
    else if (!loader.problem.empty())
      problem = loader.problem;  // the export itself failed
  }
  setUpStatus = RunStatus::Failed(AgreeProblem(problem, WMPI_COMM_WORLD));
  return setUpStatus;
}

}  // namespace tarrow
