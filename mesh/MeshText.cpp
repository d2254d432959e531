#include "mesh/MeshText.h"

#include "platform/files/CheckedFile.h"

bool tarrow::mesh::LoadFile(const std::string& path, std::string& bytes) {
  // A directory would report a size no read can fill, and a FIFO would block.
  return tarrow::ReadRegularFile(path, bytes) == tarrow::FileOpen::kRead;
}
