#include "driver/DriverRun.h"

namespace tarrow::driver::detail {

std::optional<int> Run::PartnerStopped() {
  const std::string why = port_.partnerFailure ? port_.partnerFailure() : std::string();
  if (AllSucceeded(why.empty())) return std::nullopt;
  return Stop({"Co-Simulation Failed", why.empty() ? std::string("on another process") : why}, 1);
}

}  // namespace tarrow::driver::detail
