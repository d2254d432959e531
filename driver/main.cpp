#include "driver/Driver.h"
#include "platform/mpi_wrapper/wmpi.h"
#include "root/ProgramRoot.h"
#include "root/RootObjectPort.h"

int main(int argc, char** argv) {
  WMPI_Init(nullptr, nullptr);
  tarrow::driver::SolverPort port = tarrow::driver::RootObjectPort(RN);
  int rc = tarrow::driver::RunDriver(argc, argv, {}, port);
  // A run that stopped early still holds the transport's run manager, which
  // must go before the toolkit's own statics do.
  port.run(tarrow::driver::Call::DeleteRunManager);
  WMPI_Finalize();
  return rc;
}
