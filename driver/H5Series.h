// The groups and series that the serial and the per-rank writers share; they
// differ only in their columns and in the "Flag" datasets.
#pragma once

#include <unordered_map>
#include <vector>

#include "driver/ResultRecord.h"
#include "driver/ResultSource.h"
#include "driver/ResultValues.h"
#include "driver/results/H5Layer.h"

namespace tarrow::driver {

void WriteFieldSeries(ResultRecord& r, const ResultSource& s, results::H5File& f, const Columns& c, bool first,
                      bool flags);
void WriteMomentSeries(const ResultSource& s, results::H5File& f, const Columns& c, bool first, bool flags);
void WriteFluxSeries(const ResultSource& s, results::H5File& f, const Columns& c, bool first, bool flags, int table);
void WriteSpaceSeries(const ResultSource& s, results::H5File& f, const Columns& c, bool first, bool flags);
void WriteNodeDescription(const ResultSource& s, results::H5File& f, const Columns& c, bool flags);
// "/Mesh/Nodes" and "/Mesh/Elements" (of `elementList` when given, its node
// numbers through `local` when given).
void WriteMesh(const ResultSource& s, results::H5File& f, const Columns& c, const std::vector<int>* elementList,
               const std::unordered_map<int, int>* local);

}  // namespace tarrow::driver
