// Where the processes of the job run and which groups they form.
#pragma once

#include <string>
#include <vector>

#include "core/Globals.h"

// Processor name of the control rank.
extern std::string kMAINProc;
// World ranks on the main host: the control rank first, then ascending.
extern std::vector<int> kMAINVec;
// 1 when this process runs on the main host.
extern int proc_in_main;

// kFEMVec and Rank() live with the program-wide globals (core/Globals.h);
// BuildProcessGroups fills the table.

namespace tarrow::driver {

// Host names are compared whole: "node10" is not the host "node1".
bool SameHost(const std::string& a, const std::string& b);

// Collective over the world: fills kMAINProc, proc_in_main and kMAINVec.
void DetectMainHost();

// Empty when the main-host ranks are world ranks 0 … n−1 in order (the
// distributed numbering addresses field ranks by world rank); otherwise the
// message that tells the user how to start the job.
std::string MainHostOrderProblem(const std::vector<int>& mainHost);

// Collective over the world: builds the field-solver, surface and inversion
// groups from the first kLocalFEMRank and kInvertRank entries of kMAINVec and
// fills kFEMVec.
void BuildProcessGroups();

}  // namespace tarrow::driver
