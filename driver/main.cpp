#include "driver/Driver.h"
#include "platform/mpi_wrapper/wmpi.h"
#include "root/ProgramRoot.h"
#include "root/RootObjectPort.h"

int main(int argc, char** argv) {
  WMPI_Init(nullptr, nullptr);
  tarrow::driver::SolverPort port = tarrow::driver::RootObjectPort(RN);
  int rc = tarrow::driver::RunDriver(argc, argv, {}, port);
  WMPI_Finalize();
  return rc;
}
