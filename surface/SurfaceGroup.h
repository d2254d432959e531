// Messages of the surface solvers over their group: the owners' entries of
// per-element vectors joined on the control rank (one message per rank, the
// entries packed in list order), and the verdict of a set-up agreed by all.
#pragma once

#include <initializer_list>
#include <string>
#include <vector>

#include "linalg/FemMatrix.h"

namespace tarrow {

// Whether this process is the control rank, which alone holds the network.
bool IsControlRank();

// For every rank r of `part`'s group other than the control rank, the entries
// i + shift of each vector, i running over lists[r] in order, reach the
// control rank's copies; every rank of the group calls it.
void GatherToControl(const FemMatrix& part, const std::vector<std::vector<int>>& lists, int shift,
                     std::initializer_list<std::vector<double>*> vectors);

// True on every rank of `comm` when `flag` is set on any.
bool AnyRank(bool flag, WMPI_Handle comm);

// The problem of the lowest group rank that has one ("" when none has), the
// same on every rank of `comm`.
std::string AgreeProblem(const std::string& mine, WMPI_Handle comm);

}  // namespace tarrow
