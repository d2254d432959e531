// GoogleTest entry point for tests run under mpirun. Every rank runs every
// test; only rank 0 prints the usual report, other ranks print just their
// failures, and the exit code is non-zero on every rank if any rank failed.
#include <gtest/gtest.h>

#include <cstdio>
#include <ctime>

#include "platform/mpi_wrapper/wmpi.h"

namespace {

class FailurePrinter : public testing::EmptyTestEventListener {
 public:
  explicit FailurePrinter(int rank) : rank_(rank) {}
  void OnTestPartResult(const testing::TestPartResult& r) override {
    if (!r.failed()) return;
    std::fprintf(stderr, "[rank %d] %s:%d: Failure\n%s\n", rank_,
                 r.file_name() ? r.file_name() : "?", r.line_number(), r.summary());
  }

 private:
  int rank_;
};

}  // namespace

int main(int argc, char** argv) {
  WMPI_Init(nullptr, nullptr);
  testing::InitGoogleTest(&argc, argv);
  int rank = 0;
  WMPI_Comm_rank(WMPI_COMM_WORLD, &rank);
  // Every rank must run the tests in one order, or their collectives pair up
  // across different tests: shuffled runs take the control rank's seed.
  if (GTEST_FLAG_GET(shuffle)) {
    int seed = GTEST_FLAG_GET(random_seed);
    if (seed == 0) seed = static_cast<int>(std::time(nullptr) % 99999) + 1;
    WMPI_Bcast(&seed, 1, WMPI_INT, 0, WMPI_COMM_WORLD);
    GTEST_FLAG_SET(random_seed, seed);
  }
  if (rank != 0) {
    auto& listeners = testing::UnitTest::GetInstance()->listeners();
    delete listeners.Release(listeners.default_result_printer());
    listeners.Append(new FailurePrinter(rank));
  }
  int failed = RUN_ALL_TESTS() != 0 ? 1 : 0;
  int anyFailed = 0;
  WMPI_Allreduce(&failed, &anyFailed, 1, WMPI_INT, WMPI_MAX, WMPI_COMM_WORLD);
  WMPI_Finalize();
  return anyFailed;
}
