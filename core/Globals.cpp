#include "core/Globals.h"

#include <fstream>
#include <iostream>
#include <memory>

int kMyRank = 0;
int kWorldSize = 0;
int kMPIControl = 0;
WMPI_Handle kFEMComm = 0, kFEMGroup = 0;
WMPI_Handle kSurfComm = 0, kSurfGroup = 0;
WMPI_Handle kInvComm = 0, kInvGroup = 0;
int kLocalFEMRank = 0;
int kLocalSRank = 0;
int kInvertRank = 0;
std::vector<int> kFEMVec;

int Rank() {
  if (kMyRank >= 0 && static_cast<std::size_t>(kMyRank) < kFEMVec.size()) return kFEMVec[kMyRank];
  return kMyRank;
}

std::ostream* kGCout = &std::cout;
std::ostream* kConsole = &std::cout;
std::streambuf* old_buffer = nullptr;

int kVERBOSITY = 0;
bool kElmerOut = false;
bool OSLinux = false;
bool kObjCast = false;
bool kCSRLight = true;
bool kQuilletCoupled = false;
bool kQuilletScalarIn = false, kQuilletScalarOut = false, kQuilletVectorIn = false,
     kQuilletVectorOut = false;
bool kG4Standalone = false;
bool kTransportDisableTracking = false;
bool kTetAll = false;

bool kPlumeSim = false;
bool kPlumeRun = false;
bool kPlumeBarrier = true;
bool kIonizingSwitch = true;
double kDeltaOneStep = -1.0;
double kG4Cut = 1e-4;
bool kBERT = false, kBERT_HP = false, kBERT_NIEL = false;
int kMyGPE = 0;
int kXGrid = 100, kYGrid = 100, kZGrid = 100;
int kElmerStart = 0;

double tpart = 0, treaction = 0, trefresh = 0, telupdate = 0, tprop = 0, treflect = 0,
       tfieldupdates = 0, tscattercharge = 0, tsheath = 0;

int kElmerTotalTimes = 0;
int kSElmerTotalTimes = 0;

namespace tarrow {
namespace {
std::unique_ptr<std::ofstream> gLogFile;
std::streambuf* gConsoleBuffer = nullptr;
bool gDetached = false;
}  // namespace

bool OpenLogFile(const std::string& path) {
  if (kMyRank != kMPIControl) return true;
  auto file = std::make_unique<std::ofstream>(path, std::ios::out | std::ios::trunc);
  if (!*file) return false;
  gLogFile = std::move(file);
  kGCout = gLogFile.get();
  return true;
}

void CloseLogFile() {
  if (!gLogFile) return;
  gLogFile->flush();
  if (gDetached && old_buffer == gLogFile->rdbuf()) old_buffer = nullptr;
  kGCout = &std::cout;
  gLogFile.reset();
}

void SilenceNonControlRanks() {
  if (kWorldSize <= 1 || kMyRank == kMPIControl || gDetached) return;
  old_buffer = kGCout->rdbuf(nullptr);
  if (kConsole != kGCout) gConsoleBuffer = kConsole->rdbuf(nullptr);
  gDetached = true;
}

void ReattachLog() {
  if (gDetached && old_buffer) kGCout->rdbuf(old_buffer);
}

void DetachLog() {
  if (gDetached) kGCout->rdbuf(nullptr);
}

void LogFatal(const std::string& message) {
  *kGCout << message << std::endl;
  if (kConsole != kGCout) *kConsole << message << std::endl;
  // A detached console (non-control rank) would swallow the message: a fatal
  // error must still be seen, so it also goes to standard error there.
  if (gDetached) std::cerr << "rank " << kMyRank << ": " << message << std::endl;
}

}  // namespace tarrow
