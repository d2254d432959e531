// The job-wide stop, chosen by argv[1] as the waiting call: the last rank
// stops the job while the others wait in that call for it. Every rank must
// leave its call with the stop's message (WMPI_ERR_STOPPED, or the handler's
// exception with "handler"; a reduction's non-root may finish it) and end
// normally; "WRONG" names a rank that did not.
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string>

#include "platform/mpi_wrapper/wmpi.h"

namespace {

void Throw(const char* message) { throw std::runtime_error(message); }

// The call under test, as a rank that waits for the last rank makes it.
int Wait(const char* what, int last) {
  double v[4] = {1, 2, 3, 4}, w[4] = {};
  if (!std::strcmp(what, "allreduce")) return WMPI_Allreduce(v, w, 4, WMPI_DOUBLE, WMPI_SUM, WMPI_COMM_WORLD);
  if (!std::strcmp(what, "bcast")) return WMPI_Bcast(v, 4, WMPI_DOUBLE, last, WMPI_COMM_WORLD);
  if (!std::strcmp(what, "reduce")) return WMPI_Reduce(v, w, 4, WMPI_DOUBLE, WMPI_SUM, 0, WMPI_COMM_WORLD);
  if (!std::strcmp(what, "allgather")) {
    double all[64];
    return WMPI_Allgather(v, 1, WMPI_DOUBLE, all, 1, WMPI_DOUBLE, WMPI_COMM_WORLD);
  }
  if (!std::strcmp(what, "barrier")) return WMPI_Barrier(WMPI_COMM_WORLD);
  if (!std::strcmp(what, "recv")) return WMPI_Recv(v, 4, WMPI_DOUBLE, last, 5, WMPI_COMM_WORLD, nullptr);
  if (!std::strcmp(what, "sendrecv"))
    return WMPI_Sendrecv(v, 4, WMPI_DOUBLE, last, 5, w, 4, WMPI_DOUBLE, last, 5, WMPI_COMM_WORLD, nullptr);
  if (!std::strcmp(what, "waitall")) {
    WMPI_Request r;
    WMPI_Irecv(v, 4, WMPI_DOUBLE, last, 5, WMPI_COMM_WORLD, &r);
    return WMPI_Waitall(1, &r);
  }
  if (!std::strcmp(what, "create")) {
    WMPI_Handle world = 0, group = 0, comm = WMPI_COMM_NULL;
    WMPI_Comm_group(WMPI_COMM_WORLD, &world);
    const int zero = 0;
    WMPI_Group_incl(world, 1, &zero, &group);
    return WMPI_Comm_create(WMPI_COMM_WORLD, group, &comm);
  }
  if (!std::strcmp(what, "handler")) {
    WMPI_Set_stop_handler(&Throw);
    try {
      WMPI_Barrier(WMPI_COMM_WORLD);
    } catch (const std::runtime_error& e) {
      WMPI_Set_stop_handler(nullptr);
      return std::string(e.what()) == WMPI_Stop_message() ? WMPI_ERR_STOPPED : -1;
    }
    return -2;
  }
  return -3;
}

}  // namespace

int main(int argc, char** argv) {
  WMPI_Init(nullptr, nullptr);
  const char* what = argc > 1 ? argv[1] : "";
  int rank = 0, size = 1;
  WMPI_Comm_rank(WMPI_COMM_WORLD, &rank);
  WMPI_Comm_size(WMPI_COMM_WORLD, &size);
  const int last = size - 1;
  const std::string message = "stopped by rank " + std::to_string(last);
  bool right = true;
  if (rank == last) {
    right = !WMPI_Stopped() && WMPI_Stop_job(message.c_str()) == WMPI_SUCCESS && WMPI_Stopped();
    // Its own waits end at once from now on.
    right = right && WMPI_Barrier(WMPI_COMM_WORLD) == WMPI_ERR_STOPPED;
  } else {
    const int rc = Wait(what, last);
    // A rank that only sends its part of a reduction need not wait for the root.
    const bool mayFinish = !std::strcmp(what, "reduce") && rank != 0;
    right = rc == WMPI_ERR_STOPPED || (mayFinish && rc == WMPI_SUCCESS);
    // Whatever waits next ends as well.
    const int next = WMPI_Allreduce(&rank, &rank, 1, WMPI_INT, WMPI_SUM, WMPI_COMM_WORLD);
    right = right && next == WMPI_ERR_STOPPED && WMPI_Stopped() && message == WMPI_Stop_message();
    if (!right) std::printf("rank %d: WRONG, calls returned %d, %d with \"%s\"\n", rank, rc, next, WMPI_Stop_message());
  }
  std::printf("rank %d: %s\n", rank, right ? "released" : "WRONG");
  std::fflush(stdout);
  WMPI_Finalize();
  return right ? 0 : 1;
}
