// Makes one product that only the last rank of the world cannot make, chosen
// by argv[1]; the CTest entries expect the whole job to stop with a message
// naming the call instead of leaving the other ranks in the exchange.
#include <cstdio>
#include <cstring>

#include "linalg/tests/KrylovProblems.h"

int main(int argc, char** argv) {
  WMPI_Init(nullptr, nullptr);
  const char* what = argc > 1 ? argv[1] : "";
  {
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
  }
  std::printf("PROBE SURVIVED\n");
  WMPI_Finalize();
  return 0;
}
