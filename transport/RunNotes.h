// Conditions that the steps and tracks of a transport run can meet over and
// over: each is logged the first time it occurs in a run and then only
// counted, and the run action logs the counts when the run ends.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <map>

struct TransportRunNotes {
  // A source index without a spectrum section (section 0 is used).
  std::map<int, std::uint64_t> unmatchedSources;
  // Spectrum sections whose flux list has no entry for this run: their
  // deposits are dropped.
  std::map<int, std::uint64_t> sectionsWithoutFlux;
  // Screened nuclear recoil collisions dropped for a failed root find.
  std::uint64_t failedRootFinds = 0;
  // Elements of zero projected area met by the flux assignment.
  std::uint64_t zeroAreaElements = 0;

  void UnmatchedSource(int source);
  void SectionWithoutFlux(int section, int run);
  void FailedRootFind();
  void ZeroArea(int element);
  // Logs what the run met, then forgets it.
  void EndOfRun(std::ostream& log);
};

// One transport thread per process: plain process-wide notes.
extern TransportRunNotes kTransportRunNotes;
