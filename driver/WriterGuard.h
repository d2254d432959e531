// Runs a writer body unless this rank's writers have stopped, turning a
// failed write into the recorded failure that stops them.
#pragma once

#include <iostream>
#include <ostream>
#include <string>

#include "core/Globals.h"
#include "driver/ResultValues.h"
#include "driver/ResultWriters.h"
#include "driver/results/H5Layer.h"

namespace tarrow::driver {

inline void RecordFailure(ResultRecord& r, const std::string& message) {
  r.writersFailed = true;
  r.writerFailure = message;
  *kGCout << r.writerFailure << std::endl;
  std::cerr << "rank " << kMyRank << ": " << r.writerFailure << std::endl;
}

template <class Body>
void Guarded(ResultRecord& r, Body&& body) {
  if (r.writersFailed) return;
  try {
    body();
  } catch (const results::H5Failure& e) {
    RecordFailure(r, WriterFailure{e.file, e.object, e.call, e.detail}.Message());
  } catch (const WriterFailure& e) {
    RecordFailure(r, e.Message());
  } catch (const ResultNotFinite& e) {
    RecordFailure(r, e.Message());
  }
}

// A text stream's state after a flush; a failed one stops the writers.
inline void FlushChecked(const TextFile& f) {
  f.out->flush();
  if (!*f.out) throw WriterFailure{f.name, "", "write", "the stream is in a failed state"};
}

inline bool IsControlRank() { return kMyRank == kMPIControl; }

}  // namespace tarrow::driver
