// The particle model's hooks to the outside surface-kinetics library: its
// end-of-run shutdown with the error stack, the error stack alone, the
// reader of a small problem set-up file and a cell-state placeholder. The
// particle model is never coupled to the library (`chemistryCoupled` stays
// false): the surface chemistry closes it. `ZyketicsCalls` binds the hooks
// to the kinetics layer.
#pragma once

#include <cstddef>
#include <cstdio>
#include <ostream>

namespace tarrow {

// The four library calls the hooks make, each taking its arguments by pointer.
class KineticsLibrary {
 public:
  virtual ~KineticsLibrary() = default;
  virtual void Finish() = 0;
  // The message at *index or null; the library may move *index.
  virtual const char* GetErrorMessages(int* index) = 0;
  virtual void EraseErrorMessages() = 0;
  virtual void SetUnitSystem(int* unitFlag) = 0;  // 1: cgs
};

// The four calls made by the kinetics layer (platform/zyketics).
KineticsLibrary& ZyketicsCalls();

// Only when coupled and on the control rank: finish the library, print its
// error stack under a header line, erase it.
void PyrolanFinish(bool chemistryCoupled, bool controlRank, KineticsLibrary& lib, std::ostream& out);
// The error stack alone, or "No Errors Encountered".
void GetErrorMessages(KineticsLibrary& lib, std::ostream& out);

// A character buffer the caller owns and its size; a file name is read into
// at most size - 1 characters and always terminated.
struct NameBuffer {
  char* data = nullptr;
  std::size_t size = 0;
};

// Reads the set-up file from `in` (opened at its start) and tells the
// library its unit system; a value that cannot be read leaves its output as
// it was, later reads go on from where the stream stopped.
void getProblemSetup(std::FILE* in, int* notCgs, int* surfaceChemistry, int* transportProperties, int* steadyState,
                     int* turbulenceModel, double* mixingTime, NameBuffer gasFile, NameBuffer thermoFile,
                     NameBuffer transportFile, NameBuffer surfaceFile, KineticsLibrary& lib, std::ostream& out);

// A placeholder for reading a cell state: it reads and changes nothing.
void getCellState(std::FILE* in, int, double*, double*, double*, double*, double*, double*, int, double*, double*,
                  double*, char**, int, double*, int, int*, double*, double*, int, double**, char**, int, double**,
                  char**);

}  // namespace tarrow
