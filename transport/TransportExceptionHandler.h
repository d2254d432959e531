// The transport's handler of toolkit exceptions. A fatal exception (or one
// that must abort the run) inside a run ends that run on this process and is
// kept as the transport's failure: every process still finishes the run's
// collective steps, and the transport control then stops them all in order.
// Outside a run a fatal exception is thrown to the caller as
// std::runtime_error. Warnings go to the toolkit's error stream.
#pragma once

#include <string>

#include "G4VExceptionHandler.hh"
#include "core/RunStatus.h"

class TransportExceptionHandler : public G4VExceptionHandler {
 public:
  // `failure` takes the first failure's message (and keeps any it held).
  explicit TransportExceptionHandler(tarrow::RunStatus* failure) : fFailure(failure) {}
  ~TransportExceptionHandler() override;
  TransportExceptionHandler(const TransportExceptionHandler&) = delete;
  TransportExceptionHandler& operator=(const TransportExceptionHandler&) = delete;
  G4bool Notify(const char* origin, const char* code, G4ExceptionSeverity severity,
                const char* description) override;

 private:
  tarrow::RunStatus* fFailure;
};
