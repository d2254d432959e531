// The fluid model's text results: the plot lines of every step, the
// temperature statistics on the log, and on output steps one frame per
// species in the ElmerPost layout or the plain one. Files are created only
// once every set-up check has passed; a file that does not open or a frame
// that is not written stops the run naming the file (and the frame).
#include <cmath>
#include <fstream>
#include <iomanip>
#include <stdexcept>
#include <limits>
#include <sstream>

#include "core/Globals.h"
#include "driver/results/ElmerPost.h"
#include "driver/results/TextFormat.h"
#include "plasma/FluidNew.h"

namespace tarrow {

namespace {

// One stream per species, open for the run on the control rank.
std::vector<std::ofstream> kFluidOut;

// Index 0 holds the temperature and index 1 the density, the same order as the first two entries
// of solutions. PrintResults relies on that match when it writes stats[k] to plot[k].
const char* const kPlotFiles[2] = {"simple_plot_fluid.dat", "simple_plot_density.dat"};

}  // namespace

// Handed to AgreeFrames as a plain function pointer, so it must work without an object. Species 0
// gives "fluid0DURAVA_results.dat".
std::string FluidNew::ResultFile(int species) { return "fluid" + std::to_string(species) + "DURAVA_results.dat"; }

// Counts the frames ahead of the run for the ElmerPost header. CheckforWrite sees the step number
// before Step raises it, so outside coupled cycles an interval writes at steps 0, w, 2w and so on,
// hence the rounding up: 10 steps written every 4 give (10 + 3) / 4 = 3 frames, at 0, 4 and 8. The
// division needs the limits that CheckFluidResults enforces.
int FluidNew::DeclaredFrames() const {
  long long frames = 0;
  for (std::size_t k = 0; k < case_->intervalSteps.size(); ++k) {
    // A negative step count is taken as 0 and adds no frame, since (w - 1) / w is 0. The wide type
    // keeps n + w - 1 from overflowing.
    const long long n = std::max(case_->intervalSteps[k], 0), w = case_->writeEvery[k];
    frames += (n + w - 1) / w;
  }
  return static_cast<int>(frames);
}

// Guards the lookups and divisions by writeEvery in DeclaredFrames and CheckforWrite. More write
// intervals than fluid intervals are accepted, and the extra ones are not examined.
RunStatus CheckFluidResults(const FluidCase& fc) {
  const std::string where = CaseLine(fc, "FluidOut");
  if (fc.writeEvery.size() < fc.intervalSteps.size()) {
    std::ostringstream os;
    os << where << ": \"FluidOut\" gives " << fc.writeEvery.size() << " write intervals for "
       << fc.intervalSteps.size() << " fluid intervals; give one per interval";
    return RunStatus::Failed(os.str());
  }
  for (std::size_t k = 0; k < fc.intervalSteps.size(); ++k)
    if (fc.writeEvery[k] < 1) {
      std::ostringstream os;
      os << where << ": fluid interval " << k + 1 << " writes every " << fc.writeEvery[k]
         << " steps; give 1 or more";
      return RunStatus::Failed(os.str());
    }
  return {};
}

// Runs after the set-up has derived hasDuravadSpecies from the charges, because fluid sources may
// still raise that flag here. With several positive species the last one is kept; with none the
// index stays -1.
void FluidNew::AuxillaryStart() {
  const auto S = static_cast<std::size_t>(case_->speciesCount);
  fluidIonSpecies = -1;
  for (std::size_t s = 0; s < S; ++s)
    if (case_->charge[s] > 0.0) fluidIonSpecies = static_cast<int>(s);
  if (case_->fluidSources) hasDuravadSpecies = true;
  writeCounter = 0;
  cycleWriteCounter = 0;
}

// A collective call: only the control rank touches files, but every rank must come to the
// reduction at the end, so that a failure on the control rank stops them all together.
void FluidNew::OpenResultFiles() {
  if (!Bound() || !case_->writeResults) return;
  const FemMatrix& part = domain_->part;
  const bool control = domain_->field.rank == kMPIControl;
  const auto S = static_cast<std::size_t>(case_->speciesCount);
  double failed = 0.0;
  std::string file;
  if (control) {
    // The control rank alone empties them: ranks that share a file system
    // would race each other's truncation against the first plot line.
    for (const char* name : kPlotFiles)
      if (!std::ofstream(name)) failed = 1.0, file = name;
    // Destroying the old streams closes the files of an earlier set-up before new ones are opened.
    // In HDF5 mode the new streams stay unopened.
    kFluidOut.clear();
    kFluidOut.resize(S);
    for (std::size_t s = 0; s < S && failed == 0.0 && !case_->hdf5; ++s) {
      kFluidOut[s].open(ResultFile(static_cast<int>(s)), std::ios::out | std::ios::trunc);
      if (!kFluidOut[s]) failed = 1.0, file = ResultFile(static_cast<int>(s));
    }
    if (failed == 0.0 && case_->elmerOut && !case_->hdf5)
      for (std::size_t s = 0; s < S; ++s) PrintElmerHeader(static_cast<int>(s), DeclaredFrames());
    // Looks at the streams a second time, since writing the header may have put one into a failed
    // state after it opened well.
    for (std::size_t s = 0; s < S && failed == 0.0 && !case_->hdf5; ++s)
      if (!kFluidOut[s]) failed = 1.0, file = ResultFile(static_cast<int>(s));
    // The cycle means have no HDF5 form: their text files open in every mode.
    if (failed == 0.0 && CyclesOn() && !OpenCycleFiles(file)) failed = 1.0;
  }
  // Stands outside the control branch on purpose: a rank that skipped it would leave the others
  // waiting.
  part.MaxDoubleToZero(failed);
  if (failed != 0.0)
    status.Fail(control ? "the fluid result file \"" + file + "\" cannot be written; check the directory's permissions and space"
                        : "the fluid result files cannot be written on the control rank");
}

void FluidNew::PrintElmerHeader(int species, int frames) {
  if (domain_->field.rank != kMPIControl) return;
  // The order of these names must be the column order of q in WriteResults: four scalars, then the
  // three velocity components.
  static const std::vector<results::Declaration> kNames = {{"scalar: Temp", 15},     {"scalar: Density", 18},
                                                           {"scalar: MassRate", 18}, {"scalar: HeatRate", 18},
                                                           {"vector: Velocity", 15}};
  static const std::vector<std::vector<int>> kNone;
  results::WriteMeshSection(kFluidOut[static_cast<std::size_t>(species)], domain_->field.mesh.meshNodeCoords,
                            domain_->field.mesh.volumeElements,
                            case_->boundaryElements ? *case_->boundaryElements : kNone, kNames, 7, frames);
}

// Advances the ElmerPost frame number at species 0 only, so the frames of all species in one step
// share a number. The caller must therefore write species 0 first. The plain layout leaves the
// number alone.
void FluidNew::FrameHead(results::LineBuffer& b, int& frames, int species, bool electronColumns) const {
  if (case_->elmerOut) {
    if (species == 0) ++frames;
    results::FrameLine(b, frames, fluidTime);
    return;
  }
  results::BlockHead(b, fluidTime, 12);
  b.Left("Node", 10);
  for (const char* t : {"x-location", "y-location", "z-location", "Temperature", "Density", "MassRate", "HeatRate",
                        "Vx", "Vy", "Vz"})
    b.Left(t, 15);
  if (electronColumns)
    for (const char* t : {"Potential", "EDensity", "ETemp"}) b.Left(t, 15);
  b.Char('\n');
}

// Writes one species' frame from the gathered copies, so FlushtoMain has to run first on every
// rank, as CheckforWrite arranges.
void FluidNew::WriteResults(int species) {
  if (domain_->field.rank != kMPIControl) return;
  const auto s = static_cast<std::size_t>(species);
  std::ofstream& out = kFluidOut[s];
  const std::vector<std::array<double, 3>>& X = domain_->field.mesh.meshNodeCoords;
  // The two rates are stored in the other order than they are printed: cycleSources[1] is the mass
  // rate and cycleSources[0] the heat rate.
  const std::vector<double>* q[7] = {&solutions[0][s].fullValues, &solutions[1][s].fullValues,
                                     &cycleSources[1][s].fullValues, &cycleSources[0][s].fullValues,
                                     &solutions[2][s].fullValues, &solutions[3][s].fullValues,
                                     &solutions[4][s].fullValues};
  // An ungathered vector is shorter than the mesh; reading it would run past its end.
  for (const auto* v : q)
    if (v->size() < X.size()) throw std::logic_error("fluid results: a frame before the gather of its vectors");
  // Applied to the mass rate column alone. Both HDF5 writers use the same factor, so a change here
  // must be made there too.
  const double massRate = 1e-6 / case_->mass[s];
  results::LineBuffer b;
  FrameHead(b, writeCounter, species, false);
  for (std::size_t j = 0; j < X.size(); ++j) {
    if (!case_->elmerOut) {
      b.Int(static_cast<long long>(j), 10);
      for (double x : X[j]) b.Sci(x);
    }
    b.Sci((*q[0])[j]);
    b.Sci((*q[1])[j]);
    b.Sci((*q[2])[j] * massRate);
    for (std::size_t k = 3; k < 7; ++k) b.Sci((*q[k])[j]);
    b.Char('\n');
    // Passes the text on in pieces of about 65536 characters, so the frame of a large mesh is not
    // held whole in memory.
    if (b.size() > (1u << 16)) b.WriteTo(out);
  }
  b.WriteTo(out);
  // Brings a write error into the stream state now, because CheckforWrite tests the stream right
  // after this call and must blame the right frame.
  out.flush();
}

// Every rank takes part because of the reductions, though only the control rank writes the plot
// lines. A line holds the time, then minimum, maximum and mean per species: 7 numbers for two
// species.
void FluidNew::PrintResults() {
  const FemMatrix& part = domain_->part;
  const bool control = domain_->field.rank == kMPIControl;
  const auto me = static_cast<std::size_t>(domain_->field.rank);
  std::ofstream plot[2];
  if (control)
    for (int k = 0; k < 2; ++k) {
      // Appends, as OpenResultFiles has emptied the files once. Opening and closing them each step
      // puts every line out before the next step.
      plot[k].open(kPlotFiles[k], std::ios::app);
      plot[k] << std::scientific << std::setprecision(6);
    }
  *kGCout << "\n******************************\n***** Simulation Update ******\n\nCurrent time: " << std::scientific
          << std::setprecision(6) << fluidTime << "\n";
  if (control) *kConsole << "Current Fluid time: " << std::scientific << std::setprecision(6) << fluidTime << "\n";
  const double N = static_cast<double>(nodeCount);
  for (std::size_t s = 0; s < static_cast<std::size_t>(case_->speciesCount); ++s) {
    double stats[2][3];
    for (std::size_t c = 0; c < 2; ++c) {
      // A rank without nodes enters the extremes with values that change
      // nothing.
      double lo = std::numeric_limits<double>::infinity(), hi = -lo, mean = 0.0;
      const std::vector<double>& v = solutions[c][s].slots[me];
      // Covers the owned nodes only; counting halo copies would weigh shared nodes twice in the
      // mean.
      for (std::size_t i = 0; i < localNodeCount; ++i) {
        lo = std::min(lo, v[i]);
        hi = std::max(hi, v[i]);
        // Divides by the global node count, so the ranks' shares simply add up: values 1 and 3 on
        // one rank and 5 and 7 on another give 1 + 3 = 4.
        mean += v[i] / N;
      }
      part.MinDoubleToZero(lo);
      part.MaxDoubleToZero(hi);
      part.MergeDoubleToZero(mean);
      stats[c][0] = lo, stats[c][1] = hi, stats[c][2] = mean;
    }
    *kGCout << "\n\nMin, Max and Average Temperature: " << s << "\n"
            << stats[0][0] << "\n"
            << stats[0][1] << "\n"
            << stats[0][2] << "\n";
    // Comes after the reductions, which all ranks must call in the same order.
    if (!control) continue;
    for (int k = 0; k < 2; ++k) {
      if (s == 0) plot[k] << fluidTime;
      plot[k] << " " << stats[k][0] << " " << stats[k][1] << " " << stats[k][2];
    }
  }
  *kGCout << "\n\n******************************\n" << std::defaultfloat;
  double failed = 0.0;
  if (control) {
    for (int k = 0; k < 2; ++k) {
      plot[k] << "\n";
      plot[k].close();
      // Tested after close, which flushes the last text. The value is k + 1 so that 0 can mean no
      // failure; if both files fail, the second is named.
      if (plot[k].fail()) failed = k + 1.0;
    }
    *kConsole << std::defaultfloat;
  }
  part.MaxDoubleToZero(failed);
  if (failed != 0.0)
    status.Fail(std::string("the fluid plot file \"") + kPlotFiles[static_cast<int>(failed) - 1] +
                "\" cannot be written at fluid time " + std::to_string(fluidTime) + " s; check the directory's space");
}

// Called by Step before the step number is raised, so the first step of each interval writes a
// frame.
void FluidNew::CheckforWrite() {
  const auto k = static_cast<std::size_t>(intervalIndex);
  // The range test comes first and keeps the lookup within the list.
  if (k >= case_->writeEvery.size() || intervalStep % case_->writeEvery[k] != 0) return;
  // Coupled cycles write the jump steps' frames, or every step's with
  // "Fluid File Write = Iterations".
  if (case_->coupledCycles && !case_->writeIterations && !cycleJump) return;
  // The frames read the gathered copies, which minimal file writing leaves
  // empty: no frame then, as the other writers.
  if (case_->minimalFileWriting) return;
  if (case_->hdf5) {
    WriteFramesHDF5();
    return;
  }
  FlushtoMain();
  AgreeFrames(
      [this](int s) {
        WriteResults(s);
        return static_cast<bool>(kFluidOut[static_cast<std::size_t>(s)]);
      },
      framesWritten, "result", &ResultFile);
}

// Runs the writer for every species on the control rank, even after one has failed, and then
// shares the lowest failing species with all ranks. The count rises on every rank and also on
// failure, so the message gives the number of the frame that was attempted.
void FluidNew::AgreeFrames(const std::function<bool(int)>& write, int& written, const char* kind,
                           std::string (*file)(int)) {
  // Starts below zero because 0 is itself a species that can fail.
  double failed = -1.0;
  if (domain_->field.rank == kMPIControl)
    for (int s = 0; s < case_->speciesCount; ++s)
      if (!write(s) && failed < 0.0) failed = s;
  ++written;
  domain_->part.MaxDoubleToZero(failed);
  if (failed >= 0.0) {
    std::ostringstream os;
    os << "the fluid " << kind << " file \"" << file(static_cast<int>(failed)) << "\" took no frame " << written
       << " at fluid time " << fluidTime << " s; the frames before it are kept; check the directory's space";
    status.Fail(os.str());
  }
}

}  // namespace tarrow
