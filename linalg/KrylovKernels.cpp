#include "linalg/KrylovKernels.h"

#include <iomanip>
#include <ostream>

#include "core/Globals.h"

namespace krylov {

void ReportLimit(const std::string& name, int limit, const char* unit, double residual,
                 double tolerance) {
  *kGCout << std::scientific << std::setprecision(4) << name << " stopped at its limit of "
          << limit << " " << unit << " without reaching the tolerance " << tolerance
          << ": relative residual " << residual << std::endl;
}

void ReportBreakdown(const std::string& name, int iteration, double residual, double tolerance) {
  *kGCout << std::scientific << std::setprecision(4) << name << " broke down in iteration "
          << iteration << " without reaching the tolerance " << tolerance
          << ": relative residual " << residual << std::endl;
}

void ReportRejected(const std::string& name, const std::string& what) {
  *kGCout << name << " not run: " << what << "; the solution is left unchanged" << std::endl;
}

}  // namespace krylov
