// Makes one product that only the last rank of the world cannot make, chosen
// by argv[1], and handles it as the driver does: the last rank throws and
// stops the job, the others are released from the exchange they wait in. The
// CTest entries expect a released rank to report the call's message.
#include <cstdio>
#include <cstring>
#include <exception>

#include "core/RunStatus.h"
#include "linalg/tests/KrylovProblems.h"

int main(int argc, char** argv) {
  WMPI_Init(nullptr, nullptr);
  tarrow::ThrowWhenStopped(true);
  const char* what = argc > 1 ? argv[1] : "";
  int rank = 0, rc = 1;
  WMPI_Comm_rank(WMPI_COMM_WORLD, &rank);
  try {
    krylovtest::System s;
    s.Build(testlayout::QuadGrid(6, 5), testlayout::OwnSlabs);
    s.Fill(s.A, [](int r, int c) { return r == c ? 2.0 : -0.1; });
    parvector<double> x = s.Vector([](int g) { return 1.0 * g; });
    std::vector<double> y(s.Owned());
    const bool last = kMyRank == kWorldSize - 1;
    if (last && !std::strcmp(what, "layout")) x.layoutIndex = 2;
    if (last && !std::strcmp(what, "stale")) s.A.CSRResize(s.mesh.nodeCount);
    if (last && !std::strcmp(what, "dot")) y.pop_back();
    if (!std::strcmp(what, "dot")) {
      std::vector<double> z(s.Owned(), 1.0);
      s.m.VecDotMPI(z, y);
    } else {
      s.m.MatVecMPI(s.A, y, x);
    }
    std::printf("PROBE SURVIVED\n");
    rc = 0;
  } catch (const std::exception& e) {
    std::printf("rank %d threw: %s\n", rank, e.what());
    WMPI_Stop_job(e.what());
  } catch (const tarrow::RunStopped& s) {
    std::printf("rank %d released: %s\n", rank, s.message.c_str());
  }
  tarrow::ThrowWhenStopped(false);
  std::fflush(stdout);
  WMPI_Finalize();
  return rc;
}
