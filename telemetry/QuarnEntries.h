#pragma once
// Inside view of the C entries' two process-wide objects, for the library's own tests.

class IQuarnClient;

namespace Torvex {

class QuarnConfiguration;

IQuarnClient* CurrentEntryClient();
QuarnConfiguration const* CurrentEntryConfiguration();

// Runs an entry's body; no exception crosses into the host.
template <class Result, class Body>
Result entryGuard(Result fallback, Body&& body) noexcept {
  try {
    return body();
  } catch (...) {
    return fallback;
  }
}

template <class Body>
void entryGuard(Body&& body) noexcept {
  try {
    body();
  } catch (...) {
  }
}

}  // namespace Torvex
