// The root object's side of the imported incident fields.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class FieldImport;
class ReadNew;
struct MeshRecord;

namespace tarrow {

// Identifies one mesh set-up: it changes with every matrix-structure build.
std::uint64_t MeshBuild(const MeshRecord& mesh);

// Reads import `id`'s table into root.fieldImports (the hook of FemRecord).
bool ImportTable(ReadNew& root, int id, int component, const std::string& file);

// The imports of the case in increasing import number, each mapped onto the
// current mesh set-up.
std::vector<FieldImport*> MappedImports(ReadNew& root);

}  // namespace tarrow
