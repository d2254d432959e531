#include "transport/RunNotes.h"

#include <ostream>

#include "core/Globals.h"

TransportRunNotes kTransportRunNotes;

void TransportRunNotes::UnmatchedSource(int source) {
  if (unmatchedSources[source]++ == 0) *kGCout << "error in matching spectra: " << source << '\n';
}

void TransportRunNotes::SectionWithoutFlux(int section, int run) {
  if (sectionsWithoutFlux[section]++ == 0)
    *kGCout << "Run " << run << " has no flux value in spectrum section " << section
            << ": its deposits are dropped\n";
}

void TransportRunNotes::FailedRootFind() {
  if (failedRootFinds++ == 0) *kGCout << "Screened Coulomb Root Finder Error: the collision is dropped\n";
}

void TransportRunNotes::ZeroArea(int element) {
  if (zeroAreaElements++ == 0) *kGCout << "Trouble in AreaScale: code 26 bg (element " << element << ")\n";
}

void TransportRunNotes::EndOfRun(std::ostream& log) {
  for (const auto& [source, count] : unmatchedSources)
    log << "error in matching spectra: source " << source << " in " << count << " steps and tracks of this run\n";
  for (const auto& [section, count] : sectionsWithoutFlux)
    log << "no flux value in spectrum section " << section << ": " << count << " steps and tracks dropped\n";
  if (failedRootFinds)
    log << "Screened Coulomb Root Finder Error: " << failedRootFinds << " collisions dropped in this run\n";
  if (zeroAreaElements)
    log << "Trouble in AreaScale: code 26 bg: " << zeroAreaElements << " zero projected areas in this run\n";
  *this = TransportRunNotes();
}
