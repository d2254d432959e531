// The program with a fault injected on one rank, for the tests of the
// collective stop: TD_FAULT="throw POINT RANK" throws at the solver point
// POINT on world rank RANK, "case POINT RANK" reports a case error there; a
// fourth word N makes it the N-th time the point is reached.
#include <cstdlib>
#include <sstream>
#include <stdexcept>
#include <string>

#include "core/RunStatus.h"
#include "driver/Driver.h"
#include "platform/mpi_wrapper/wmpi.h"
#include "root/ProgramRoot.h"
#include "root/RootObjectPort.h"

namespace {

std::string gKind, gPoint;
int gRank = -1;
int gHit = 1;

void Inject(const char* point, tarrow::RunStatus* status) {
  int rank = 0;
  WMPI_Comm_rank(WMPI_COMM_WORLD, &rank);
  if (rank != gRank || gPoint != point || --gHit > 0) return;
  if (gKind == "throw") throw std::logic_error(std::string("a fault injected at the ") + point);
  if (gKind == "case" && status) status->Fail("Error in durava.call, line 1: a case error injected at the " + gPoint);
}

}  // namespace

int main(int argc, char** argv) {
  WMPI_Init(nullptr, nullptr);
  if (const char* fault = std::getenv("TD_FAULT")) {
    std::istringstream words(fault);
    std::string point;
    words >> gKind >> point >> gRank;
    if (!(words >> gHit)) gHit = 1;
    // Points are named with spaces: "potential assembly" is given as "potential_assembly".
    for (char& c : point) c = c == '_' ? ' ' : c;
    gPoint = point;
    tarrow::gFaultHook = &Inject;
  }
  tarrow::driver::SolverPort port = tarrow::driver::RootObjectPort(RN);
  const int rc = tarrow::driver::RunDriver(argc, argv, {}, port);
  // As the program does: a run that stopped early still holds the transport's
  // run manager, which must go before the toolkit's own statics do.
  port.run(tarrow::driver::Call::DeleteRunManager);
  WMPI_Finalize();
  return rc;
}
