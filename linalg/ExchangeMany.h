// The ghost refresh of several vectors of one layout (the moment tables of
// every species) through the layout's compiled plan: one message per partner
// carries all of them, in list order.
#pragma once

#include <span>

#include "linalg/FemMatrix.h"

void SendRecvMany(const FemMatrix& m, std::span<parvector<double>* const> vs);
