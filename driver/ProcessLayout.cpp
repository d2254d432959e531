/*
 * Finds the ranks that share the control rank's host and forms the solver communicators from the
 * front of that list. DetectMainHost has to come before BuildProcessGroups, which takes prefixes
 * of kMAINVec. MainHostOrderProblem only inspects a list and does not communicate.
 */
#include "driver/ProcessLayout.h"

#include <sstream>

#include "core/Globals.h"
#include "platform/mpi_wrapper/wmpi.h"

std::string kMAINProc;
std::vector<int> kMAINVec;
int proc_in_main = 0;

namespace tarrow::driver {

bool SameHost(const std::string& a, const std::string& b) { return a == b; }

namespace {

std::string ProcessorName() {
  char name[WMPI_MAX_PROCESSOR_NAME] = {0};
  int len = 0;
  WMPI_Get_processor_name(name, &len);
  return std::string(name, static_cast<size_t>(len));
}

// Communicator creation is collective, so ranks outside members must call this too, with the same
// list; they get WMPI_COMM_NULL back.
WMPI_Handle CommunicatorOf(WMPI_Handle world, const std::vector<int>& members, WMPI_Handle* group) {
  WMPI_Group_incl(world, static_cast<int>(members.size()), members.data(), group);
  WMPI_Handle comm = WMPI_COMM_NULL;
  WMPI_Comm_create(WMPI_COMM_WORLD, *group, &comm);
  return comm;
}

}  // namespace

void DetectMainHost() {
  std::string own = ProcessorName();
  // The length goes out first because the other ranks need it to size their receive buffer.
  int length = kMyRank == kMPIControl ? static_cast<int>(own.size()) : 0;
  WMPI_Bcast(&length, 1, WMPI_INT, kMPIControl, WMPI_COMM_WORLD);
  std::vector<char> chars(static_cast<size_t>(length) + 1, '\0');
  if (kMyRank == kMPIControl) own.copy(chars.data(), own.size());
  if (length > 0) WMPI_Bcast(chars.data(), length, WMPI_CHAR, kMPIControl, WMPI_COMM_WORLD);
  kMAINProc.assign(chars.data(), static_cast<size_t>(length));

  proc_in_main = SameHost(own, kMAINProc) ? 1 : 0;
  std::vector<int> inMain(static_cast<size_t>(kWorldSize), 0);
  WMPI_Allgather(&proc_in_main, 1, WMPI_INT, inMain.data(), 1, WMPI_INT, WMPI_COMM_WORLD);
  // The control rank leads whatever its number: with control rank 2 and ranks 0, 2 and 3 on the
  // host, the list is 2, 0, 3.
  kMAINVec.assign(1, kMPIControl);
  for (int r = 0; r < kWorldSize; ++r)
    if (r != kMPIControl && inMain[static_cast<size_t>(r)] == 1) kMAINVec.push_back(r);
  kFEMVec.assign(static_cast<size_t>(kWorldSize), 0);
}

std::string MainHostOrderProblem(const std::vector<int>& mainHost) {
  for (size_t i = 0; i < mainHost.size(); ++i) {
    // For the list 0, 1, 3 the check stops at index 2 and the message asks for ranks 0 to 2. An
    // empty list passes.
    if (mainHost[i] == static_cast<int>(i)) continue;
    std::ostringstream msg;
    msg << "The ranks on the main host (";
    for (size_t j = 0; j < mainHost.size(); ++j) msg << (j ? " " : "") << mainHost[j];
    msg << ") are not world ranks 0 to " << mainHost.size() - 1 << " in order.\n"
        << "Start the job so that the first " << mainHost.size()
        << " ranks fill the control rank's host before any other host\n"
        << "(place ranks host by host, filling each host's slots, not round-robin over hosts).";
    return msg.str();
  }
  return {};
}

void BuildProcessGroups() {
  WMPI_Handle world = WMPI_GROUP_NULL;
  WMPI_Comm_group(WMPI_COMM_WORLD, &world);

  kFEMVec.assign(static_cast<size_t>(kWorldSize), 0);
  // kMAINVec must hold at least kLocalFEMRank entries here, and kInvertRank entries below, or the
  // iterators run past its end.
  std::vector<int> fem(kMAINVec.begin(), kMAINVec.begin() + kLocalFEMRank);
  // Maps a world rank to its rank in the field group. Ranks outside the group keep 0, so a 0 does
  // not prove membership.
  for (size_t i = 0; i < fem.size(); ++i) kFEMVec[static_cast<size_t>(fem[i])] = static_cast<int>(i);
  kFEMComm = CommunicatorOf(world, fem, &kFEMGroup);
  // The surface handles are aliases of the field-solver ones, so they must not be freed
  // separately.
  kSurfGroup = kFEMGroup;
  kSurfComm = kFEMComm;

  std::vector<int> inv(kMAINVec.begin(), kMAINVec.begin() + kInvertRank);
  kInvComm = CommunicatorOf(world, inv, &kInvGroup);
}

}  // namespace tarrow::driver
