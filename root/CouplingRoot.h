// The co-simulation bridge bound to a root object: the views it takes,
// built from the root's mesh, fields and exchange buffers.
#pragma once

#include "driver/Coupling.h"
#include "driver/ExchangeBuffers.h"
#include "driver/SolverPort.h"

class ReadNew;

namespace tarrow::driver {

// The coupling calls of the port; each does nothing unless the run is coupled.
void CouplingOnRoot(ReadNew& root, Call c, const ExchangeBuffers& buffers);

// The step's E and B gathered into their full-length copies on the control
// rank (collective over the field-solver group), as CouplingUpdateOut takes
// them. B is gathered only when something can make it non-zero.
CouplingResults CouplingResultsOf(ReadNew& root);

}  // namespace tarrow::driver
