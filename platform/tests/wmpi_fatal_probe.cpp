// Makes one forbidden wrapper call, chosen by argv[1]; the CTest entries expect
// the run to stop with a message naming the call. Reaching the end is a failure.
#include <climits>
#include <cstdio>
#include <cstring>

#include "platform/mpi_wrapper/wmpi.h"

int main(int argc, char** argv) {
  WMPI_Init(nullptr, nullptr);
  const char* what = argc > 1 ? argv[1] : "";
  int v = 1, out = 0;
  if (!std::strcmp(what, "tag")) {
    // Above the library's limit where that is below INT_MAX, else negative.
    const int ub = WMPI_Tag_ub();
    WMPI_Send(&v, 1, WMPI_INT, 0, ub < INT_MAX ? ub + 1 : -3, WMPI_COMM_WORLD);
  } else if (!std::strcmp(what, "handle")) {
    WMPI_Allreduce(&v, &out, 1, WMPI_INT, WMPI_SUM, 0);
  } else if (!std::strcmp(what, "datatype")) {
    WMPI_Bcast(&v, 1, 4, 0, WMPI_COMM_WORLD);
  } else if (!std::strcmp(what, "op")) {
    WMPI_Allreduce(&v, &out, 1, WMPI_INT, 7, WMPI_COMM_WORLD);
  } else if (!std::strcmp(what, "count")) {
    WMPI_Count(static_cast<size_t>(INT_MAX) + 1, "WMPI_Send");
  } else if (!std::strcmp(what, "truncate")) {
    // Needs two ranks: OpenMPI's self path does not report truncation.
    int rank = 0;
    WMPI_Comm_rank(WMPI_COMM_WORLD, &rank);
    double two[2] = {1, 2}, one = 0;
    WMPI_Sendrecv(two, 2, WMPI_DOUBLE, 1 - rank, 0, &one, 1, WMPI_DOUBLE, 1 - rank, 0,
                  WMPI_COMM_WORLD, nullptr);
  }
  std::printf("PROBE SURVIVED\n");
  WMPI_Finalize();
  return 0;
}
