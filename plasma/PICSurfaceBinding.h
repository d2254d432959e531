// The particle model's wall and surface tables from the root object: the
// second binding file of the plasma folder, beside plasma/PICBinding.cpp.
#pragma once

class ReadNew;

namespace tarrow {

// Once at the initial loading, on every field-solver rank, after the domain
// is built: the shortest edges, the sheath checks and seeds, open surfaces,
// emission-impact keys, drag faces and the wall tallies' tables.
void PicSurfaces(ReadNew& rn);

// The deposit's view of the built domain: the owned elements' sub-tetrahedra,
// each vertex's owner and slot, and the shortest edges (again after a mesh
// motion).
void PicDepositView(ReadNew& rn);

}  // namespace tarrow
