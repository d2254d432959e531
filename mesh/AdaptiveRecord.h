// Root-object members of the adaptive surface-layer remeshing and of the
// layer and coarse meshes that no run path builds: what the remeshing leaves
// for the field solver, and the hook through which it reaches the surface
// model, which lives in a library above the mesh.
#pragma once

#include <unordered_map>
#include <unordered_set>
#include <vector>

class ReadNew;
struct PROPERTY;

// One surface element of the surface model: the volume-mesh boundary element
// it lies on and its coating.
struct SurfaceCoating {
  int boundaryElement = -1;
  PROPERTY* material = nullptr;
};

struct AdaptiveRecord {
  // ---- left by the remeshing for the field solver ----
  double surfDuravaArea = 0.0;  // area of the "Surf_I_Durava" boundary elements
  double groundVolume = 0.0;    // volume of the ground body (surface-charging layers)
  // Boundary element -> its layer elements, innermost first.
  std::unordered_map<int, std::vector<int>> layerElementsOfFace;
  std::unordered_set<int> plainLayerElements;  // layer elements without coating data
  // Layer and filler element -> its coating's bulk conductivity, and
  // dielectric constant x kVacPerm.
  std::unordered_map<int, double> layerConductivity;
  std::unordered_map<int, double> layerPermittivity;
  std::unordered_map<int, int> surfaceTopNode;  // layered surface node -> its outermost layer node

  // ---- bound where every subsystem is visible ----
  // The surface model's surface elements in order; false when it has none to give.
  bool (*surfaceCoatingsHook)(ReadNew&, std::vector<SurfaceCoating>&) = nullptr;
};
