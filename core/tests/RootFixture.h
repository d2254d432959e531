// One fixture for tests of the root object and the driver: each test starts
// from the process state the program loads with (the `k` globals, the
// surface-mesh tables, the driver's statics) and, with FreshRoot, a root
// object of its own that owns the matrix patterns. The state is put back to
// its load values afterwards, so no result depends on the order of tests.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

#include "core/Globals.h"
#include "driver/DriverStatics.h"
#include "driver/ProcessLayout.h"
#include "linalg/CSRFormat.h"
#include "root/ProgramRoot.h"
#include "surface/MeshInitialize.h"
#include "core/Property.h"

namespace roottest {

// Every process-wide value a test can change. A new global joins this list.
#define TD_PROCESS_STATE(X)                                                                          \
  X(kMyRank) X(kWorldSize) X(kMPIControl) X(kFEMComm) X(kFEMGroup) X(kSurfComm) X(kSurfGroup)        \
  X(kInvComm) X(kInvGroup) X(kLocalFEMRank) X(kLocalSRank) X(kInvertRank) X(kFEMVec) X(kGCout)       \
  X(kConsole) X(old_buffer) X(kVERBOSITY) X(kElmerOut) X(OSLinux) X(kObjCast) X(kCSRLight)           \
  X(kQuilletCoupled) X(kQuilletScalarIn) X(kQuilletScalarOut) X(kQuilletVectorIn)                    \
  X(kQuilletVectorOut) X(kG4Standalone) X(kTransportDisableTracking) X(kTetAll) X(kPlumeSim)         \
  X(kPlumeRun) X(kPlumeBarrier) X(kIonizingSwitch) X(kDeltaOneStep) X(kG4Cut) X(kBERT) X(kBERT_HP)   \
  X(kBERT_NIEL) X(kMyGPE) X(kXGrid) X(kYGrid) X(kZGrid) X(kElmerStart) X(tpart) X(treaction)         \
  X(trefresh) X(telupdate) X(tprop) X(treflect) X(tfieldupdates) X(tscattercharge) X(tsheath)        \
  X(kElmerTotalTimes) X(kSElmerTotalTimes) X(kMAINProc) X(kMAINVec) X(proc_in_main) X(kFemStart)     \
  X(t1) X(ElmerTime1) X(nodeCoords) X(elementNodeCounts) X(elementNodeIds)                           \
  X(tarrow::MeshInitialize::kTolerance) X(tarrow::MeshInitialize::kCurrentG)                         \
  X(tarrow::MeshInitialize::kSEYForm)

class ProcessState {
 public:
  // Keeps the current values.
  ProcessState() {
#define TD_SAVE(g) restore_.push_back([value = g] { g = value; });
    TD_PROCESS_STATE(TD_SAVE)
#undef TD_SAVE
  }
  // The surface-mesh tables start empty; they are built in another file, so
  // they may not be built yet when the values at load are kept.
  void Restore() const {
    for (const auto& r : restore_) r();
    using MI = tarrow::MeshInitialize;
    MI::kChassis.clear();
    MI::kMeshNodes.clear();
    MI::kMeshElems.clear();
    MI::kMaterialsEle.clear();
    MI::kLMaterialsEle.clear();
  }

 private:
  std::vector<std::function<void()>> restore_;
};

// Taken while the program's statics hold their load values, before any test.
inline const ProcessState kStateAtLoad;

// Fresh process state for each test.
class FreshGlobals : public ::testing::Test {
 protected:
  FreshGlobals() { kStateAtLoad.Restore(); }
  ~FreshGlobals() override { kStateAtLoad.Restore(); }
};

// Fresh process state and a fresh root object, which owns the matrix patterns
// while the test runs.
class FreshRoot : public FreshGlobals {
 protected:
  FreshRoot() : root_(std::make_unique<ReadNew>()), rn(*root_) { SetPatternOwner(root_.get()); }
  ~FreshRoot() override { SetPatternOwner(&RN); }

 private:
  std::unique_ptr<ReadNew> root_;

 protected:
  ReadNew& rn;
};

}  // namespace roottest
