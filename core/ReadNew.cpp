#include "core/ReadNew.h"

#include "linalg/cudagpu.h"
#include "mesh/ElementShapes.h"

// Members are built by their initialisers in declaration order: the FemMatrix
// base, the data records, the slot caches, the random source, then the
// solver members from `pic` to `surfaceKinetics`. Nothing here reads a file
// or needs another process.
ReadNew::ReadNew() = default;
ReadNew::~ReadNew() = default;

// The root object first, then the accelerator object and the surface tables:
// statics of one file are built in definition order and destroyed in reverse.
ReadNew RN;
CUDAGPU gpu;

std::unordered_map<int, int> tarrow::MeshInitialize::kChassis;
std::vector<std::vector<double>> tarrow::MeshInitialize::kMeshNodes;
std::vector<std::vector<int>> tarrow::MeshInitialize::kMeshElems;
std::vector<PROPERTY*> tarrow::MeshInitialize::kMaterialsEle;
std::vector<LPROPERTY> tarrow::MeshInitialize::kLMaterialsEle;
double tarrow::MeshInitialize::kTolerance = 1e-5;
int tarrow::MeshInitialize::kCurrentG = 0;
int tarrow::MeshInitialize::kSEYForm = 0;
