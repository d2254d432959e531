// The ghost refresh of several vectors of one layout (the moment tables of
// every species) through the layout's compiled plan: one message per partner
// carries all of them, in list order.
#pragma once

#include <span>

#include "linalg/FemMatrix.h"

void SendRecvMany(const FemMatrix& m, std::span<parvector<double>* const> vs);

// The ghost-to-owner sums of several vectors of one layout, then their ghost
// refresh: what one SendRecvAdd per vector gives, bit for bit (each owner adds
// its ghosts' contributions in increasing rank order), with one message per
// partner carrying every vector.
void SendRecvAddMany(const FemMatrix& m, std::span<parvector<double>* const> vs);
