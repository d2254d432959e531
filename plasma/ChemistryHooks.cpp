/*
 * Reads a labelled text set-up file in strict order, tells a kinetics library its units and prints
 * that library's errors at shutdown. In getProblemSetup a value sits below its label line: Line
 * drops the label, then Int, Double or Word takes the value and skips the white space up to the
 * next label, so the calls must follow the file's order. The hooks reach the library through the
 * KineticsLibrary interface, which lets a caller pass another implementation than the one
 * ZyketicsCalls returns.
 */
#include "plasma/ChemistryHooks.h"

#include <Zyketics.h>

#include <string>

namespace tarrow {

namespace {

// A whole line, whatever its length, so that a long label cannot shift the
// values after it.
std::string Line(std::FILE* in) {
  std::string s;
  for (int c = std::fgetc(in); c != EOF && c != '\n'; c = std::fgetc(in)) s.push_back(static_cast<char>(c));
  return s;
}

// The whitespace after a value, the line end included.
void SkipSpace(std::FILE* in) {
  for (int c = std::fgetc(in); c != EOF; c = std::fgetc(in))
    if (c != ' ' && c != '\t' && c != '\n' && c != '\r') {
      // This character starts the next label or value, so it goes back into the stream for the
      // next read.
      std::ungetc(c, in);
      return;
    }
}

void Int(std::FILE* in, int* v) {
  if (std::fscanf(in, "%d", v) == 1) SkipSpace(in);
}

void Double(std::FILE* in, double* v) {
  if (std::fscanf(in, "%lf", v) == 1) SkipSpace(in);
}

const char* Text(NameBuffer b) { return b.data ? b.data : ""; }

// One word into at most size - 1 characters of the buffer.
void Word(std::FILE* in, NameBuffer b) {
  if (!b.data || b.size == 0) return;
  // The width leaves room for the terminator that scanf adds itself: a size of 16 gives "%15s".
  const std::string format = "%" + std::to_string(b.size - 1) + "s";
  if (b.size > 1 && std::fscanf(in, format.c_str(), b.data) == 1) {
    // The rest of a word longer than the buffer, so that the next label is a label.
    int c = std::fgetc(in);
    while (c != EOF && c != ' ' && c != '\t' && c != '\n' && c != '\r') c = std::fgetc(in);
    if (c != EOF) std::ungetc(c, in);
    SkipSpace(in);
  }
  // Also ends the buffer when nothing was read, as at the end of the file or with a size of 1.
  b.data[b.size - 1] = '\0';
}

}  // namespace

namespace {

class Zyketics final : public KineticsLibrary {
 public:
  void Finish() override { ZykFinish(); }
  const char* GetErrorMessages(int* index) override { return ZykGetErrorMessages(index); }
  void EraseErrorMessages() override { ZykEraseErrorMessages(); }
  void SetUnitSystem(int* unitFlag) override { ZykSetUnitSystem(unitFlag); }
};

}  // namespace

KineticsLibrary& ZyketicsCalls() {
  static Zyketics calls;
  return calls;
}

void GetErrorMessages(KineticsLibrary& lib, std::ostream& out) {
  // k is both the index asked for and, after the loop, the sign that a message was printed.
  int k = 0;
  while (const char* m = lib.GetErrorMessages(&k)) {
    out << m << "\n";
    ++k;
  }
  if (k == 0) out << "No Errors Encountered\n";
}

void PyrolanFinish(bool chemistryCoupled, bool controlRank, KineticsLibrary& lib, std::ostream& out) {
  if (!chemistryCoupled || !controlRank) return;
  // Finishing comes before the printing so that errors it raises are listed too; erasing has to
  // wait until they are out.
  lib.Finish();
  out << "Print error stack in PYROLAN:\n";
  GetErrorMessages(lib, out);
  lib.EraseErrorMessages();
}

void getProblemSetup(std::FILE* in, int* notCgs, int* surfaceChemistry, int* transportProperties, int* steadyState,
                     int* turbulenceModel, double* mixingTime, NameBuffer gasFile, NameBuffer thermoFile,
                     NameBuffer transportFile, NameBuffer surfaceFile, KineticsLibrary& lib, std::ostream& out) {
  // The first line has no value below it, so the next label follows at once. Without the tag
  // unitFlag is 0 and *notCgs 1.
  int unitFlag = Line(in).find("[units:cgs]") != std::string::npos ? 1 : 0;
  *notCgs = 1 - unitFlag;
  lib.SetUnitSystem(&unitFlag);
  Int(in, surfaceChemistry);
  Line(in);
  Int(in, transportProperties);
  Line(in);
  Int(in, steadyState);
  out << "Surface Chemistry? " << *surfaceChemistry << "\nUse PYROLAN Transport Properties? " << *transportProperties
      << "\nSteady State? " << *steadyState << "\n";
  Line(in);
  Int(in, turbulenceModel);
  // The file holds a mixing time only for a nonzero model. After a failed read the caller's own
  // number decides here, so the outputs need values before the call.
  if (*turbulenceModel != 0) {
    Line(in);
    Double(in, mixingTime);
    char text[64];
    std::snprintf(text, sizeof text, "%13.6e", *mixingTime);
    out << "Turbulence model = " << *turbulenceModel << ", Scalar mixing time = " << text << "\n";
  }
  Line(in);
  Word(in, gasFile);
  out << "Gas Chemistry Input File: " << Text(gasFile) << "\n";
  Line(in);
  Word(in, thermoFile);
  out << "Thermo Data File: " << Text(thermoFile) << "\n";
  if (*transportProperties != 0) {
    Line(in);
    Word(in, transportFile);
    out << "Transport Data File: " << Text(transportFile) << "\n";
  }
  if (*surfaceChemistry != 0) {
    Line(in);
    Word(in, surfaceFile);
    out << "Surface Input File: " << Text(surfaceFile) << "\n";
  }
}

void getCellState(std::FILE*, int, double*, double*, double*, double*, double*, double*, int, double*, double*, double*,
                  char**, int, double*, int, int*, double*, double*, int, double**, char**, int, double**, char**) {}

}  // namespace tarrow
