// Streams of the ".txt" sources, and the per-body maps of the transport
// coupling.
#include <algorithm>
#include <istream>

#include "core/CaseLine.h"
#include "core/NumberWords.h"

#include "mesh/SourceSortSteps.h"

namespace sourcesort {

namespace {

// The first word of `in` that is not a number, as "<file>, line N: ..."; empty
// when every word is one. The stream is left at its start. The solves read
// the file block by block through the run, so a bad value found only there
// would stop the run after its result files were begun.
std::string FirstBadWord(std::istream& in, const std::string& file) {
  std::string word;
  int line = 1;
  int wordLine = 1;
  std::string problem;
  auto check = [&] {
    double v = 0.0;
    if (!word.empty() && !tarrow::ParseNumber(word, v))
      problem = file + ", line " + std::to_string(wordLine) + ": \"" + word + "\" is not a number";
    word.clear();
  };
  int c;
  while (problem.empty() && (c = in.get()) != std::char_traits<char>::eof()) {
    if (c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v') {
      check();
      if (c == '\n') ++line;
      continue;
    }
    if (word.empty()) wordLine = line;
    word.push_back(static_cast<char>(c));
  }
  if (problem.empty()) check();
  in.clear();
  in.seekg(0);
  return problem;
}

// Opens stream k unless an earlier sorting left it open: the field solver's
// reading position must survive a mesh rebuild.
void OpenOne(Context& c, std::ifstream& stream, int k) {
  if (stream.is_open()) return;
  const auto name = c.in.sourceTextFiles.find(k);
  const std::string file = name == c.in.sourceTextFiles.end() ? std::string() : name->second;
  // A directory opens as a stream that never yields a value; a FIFO blocks.
  // The file is streamed through the run, so it is opened, not read whole.
  const tarrow::FileOpen kind = file.empty() ? tarrow::FileOpen::kMissing : tarrow::OpenRegularStream(file, stream);
  if (!stream.is_open()) {
    c.CaseError("Error opening source text file: " + file +
                    (kind == tarrow::FileOpen::kRead || kind == tarrow::FileOpen::kMissing
                         ? std::string()
                         : std::string(": it ") + tarrow::FileOpenProblem(kind)),
                true);
    return;
  }
  const std::string problem = FirstBadWord(stream, file);
  if (!problem.empty()) c.CaseError("Error in source text file " + problem, true);
}

}  // namespace

void OpenTextStreams(Context& c) {
  const std::size_t n = c.kind.size();
  if (c.on.textSources) {
    // Growing the table moves the open streams with their positions.
    if (c.out.sourceTextStreams.size() < n) c.out.sourceTextStreams.resize(n);
    for (std::size_t k = 0; k < n; ++k)
      if (c.kind[k] == Kind::TxtFile) OpenOne(c, c.out.sourceTextStreams[k], static_cast<int>(k));
  }
  if (c.on.textCurrentSources) {
    auto& axes = c.out.sourceCurrentTextStreams;
    if (axes.size() < 3) axes.resize(3);
    for (auto& axis : axes)
      if (axis.size() < n) axis.resize(n);
    for (std::size_t k = 0; k < n; ++k) {
      const Kind kind = c.kind[k];
      const int d = kind == Kind::TxtCXFile ? 0 : kind == Kind::TxtCYFile ? 1 : kind == Kind::TxtCZFile ? 2 : -1;
      if (d >= 0) OpenOne(c, axes[static_cast<std::size_t>(d)][k], static_cast<int>(k));
    }
  }
}

void FillTransportMaps(Context& c) {
  const auto& elements = c.mesh.volumeElements;
  for (std::size_t e = 0; e < elements.size(); ++e)
    if (!elements[e].empty()) c.out.bodyElements[elements[e].back()].insert(static_cast<int>(e));

  auto* names = c.targets.bodyScorers;
  auto* tables = c.targets.bodyTimeTables;
  if (!names) return;
  const auto& averaged = c.in.averagedCoupledSources;
  for (std::size_t b = 0; b < c.in.bodySources.size(); ++b) {
    const int body = static_cast<int>(b) + 1;
    const auto& row = c.in.bodySources[b];
    for (std::size_t p = 0; p < row.size(); ++p) {
      if (p == 1) continue;
      const int n = row[p];
      if (!std::binary_search(averaged.begin(), averaged.end(), n)) continue;
      // Only the first averaged source of a body counts, and a body named by
      // an earlier sorting keeps its entries.
      if (names->count(body)) break;
      const auto name = c.in.coupledSourceNames.find(n);
      (*names)[body] = name == c.in.coupledSourceNames.end() ? std::string() : name->second;
      const auto table = c.in.coupledSourceTables.find(n);
      if (tables && table != c.in.coupledSourceTables.end() && !tables->count(body))
        (*tables)[body] = &table->second;
    }
  }
}

}  // namespace sourcesort
