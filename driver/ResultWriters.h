// The result writers of the driver: ElmerPost and plain text files, the
// serial HDF5 file and the per-rank HDF5 files. Each takes the run's writer
// state and a view of what it writes. A failed write is recorded in the state
// (log and standard error name file, object and call) and stops this rank's
// writers; the driver then ends the run.
#pragma once

#include <array>
#include <ostream>
#include <string>

#include "driver/ResultRecord.h"
#include "driver/ResultSource.h"

namespace tarrow::driver {

// A text result stream and the file it writes.
struct TextFile {
  std::ostream* out = nullptr;
  std::string name;
};
struct TextFiles {
  TextFile field, transport, pic, space;
  std::array<TextFile, 3> flux;
};

// ---- text (control rank) ----
void PrintElmerHeader(ResultRecord& r, const ResultSource& s, TextFiles& f, int frames);
void PrintFinalEHeader(ResultRecord& r, const ResultSource& s, TextFiles& f, int frames);
void PrintResults(ResultRecord& r, const ResultSource& s, TextFiles& f);
void PrintPreResults(ResultRecord& r, const ResultSource& s, const std::string& path);
void PrintEPICHeader(ResultRecord& r, const ResultSource& s, TextFiles& f, int frames);
void PrintPICResults(ResultRecord& r, const ResultSource& s, TextFiles& f);
void PrintSpaceDurava(ResultRecord& r, const ResultSource& s, TextFiles& f, int frames);
void PrintEFluxHeader(ResultRecord& r, const ResultSource& s, TextFiles& f, int frames, int table);
void PrintFluxValues(ResultRecord& r, const ResultSource& s, TextFiles& f, int table);

// ---- serial HDF5 file (control rank) ----
void PrintPreResultsHDF5(ResultRecord& r, const ResultSource& s);
void PrintResultsHDF5(ResultRecord& r, const ResultSource& s);
void PrintPICResultsHDF5(ResultRecord& r, const ResultSource& s);
void PrintFluxValuesHDF5(ResultRecord& r, const ResultSource& s, int table);
void PrintSpaceDuravaHDF5(ResultRecord& r, const ResultSource& s);

// ---- per-rank HDF5 files (every field rank, no communication) ----
// Rebuilds the rank's node list and resolves each node's value position.
void ElementPartitionNodes(ResultRecord& r, const ResultSource& s);
void PrintPreResultsHDF5Parallel(ResultRecord& r, const ResultSource& s);
void PrintResultsHDF5Parallel(ResultRecord& r, const ResultSource& s);
void PrintFluxValuesHDF5Parallel(ResultRecord& r, const ResultSource& s, int table);
void PrintPICResultsHDF5Parallel(ResultRecord& r, const ResultSource& s);
void PrintSpaceDuravaHDF5Parallel(ResultRecord& r, const ResultSource& s);

std::string SerialResultPath(const ResultRecord& r);
std::string RankResultPath(const ResultRecord& r, int worldRank);

// The set-up check of the HDF5 output: the deflate level and the result
// path. Records a failure (and returns false) when either is unusable.
bool CheckResultSettings(ResultRecord& r, const ResultSource& s, bool perRank);

}  // namespace tarrow::driver
