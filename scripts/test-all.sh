#!/usr/bin/env bash
# Installs the dependencies, builds, and runs every test; then repeats the
# tests in a build with AddressSanitizer and UndefinedBehaviorSanitizer.
# Set TD_SKIP_SANITIZE=1 to skip the second build, TD_DROP_PLAIN_BUILD=1 to
# delete the first build once its tests have passed, TD_SANITIZE_ALL_RANKS=1 to
# run the sanitized build's 4-rank tests as well.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/install-deps.sh"
source "$root/scripts/env.sh"
# Test suites run shuffled, so that no result depends on test order; the seed
# is fixed so that every rank of an MPI test runs the same order and a failure
# replays (TD_GTEST_SEED picks another order).
export GTEST_SHUFFLE=1 GTEST_RANDOM_SEED=${TD_GTEST_SEED:-20261219}
echo "GoogleTest shuffle seed: $GTEST_RANDOM_SEED"

BUILD_DIR=$root/build bash "$root/scripts/build.sh" -DCMAKE_BUILD_TYPE=RelWithDebInfo
(cd "$root/build" && ctest --output-on-failure -j "$JOBS")
df -h "$root" | tail -1

if [ "${TD_SKIP_SANITIZE:-0}" != "1" ] && [ "${TD_DROP_PLAIN_BUILD:-0}" = "1" ]; then
  # A machine with little disk keeps only one build at a time.
  rm -rf "$root/build"
fi

if [ "${TD_SKIP_SANITIZE:-0}" != "1" ]; then
  small_disk=()
  if [ "${TD_DROP_PLAIN_BUILD:-0}" = "1" ]; then
    # Line tables only: sanitizer reports keep their files and lines, and the
    # build needs about a sixth less disk.
    small_disk=(-DCMAKE_C_FLAGS_DEBUG=-g1 -DCMAKE_CXX_FLAGS_DEBUG=-g1)
  fi
  BUILD_DIR=$root/build-asan bash "$root/scripts/build.sh" -DCMAKE_BUILD_TYPE=Debug \
    -DTD_SANITIZE=ON -DTD_BUILD_BENCH=OFF "${small_disk[@]}"
  df -h "$root" | tail -1
  # Leaks inside the MPI stack are not ours; the project's own are not suppressed.
  # The MPI plugins stay loaded and stacks are unwound fully, so that leak
  # reports can be told apart by library.
  export OMPI_MCA_mca_base_component_disable_dlclose=1
  # Thread-local storage is not scanned: this compiler's leak checker crashes
  # reading the dynamic TLS of processes that load the MPI components next to
  # HDF5's libraries (a bogus range at exit); HDF5's per-thread stacks are
  # suppressed instead.
  export LSAN_OPTIONS="suppressions=$root/scripts/lsan.supp:print_suppressions=0:fast_unwind_on_malloc=0:use_tls=0"
  export ASAN_OPTIONS="detect_leaks=1:fast_unwind_on_malloc=0"
  export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
  # The plain build runs every multi-rank test at 1-4 ranks; the sanitized one
  # leaves out the 4-rank entries (a third of its processor time), so that both
  # builds fit CI's time. TD_SANITIZE_ALL_RANKS=1 runs them too.
  skip=(-E '\.np4$')
  if [ "${TD_SANITIZE_ALL_RANKS:-0}" = "1" ]; then skip=(); fi
  (cd "$root/build-asan" && ctest --output-on-failure -j "$JOBS" "${skip[@]}")
fi
