// The text side of the particle results: files created at set-up, their
// ElmerPost headers announcing the frames each file will hold, the blocks of
// the output steps in either layout, the drag surface listing, the track
// files and the escaped-particle line.
#include <algorithm>
#include <cstdio>
#include <iomanip>
#include <sstream>

#include "driver/results/ElmerPost.h"
#include "driver/results/H5Layer.h"
#include "driver/results/TextFormat.h"
#include "plasma/PicResults.h"

namespace tarrow {

namespace {

constexpr const char* kRule = "*************************************";
// The order follows PicResultView::sheath, and header, column line and rows all index by the same
// k, so a reordering must touch them together. Users of the table append "0" to every name but the
// first, giving plasmav, epx0, epy0 and so on.
const char* const kSheathNames[11] = {"plasmav", "epx", "epy", "epz", "ipx", "ipy", "ipz",
                                      "debye",   "bulk", "velocity", "radius"};
const char* const kAxes[3] = {"_x", "_y", "_z"};
constexpr std::size_t kFlushBytes = 1u << 16;

// Keeps memory bounded on large meshes by handing the text over once it passes 64 KiB. It runs
// after each row, so the caller still has to write the remainder once its loop ends. It counts on
// WriteTo emptying the buffer; otherwise rows would go out twice.
void Drain(results::LineBuffer& b, std::ofstream& out) {
  if (b.size() > kFlushBytes) b.WriteTo(out);
}

void LogBlock(std::ostream& log, const std::string& text) { log << "\n" << kRule << "\n" << text << "\n" << kRule << "\n\n"; }

// A missing or short series reads as 0, so a row keeps its full number of columns.
double Of(const PicNodeSeries& s, std::size_t j) {
  return s.whole && j < s.whole->size() ? (*s.whole)[j] : 0.0;
}

// One block over the mesh nodes: the ElmerPost frame (the counter raised
// first) or the table with its column line; `labels` adds the value labels,
// `values` node j's values.
template <class Labels, class Values>
void NodeBlock(std::ofstream& out, const PicResultView& v, int& frame, int digits, Labels&& labels, Values&& values) {
  const auto& X = *v.coords;
  results::LineBuffer b;
  // Only the ElmerPost layout counts frames. With the counter starting at 0, the first block is
  // frame 1. `digits` matters to the plain table alone.
  if (v.elmerOut) {
    results::FrameLine(b, ++frame, v.time);
  } else {
    results::BlockHead(b, v.time, digits);
    b.Left("Node", 10);
    for (const char* t : {"x-location", "y-location", "z-location"}) b.Left(t, 15);
    labels(b);
    b.Char('\n');
  }
  for (std::size_t j = 0; j < X.size(); ++j) {
    // ElmerPost rows hold values only, because the mesh section at the top of the file already
    // gives the coordinates. The plain table repeats number and position in each block, with nodes
    // counted from 0.
    if (!v.elmerOut) {
      b.Int(static_cast<long long>(j), 10);
      for (double x : X[j]) b.Sci(x);
    }
    values(b, j);
    b.Char('\n');
    Drain(b, out);
  }
  b.WriteTo(out);
  // The flush forces buffered text out now, so a write error shows in the stream state before the
  // caller's Check looks at it.
  out.flush();
}

}  // namespace

// Replays the time steps to count closing windows, since a header must announce its frames before
// any block exists. With period 1 and 8 steps of 0.375, windows close at 1.125, 2.25 and 3.0,
// giving 3 frames. Were each window to open at the closing step instead, the third would start at
// 2.25 and still be open at 3.0, giving 2. A step closes at most one window, however long it is.
int CycleFrames(std::span<const int> steps, std::span<const double> dt, double period) {
  double t = 0.0, start = 0.0;
  long long frames = 0;
  for (std::size_t i = 0; i < steps.size() && i < dt.size(); ++i)
    for (int n = 0; n < steps[i]; ++n) {
      // Time runs on across the intervals, so a window may begin under one dt and close under
      // another.
      t += dt[i];
      // The window closes as the step's does: on the field time, the next one
      // opening at the period's multiple, not at the closing step.
      if (t - start >= period - 1e-20) ++frames, start = period * static_cast<double>(frames);
    }
  return static_cast<int>(std::min<long long>(frames, 2147483647LL));
}

std::string PicResults::PathOf(const PicResultView& v, const std::string& name) const {
  return v.resultDir.empty() ? name : v.resultDir + "/" + name;
}

// Stream error bits stay set until cleared, so a single test after a block covers all the writes
// in it. Fail keeps the first message, so a later problem does not hide the original one.
void PicResults::Check(std::ofstream& out, const std::string& name, const char* what) {
  if (out.good()) return;
  Fail("the particle result file \"" + name + "\" took no " + what +
       "; the blocks before it are kept; check the directory's space and permissions");
}

void PicResults::SetUp(const PicResultSwitches& on, const PicResultView& v, int sheathFrames, int cycleFrames,
                       std::ostream& log, bool control) {
  // The address is kept for WriteDragListing, so the stream must outlive this object's writers. It
  // is stored before the early return; ranks other than control open no file, and their block
  // writers then stop at the is_open tests.
  log_ = &log;
  if (!control) return;
  auto create = [&](std::ofstream& out, std::string& keep, const char* name) {
    // The path is kept before the checks because later failure messages name the file by it.
    keep = PathOf(v, name);
    if (std::string p = results::ResultPathProblem(keep); !p.empty()) {
      Fail("the particle result file \"" + keep + "\" cannot be made: " + p);
      return;
    }
    out.open(keep, std::ios::out | std::ios::trunc);
    if (!out) Fail("the particle result file \"" + keep + "\" cannot be created; check the directory's permissions");
  };
  if (on.flux) {
    LogBlock(log, "Writing PIC Flux results every " + std::to_string(on.interval) + " time steps.");
    if (on.Text()) create(flux_, fluxName_, "picFLUX_results.dat");
  }
  if (on.drag) {
    LogBlock(log, "Writing PIC DCoeff results");
    if (on.Text()) create(drag_, dragName_, "picDRAG_results.dat");
  }
  if (on.sheath && on.Text()) {
    create(sheath_, sheathName_, "sheathSURFACE_results.dat");
    // A failure in any of the files created so far also skips this header.
    if (on.elmerOut && !failed()) {
      std::vector<results::Declaration> d;
      for (int k = 0; k < 11; ++k) d.push_back({std::string("scalar: ") + kSheathNames[k] + (k ? "0" : ""), 18});
      results::WriteMeshSection(sheath_, *v.coords, *v.volumeElements, *v.boundaryElements, d, 11, sheathFrames);
      sheath_.flush();
      Check(sheath_, sheathName_, "header");
    }
  }
  if (on.cycles && on.Text()) {
    create(cycle_, cycleName_, "cycle0DURAVA_results.dat");
    if (on.elmerOut && !failed()) {
      std::vector<results::Declaration> d{{"scalar: Potential", 18}};
      for (int k = 1; k <= v.species; ++k) {
        d.push_back({"scalar: Density" + std::to_string(k), 18});
        d.push_back({"scalar: Temp" + std::to_string(k), 18});
      }
      // One potential plus density and temperature per species: 2 species give 5 values per node.
      // The declarations follow the order in which WriteCycleResults prints a row.
      results::WriteMeshSection(cycle_, *v.coords, *v.volumeElements, *v.boundaryElements, d, 2 * v.species + 1,
                                cycleFrames);
      cycle_.flush();
      Check(cycle_, cycleName_, "header");
    }
  }
}

// Must follow SetUp, which opens the streams, and precede the first flux or drag block, as the
// header has to lead the file. An open stream stands for the switch being on. The plain layout
// needs no header, since its blocks bring their own column lines.
void PicResults::Headers(const PicResultView& v, int frames) {
  if (failed() || !v.elmerOut) return;
  const int S = v.species;
  if (flux_.is_open()) {
    std::vector<results::Declaration> d;
    for (int k = 0; k <= S; ++k) d.push_back({"scalar: Flux" + std::to_string(k), 18});
    results::WriteMeshSection(flux_, *v.coords, *v.volumeElements, *v.boundaryElements, d, S + 1, frames);
    flux_.flush();
    Check(flux_, fluxName_, "header");
  }
  if (drag_.is_open()) {
    // The frames hold one line per drag triangle: the header's nodes are the
    // triangles' centroids, each one a one-node element.
    const auto& T = *v.dragTriangles;
    const auto& X = *v.coords;
    results::LineBuffer b;
    b.Text("   ");
    // The triangle count goes out twice, as number of nodes and as number of elements, because
    // every centroid is its own element.
    b.Int(static_cast<long long>(T.size()));
    b.Text("   ");
    b.Int(static_cast<long long>(T.size()));
    b.Text("   ");
    // Three components for the total and for each species: 2 species give 9 values per line.
    b.Int(3LL * (S + 1));
    b.Text("   ");
    b.Int(frames);
    b.Char(' ');
    for (int k = 0; k <= S; ++k)
      for (const char* a : kAxes) b.Left("scalar: DCoeff" + std::to_string(k) + a, 18);
    b.Text("\n#File started at: \n");
    for (const auto& t : T) {
      b.Text("  ");
      for (int c = 0; c < 3; ++c) {
        const double m = (X[static_cast<std::size_t>(t[0])][c] + X[static_cast<std::size_t>(t[1])][c] +
                          X[static_cast<std::size_t>(t[2])][c]) / 3.0;
        b.Sci(m);
      }
      b.Char('\n');
      Drain(b, drag_);
    }
    b.Text("#group all\n");
    for (std::size_t e = 0; e < T.size(); ++e) {
      b.Text("d1   101    ");
      // The element refers to its centroid by position in the list above, counted from 0.
      b.Int(static_cast<long long>(e), 10);
      b.Char('\n');
      Drain(b, drag_);
    }
    b.Text("#endgroup all\n");
    b.WriteTo(drag_);
    drag_.flush();
    Check(drag_, dragName_, "header");
  }
}

void PicResults::WriteSurfaceResults(const PicResultView& v) {
  if (failed() || !sheath_.is_open()) return;
  NodeBlock(
      sheath_, v, sheathFrame, 12,
      [](results::LineBuffer& b) {
        for (int k = 0; k < 11; ++k) b.Left(std::string(kSheathNames[k]) + (k ? "0" : ""), 15);
      },
      [&](results::LineBuffer& b, std::size_t j) {
        // The sheath test decides, not the series: a node off the surface prints eleven zeros even
        // where a series holds a value for it.
        const bool on = j < v.sheathNode.size() && v.sheathNode[j];
        for (int k = 0; k < 11; ++k) b.Sci(on ? Of(v.sheath[static_cast<std::size_t>(k)], j) : 0.0);
      });
  Check(sheath_, sheathName_, "sheath block");
}

void PicResults::WriteCycleResults(const PicResultView& v) {
  if (failed() || !cycle_.is_open()) return;
  const double a = v.cycleSamples;
  NodeBlock(
      cycle_, v, cycleFrame, 12,
      [&](results::LineBuffer& b) {
        b.Left("Potential", 18);
        for (int k = 1; k <= v.species; ++k) {
          b.Left("Density" + std::to_string(k), 18);
          b.Left("Temp" + std::to_string(k), 18);
        }
      },
      [&](results::LineBuffer& b, std::size_t j) {
        b.Sci(Of(v.cyclePotential, j) / a);
        for (std::size_t k = 0; k < static_cast<std::size_t>(v.species); ++k) {
          b.Sci(Of(v.cycleDensity[k], j) / a);
          // The window sum becomes a mean first, then leaves joules through kJoulev: 9.6e-18 J
          // over 20 samples is 4.8e-19 J, printed as about 2.996.
          b.Sci(Of(v.cycleTemperature[k], j) / a * kJoulev);
        }
      });
  Check(cycle_, cycleName_, "cycle block");
}

void PicResults::PrintFlux(const PicResultView& v) {
  if (failed() || !flux_.is_open()) return;
  const auto& F = *v.fluxTally;
  const double d = v.subStepCount;
  const auto S = static_cast<std::size_t>(v.species);
  NodeBlock(
      flux_, v, fluxFrame, 9,
      [&](results::LineBuffer& b) {
        for (std::size_t k = 0; k <= S; ++k) b.Left("Flux" + std::to_string(k), 18);
      },
      [&](results::LineBuffer& b, std::size_t j) {
        // Entry 0 is the total, hence the loop up to and including S. The tally is a sum over the
        // sub-steps, so 6e18 over 4 of them prints 1.5e18. A missing entry prints 0 and keeps the
        // columns aligned.
        for (std::size_t k = 0; k <= S; ++k) b.Sci(k < F.size() && j < F[k].size() ? F[k][j] / d : 0.0);
      });
  Check(flux_, fluxName_, "flux block");
}

void PicResults::PrintDrag(const PicResultView& v) {
  if (failed() || !drag_.is_open()) return;
  const auto& D = *v.dragTally;
  const std::size_t M = v.dragTriangles->size();
  const auto S = static_cast<std::size_t>(v.species);
  const double d = v.subStepCount;
  results::LineBuffer b;
  if (v.elmerOut) {
    results::FrameLine(b, ++dragFrame, v.time);
  } else {
    // The listing goes out once, ahead of the first plain block, whose element numbers refer to
    // it. If it fails, the block is not written either.
    if (firstDragListing_) WriteDragListing(v);
    firstDragListing_ = false;
    if (failed()) return;
    results::BlockHead(b, v.time, 9);
    // The drag rows are per triangle, not per node.
    std::string s = b.str();
    // The block head has to contain "Nodes:", because replace throws std::out_of_range when rfind
    // finds nothing.
    s.replace(s.rfind("Nodes:"), 6, "Elements:");
    b.clear();
    b.Text(s);
    b.Left("Element", 10);
    for (std::size_t k = 0; k <= S; ++k)
      for (const char* a : kAxes) b.Left("DCoeff" + std::to_string(k) + a, 18);
    b.Char('\n');
  }
  for (std::size_t e = 0; e < M; ++e) {
    // Numbered from 1 to match the element numbers in picDRAG_mesh.dat.
    if (!v.elmerOut) b.Int(static_cast<long long>(e + 1), 10);
    for (std::size_t k = 0; k <= S; ++k)
      for (std::size_t c = 0; c < 3; ++c) b.Sci(k < D.size() && e < D[k][c].size() ? D[k][c][e] / d : 0.0);
    b.Char('\n');
    Drain(b, drag_);
  }
  b.WriteTo(drag_);
  drag_.flush();
  Check(drag_, dragName_, "drag block");
}

void PicResults::WriteDragListing(const PicResultView& v) {
  // Own names: "mesh.dat" and "nodes.dat" are the surface model's input.
  const std::string meshName = PathOf(v, "picDRAG_mesh.dat"), nodesName = PathOf(v, "picDRAG_nodes.dat");
  char line[160];
  {
    std::ofstream m(meshName, std::ios::out | std::ios::trunc);
    m << "Unused Line 1\nUnused Line 2\nUnused Line 3\n";
    const auto& T = *v.dragTriangles;
    for (std::size_t e = 0; e < T.size(); ++e) {
      // Elements and nodes are shifted to count from 1: the first triangle with nodes 0, 4, 7 is
      // listed as element 1 with 1, 5, 8.
      std::snprintf(line, sizeof line, "%9zu   TR3 /  1/   6 S1 %9d %9d %9d\n", e + 1, T[e][0] + 1, T[e][1] + 1,
                    T[e][2] + 1);
      m << line;
    }
    m.close();
    // Tested after close, since close writes out what is still buffered and may be the first call
    // to fail.
    if (m.fail()) return Fail("the drag surface listing \"" + meshName + "\" cannot be written");
  }
  std::ofstream n(nodesName, std::ios::out | std::ios::trunc);
  n << " Coordinate system:    GLOB (CART) Clean True\n"
       "     NODE          x           y           z       CONS     CSYS PART\n";
  const auto& X = *v.coords;
  // All mesh nodes are listed, not just those of the drag triangles, so that j + 1 agrees with the
  // node numbers in the mesh listing.
  for (std::size_t j = 0; j < X.size(); ++j) {
    std::snprintf(line, sizeof line, "%9zu %15.7e %15.7e %15.7e   000000000      TBI \n", j + 1, X[j][0], X[j][1],
                  X[j][2]);
    n << line;
  }
  n.close();
  if (n.fail()) return Fail("the drag surface listing \"" + nodesName + "\" cannot be written");
  if (log_) *log_ << "Drag surface listing: \"" << meshName << "\" and \"" << nodesName << "\"\n";
}

void PicResults::SpecialWrite(const PicResultView& v, int every, int count) {
  // Raising `every` to at least 1 keeps the modulo below from dividing by zero; `count` likewise
  // gives at least one particle when the store has any.
  every = std::max(every, 1), count = std::max(count, 1);
  if (failed() || v.stepCounter % every != 0) return;
  // The step number in the name gives each output step its own file: with `every` 50, steps 50 and
  // 100 write PIC_track_50_.dat and PIC_track_100_.dat.
  const std::string name = PathOf(v, "PIC_track_" + std::to_string(v.stepCounter) + "_.dat");
  std::ofstream out(name, std::ios::out | std::ios::trunc);
  const ParticleStore& s = *v.store;
  const int n = std::min(s.particleCount, count);
  for (int i = 0; i < n; ++i) {
    const auto j = static_cast<std::size_t>(i);
    const auto sp = static_cast<std::size_t>(s.environment[j]);
    // Each row is one particle's move: its species label, the old position, then the current one.
    // `environment` serves as the index into the species flags.
    out << (sp < v.electronSpecies.size() && v.electronSpecies[sp] ? "e- " : "proton ") << s.oldX[j] << ' '
        << s.oldY[j] << ' ' << s.oldZ[j] << ' ' << s.x[j] << ' ' << s.y[j] << ' ' << s.z[j] << '\n';
  }
  out.close();
  if (out.fail()) Fail("the particle track file \"" + name + "\" cannot be written");
}

void PicResults::FinalInfo(double escaped, std::ostream& log) {
  // Formatting in a separate stream leaves the log's own number format unchanged.
  std::ostringstream os;
  os << std::scientific << std::setprecision(6) << "Particle-in-Cell Model 'Escaped Particles': " << escaped;
  LogBlock(log, os.str());
  if (flux_.is_open()) {
    // Closing writes out what is still buffered, so the test comes after it. From here on
    // PrintFlux returns at its is_open test.
    flux_.close();
    if (flux_.fail() && !failed()) Fail("the particle result file \"" + fluxName_ + "\" did not close cleanly");
  }
}

}  // namespace tarrow
