// What a host pays per call of libQuarnWrapper, through its exported C entries.
// Targets: a data entry without a client <= 20 ns; AddData of an int under an existing key in
// records of 100 and 10,000 entries <= 1 us; Send without consent (no user file) <= 10 us,
// with no process started and no socket opened.

#include "telemetry/QuarnWrapper.h"

#include <benchmark/benchmark.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// HOME, TMPDIR and the executable path in a fresh folder: no consent file exists there.
class BenchHost {
public:
  BenchHost() {
    char pattern[] = "quarn-bench-XXXXXX";
    char root[4096];
    if (!mkdtemp(pattern) || !realpath(pattern, root)) std::abort();
    m_root = root;
    setenv("HOME", m_root.c_str(), 1);
    setenv("TMPDIR", m_root.c_str(), 1);
    setenv("TORVEX_QUARN_TEST_EXE_PATH", (m_root + "/bin/host").c_str(), 1);
    unsetenv("TORVEX_QUARN_DEBUG_LOG_OVERRIDE");
    if (CreateQuarnClient("Bench Host", "24.2", "bench-guid") != 0) std::abort();
  }
  ~BenchHost() {
    ReleaseQUARN();
    std::remove(m_root.c_str());
  }

private:
  std::string m_root;
};

std::string keyOf(int i) {
  char key[32];
  std::snprintf(key, sizeof key, "Usage.Feature%05d", i);
  return key;
}

void BM_CDataEntryWithoutClient(benchmark::State& state) {
  ReleaseQUARN();
  for (auto _ : state) benchmark::DoNotOptimize(QuarnClient_AddData_Int("Usage.Runs", 1));
}
BENCHMARK(BM_CDataEntryWithoutClient);

void BM_AddDataIntExistingKey(benchmark::State& state) {
  BenchHost host;
  int const entries = static_cast<int>(state.range(0));
  for (int i = 0; i < entries; ++i) QuarnClient_AddData_Int(keyOf(i).c_str(), i);
  std::string const key = keyOf(entries / 2);
  int value = 0;
  for (auto _ : state) benchmark::DoNotOptimize(QuarnClient_AddData_Int(key.c_str(), ++value));
}
BENCHMARK(BM_AddDataIntExistingKey)->Arg(100)->Arg(10000);

void BM_SendWithoutConsent(benchmark::State& state) {
  BenchHost host;
  QuarnClient_AddData_Int("Usage.Runs", 1);
  for (auto _ : state) QuarnClient_SendAll();
}
BENCHMARK(BM_SendWithoutConsent);

}  // namespace

BENCHMARK_MAIN();
