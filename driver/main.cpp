#include <ostream>

#include "core/Globals.h"
#include "platform/mpi_wrapper/wmpi.h"

int main(int /*argc*/, char** /*argv*/) {
  WMPI_Init(nullptr, nullptr);
  WMPI_Comm_rank(WMPI_COMM_WORLD, &kMyRank);
  WMPI_Comm_size(WMPI_COMM_WORLD, &kWorldSize);
  if (kMyRank == kMPIControl) *kConsole << "tarrow_durava: " << kWorldSize << " process(es)\n";
  WMPI_Finalize();
  return 0;
}
