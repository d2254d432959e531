// The etched thickness of every surface species at every mesh node, written
// at every step in the form the case's output switches choose.
#include "surface/KineticsResults.h"

#include <algorithm>
#include <fstream>

#include "driver/results/ElmerPost.h"
#include "driver/results/H5Layer.h"
#include "driver/results/TextFormat.h"
#include "surface/SurfaceKinetics.h"

namespace tarrow {

namespace {

std::string Name(int k) { return "etched" + std::to_string(k); }

}  // namespace

bool SurfaceKinetics::KineticsAuxFirst(const KineticsOutput& out, std::string& problem) {
  output_ = out;
  textOut_.reset();
  textRows_ = {};
  frame_ = 0;
  firstSerialWrite_ = firstRankWrite_ = true;
  if (!active_ || out.minimalFileWriting || out.hdf5Serial || out.hdf5PerRank || !out.controlRank) return true;
  const std::string path = out.directory + "/" + kKineticsTextFile;
  textOut_ = std::make_unique<std::ofstream>(path, std::ios::trunc);
  if (!*textOut_) {
    problem = path + " cannot be opened for writing";
    return false;
  }
  if (out.elmer) {
    std::vector<results::Declaration> names;
    for (int k = 0; k < surfaceSpeciesCount; ++k) names.push_back({"scalar: " + Name(k), 18});
    results::WriteMeshSection(*textOut_, *out.coords, *out.volumeElements, *out.boundaryElements, names,
                              surfaceSpeciesCount, out.frames);
  }
  textOut_->flush();
  if (!*textOut_) {
    problem = path + ": the header could not be written";
    return false;
  }
  return true;
}

std::vector<double> SurfaceKinetics::ReachedValues(const KineticsSum& sum) const {
  const std::size_t m = reachedNodes_.size();
  std::vector<double> flat(static_cast<std::size_t>(surfaceSpeciesCount) * m, 0.0);
  for (int k = 0; k < surfaceSpeciesCount; ++k)
    for (std::size_t i = 0; i < m; ++i)
      if (reachedSlots_[i] >= 0) flat[static_cast<std::size_t>(k) * m + i] = surfaceSpeciesSinks[k][reachedSlots_[i]];
  // Every node has one owner, so the sum is each node's own value.
  if (!flat.empty()) sum(flat);
  return flat;
}

std::vector<std::vector<double>> SurfaceKinetics::FlushforKinetics(const KineticsSum& sum) const {
  const std::vector<double> reached = ReachedValues(sum);
  const std::size_t m = reachedNodes_.size();
  std::vector<std::vector<double>> all(static_cast<std::size_t>(surfaceSpeciesCount),
                                       std::vector<double>(static_cast<std::size_t>(nodeCount_), 0.0));
  for (int k = 0; k < surfaceSpeciesCount; ++k)
    for (std::size_t i = 0; i < m; ++i) all[k][reachedNodes_[i]] = reached[static_cast<std::size_t>(k) * m + i];
  return all;
}

bool SurfaceKinetics::WriteStepResults(const KineticsSum& sum, double time, std::string& problem) {
  if (!active_ || output_.minimalFileWriting) return true;
  try {
    if (output_.hdf5Serial) return WriteSurfaceResultsHDF5(FlushforKinetics(sum)), true;
    if (output_.hdf5PerRank) return WriteSurfaceResultsHDF5Parallel(FlushforKinetics(sum)), true;
  } catch (const results::H5Failure& f) {
    problem = f.what();
    return false;
  }
  return WriteSurfaceResults(ReachedValues(sum), time, problem);
}

bool SurfaceKinetics::WriteSurfaceResults(const std::vector<double>& reached, double time, std::string& problem) {
  if (!output_.controlRank || !textOut_) return true;
  results::LineBuffer b;
  const std::vector<std::array<double, 3>>* coords = nullptr;
  if (output_.elmer) {
    results::FrameLine(b, ++frame_, time);
  } else {
    results::BlockHead(b, time, 12);
    b.Left("Node", 10);
    for (const char* c : {"x-location", "y-location", "z-location"}) b.Left(c, 15);
    for (int k = 0; k < surfaceSpeciesCount; ++k) b.Left(Name(k), 15);
    b.Char('\n');
    coords = output_.coords;
  }
  if (!textRows_.Fits(nodeCount_, coords, surfaceSpeciesCount))
    textRows_.Build(nodeCount_, coords, surfaceSpeciesCount, reachedNodes_);
  const std::size_t m = reachedNodes_.size();
  for (int k = 0; k < surfaceSpeciesCount; ++k)
    for (std::size_t i = 0; i < m; ++i) textRows_.Set(i, k, reached[static_cast<std::size_t>(k) * m + i]);
  b.WriteTo(*textOut_);
  // In pieces of about a megabyte: one write of the whole step's rows took
  // longer than the pieces of the same bytes.
  const std::string_view rows = textRows_.text();
  constexpr std::size_t kPiece = std::size_t{1} << 20;
  for (std::size_t at = 0; at < rows.size(); at += kPiece)
    textOut_->write(rows.data() + at, static_cast<std::streamsize>(std::min(kPiece, rows.size() - at)));
  textOut_->flush();
  if (!*textOut_) {
    problem = output_.directory + "/" + kKineticsTextFile + ": a step could not be written";
    return false;
  }
  return true;
}

void SurfaceKinetics::WriteSurfaceResultsHDF5(const std::vector<std::vector<double>>& values) {
  if (!output_.controlRank) return;
  auto file = results::H5File::Open(output_.directory + "/DURAVA_results.h5");
  const std::string group = kKineticsGroup;
  if (firstSerialWrite_) {
    file.CreateGroup(group);
    IndexFlagSetSK(file, 0, group + "/Flag");
  }
  for (int k = 0; k < surfaceSpeciesCount; ++k) {
    if (firstSerialWrite_) HDF5InitWriteSK(file, group + "/" + Name(k), nodeCount_, values[k]);
    else HDF5StepWriteSK(file, group + "/" + Name(k), nodeCount_, values[k]);
  }
  file.Close();
  firstSerialWrite_ = false;
}

void SurfaceKinetics::WriteSurfaceResultsHDF5Parallel(const std::vector<std::vector<double>>& values) {
  // Every field rank writes its own file over its nodes; none waits for another.
  auto file = results::H5File::Open(output_.directory + "/vuzUVORIZ_results" + std::to_string(output_.worldRank) +
                                    ".h5");
  const std::string group = kKineticsGroup;
  if (firstRankWrite_) file.CreateGroup(group);
  static const std::vector<int> kNone;
  const std::vector<int>& nodes = output_.partitionNodes ? *output_.partitionNodes : kNone;
  const int m = static_cast<int>(nodes.size());
  std::vector<double> row(static_cast<std::size_t>(m));
  for (int k = 0; k < surfaceSpeciesCount; ++k) {
    for (int i = 0; i < m; ++i) row[i] = values[k][nodes[i]];
    if (firstRankWrite_) HDF5InitWriteSK2(file, group + "/" + Name(k), m, row);
    else HDF5StepWriteSK2(file, group + "/" + Name(k), m, row);
  }
  file.Flush();
  file.Close();
  firstRankWrite_ = false;
}

void SurfaceKinetics::IndexFlagSetSK(results::H5File& file, int value, const std::string& path) const {
  results::IndexFlagSet(file, value, path, output_.deflate);
}
void SurfaceKinetics::HDF5InitWriteSK(results::H5File& file, const std::string& path, int width,
                                      const std::vector<double>& values) const {
  results::HDF5InitWrite(file, path, width, values, output_.deflate);
}
void SurfaceKinetics::HDF5StepWriteSK(results::H5File& file, const std::string& path, int width,
                                      const std::vector<double>& values) const {
  results::HDF5StepWrite(file, path, width, values);
}
// The rank's own file is opened by the caller; the series are the same.
void SurfaceKinetics::HDF5InitWriteSK2(results::H5File& file, const std::string& path, int width,
                                       const std::vector<double>& values) const {
  HDF5InitWriteSK(file, path, width, values);
}
void SurfaceKinetics::HDF5StepWriteSK2(results::H5File& file, const std::string& path, int width,
                                       const std::vector<double>& values) const {
  HDF5StepWriteSK(file, path, width, values);
}

}  // namespace tarrow
