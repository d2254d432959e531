// The surface results in the HDF5 result files: "DURAVA_results.h5" (every
// element, written by the control rank) or each rank's
// "vuzUVORIZ_results<world rank>.h5" (the elements of the rank's share of
// the surface). Per output step the surface time is appended to
// "/Times/SCTime" and one row per element quantity to the series of
// "/tarrowSURF_results"; the first step also writes the surface mesh
// ("/Mesh/SCNodes", "/Mesh/SCElements"). The file is opened once per step and
// closed before the writer returns; a failed call throws results::H5Failure
// naming file, object and call, and the earlier steps stay in the file.
#pragma once

#include <string>
#include <vector>

#include "surface/SurfaceTextResults.h"

namespace tarrow {

class SurfacePotentials;

// What the writers read of the run: the root object's switches and the
// file-made flags that they share with the field writers (the run's first
// writer of a file creates it, the others open it). Bound to the root
// object; tests fill it by hand.
struct SurfaceH5Run {
  bool serial = false;   // "HDF5 =": the serial file
  bool perRank = false;  // "HDF5Parallel =": the per-rank files
  int deflate = 0;
  bool debug = false;  // the five debug series
  std::string dir;     // folder of the result files; "" the working directory
  bool* serialFileMade = nullptr;
  bool* rankFileMade = nullptr;
};

// The surface mesh of one file: per node x, y, z; per element its node
// count, its nodes as 0-based rows of the node table, zeros up to 5 columns.
struct SurfaceH5Mesh {
  std::vector<double> nodes;
  std::vector<int> elements;
};

// The mesh of `elements` (mesh positions, in column order). With
// `localNodes` the node table holds only the nodes these elements use,
// numbered in order of first use; otherwise every node of the solver.
SurfaceH5Mesh SurfaceH5MeshOf(const SurfacePotentials& s, const std::vector<int>& elements, bool localNodes);

// "DURAVA_results.h5" and "vuzUVORIZ_results<rank>.h5" in `dir`.
std::string SurfaceSerialPath(const std::string& dir);
std::string SurfaceRankPath(const std::string& dir, int worldRank);

// The writer of one file kind; its first step creates the series.
class SurfaceH5Writer {
 public:
  enum class Kind { Serial, PerRank };
  explicit SurfaceH5Writer(Kind kind) : kind_(kind) {}

  // Whether the next step is the first of the run (it then needs the mesh).
  bool First() const { return first_; }
  // One output step at surface time t: `rows` in column order, `mesh` on the
  // first step only. `made` is the run's file-made flag of the file.
  void Write(const std::string& path, bool& made, double t, const std::vector<SurfaceResultRow>& rows,
             const SurfaceH5Mesh* mesh, int deflate, bool debug);

 private:
  Kind kind_;
  bool first_ = true;
  // Kept between steps: a step refills them without fresh allocations.
  std::vector<double> reals_;  // series after series
  std::vector<int> ints_;
  std::vector<const char*> names_;
};

}  // namespace tarrow
