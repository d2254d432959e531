// Particles that ended a push in an element of another rank move to that
// rank: one message per rank pair, the receivers' stores grown before any
// record arrives.
#pragma once

#include <cstddef>

#include "platform/mpi_wrapper/wmpi.h"
#include "plasma/ParticleStore.h"
#include "plasma/PicDomain.h"

namespace tarrow {

struct MigrationCounts {
  int sent = 0, received = 0;
};

// Words of one record: position, velocity, mass, charge, weight, old
// velocity, old position, speed factor, (the response matrix when the store
// carries it), species, drift flag, element, creation key.
std::size_t MigrationRecordWords(const ParticleStore& s);

// Collective over `comm`, whose rank r is d.elementRank's rank r. Every live
// particle whose element (not -1) another rank owns is sent there and dies
// here; arrivals are appended at particleCount by source rank, then in the
// order their source found them. A record naming a species outside
// [0, speciesCount) or an element this rank does not own is a broken
// invariant (throws once every message has completed).
MigrationCounts MigrateParticles(const PicDomain& d, ParticleStore& s, int speciesCount, WMPI_Handle comm);

}  // namespace tarrow
