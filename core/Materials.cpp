// The surface-materials table "materials_defined.dat" and the fit of the
// secondary-electron yield curve of each material.
#include <array>
#include <cmath>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "core/CaseLine.h"
#include "core/Globals.h"
#include "core/NumberWords.h"
#include "root/ReadNew.h"

namespace {

const char* const kMaterialsFile = "materials_defined.dat";

// Range law S(E) = b1 E^q1 + b2 E^q2 and its first two derivatives.
struct RangeLaw {
  double b1, q1, b2, q2;
  double S(double e) const { return b1 * std::pow(e, q1) + b2 * std::pow(e, q2); }
  double dS(double e) const {
    return b1 * q1 * std::pow(e, q1 - 1.0) + b2 * q2 * std::pow(e, q2 - 1.0);
  }
  double d2S(double e) const {
    return b1 * q1 * (q1 - 1.0) * std::pow(e, q1 - 2.0) +
           b2 * q2 * (q2 - 1.0) * std::pow(e, q2 - 2.0);
  }
  // Sign of the slope of f(E) = (1 - exp(-alpha S)) / S'; S'^2 > 0 is left out.
  double Slope(double alpha, double e) const {
    const double s1 = dS(e);
    const double decay = std::exp(-alpha * S(e));
    return alpha * s1 * s1 * decay + d2S(e) * (decay - 1.0);
  }
};

// Bisection on [lo, hi] for the energy where the slope changes sign. Stops
// when the bracket is 1e-10 wide or can no longer shrink in doubles.
double PeakEnergy(const RangeLaw& law, double alpha) {
  double lo = 1e-18, hi = 1e18, e = 0.5 * (lo + hi);
  do {
    e = 0.5 * (lo + hi);
    if (e <= lo || e >= hi) break;
    const double slope = law.Slope(alpha, e);
    if (slope > 0.0)
      lo = e;
    else if (slope < 0.0)
      hi = e;
    else
      break;
  } while (hi - lo > 1e-10);
  return e;
}

void Fail(int lineNumber, const std::string& problem) {
  *kGCout << "Error in " << kMaterialsFile << ", line " << lineNumber << ": " << problem << '\n';
}

}  // namespace

bool ReadNew::AlphaSet(PROPERTY& m) {
  std::ostream& log = *kGCout;
  if (!PrepareYieldFit(m, log)) return false;

  // Larger alpha moves the peak to lower energy: bisect alpha until the peak
  // found lies within 1e-10 of eMax.
  const RangeLaw law{m.range1, m.exponent1, m.range2, m.exponent2};
  double lo = 1e-18, hi = 1e18, alpha = 1.0, peak = 1e-18;
  for (int round = 0;; ++round) {
    if (m.eMax - 1e-10 <= peak && peak <= m.eMax + 1e-10 && round < 10000) {
      m.seyScale = alpha;
      return true;
    }
    if (round >= 10000) {
      log << "Bad SEY Fit for Material " << m.name << '\n';
      return false;
    }
    peak = PeakEnergy(law, alpha);
    if (peak < m.eMax)
      hi = alpha;
    else if (peak > m.eMax)
      lo = alpha;
    alpha = 0.5 * (lo + hi);
  }
}

bool ReadNew::ReadMaterials() {
  std::vector<std::string> lines;
  const tarrow::FileOpen opened = tarrow::ReadCaseLines(kMaterialsFile, lines);
  if (opened != tarrow::FileOpen::kRead) {
    *kGCout << "error opening materials_defined.dat";
    if (opened != tarrow::FileOpen::kMissing) *kGCout << ": it " << tarrow::FileOpenProblem(opened);
    *kGCout << '\n';
    return false;
  }
  std::size_t next = 0;
  int count = 0;
  {
    std::istringstream in(next < lines.size() ? lines[next] : std::string());
    std::string label, word;
    if (!(in >> label >> word) || !tarrow::ParseNumber(word, count) || count < 0) {
      Fail(1, "expected a label and a non-negative material count");
      return false;
    }
    ++next;
  }
  // The list grows as records are read, so a count the file cannot hold ends
  // at the file's end with a message instead of sizing the list first.
  materials.clear();
  for (int i = 0; i < count; ++i) {
    PROPERTY& m = materials.emplace_back();
    const int nameLine = static_cast<int>(next) + 1;
    {
      if (next >= lines.size()) {
        Fail(static_cast<int>(next) + 1, "the file ends before material " + std::to_string(i + 1));
        return false;
      }
      std::istringstream in(lines[next]);
      std::string label;
      m.nameLine = nameLine;
      if (!(in >> label >> label >> m.name)) {
        Fail(static_cast<int>(next) + 1, "expected two labels and a material name");
        return false;
      }
      ++next;
    }
    double* const values[16] = {&m.dielectricConstant, &m.thickness,    &m.bulkConductivity,
                                &m.atomicNumber,       &m.deltaMax,     &m.eMax,
                                &m.range1,             &m.exponent1,    &m.range2,
                                &m.exponent2,          &m.protonYield,  &m.protonMax,
                                &m.photoemission,      &m.surfaceResistivity, &m.density,
                                &m.reservedValue};
    for (int v = 0; v < 16; ++v) {
      std::istringstream in(next < lines.size() ? lines[next] : std::string());
      std::string label, word;
      if (!(in >> label >> word) || !tarrow::ParseNumber(word, *values[v])) {
        Fail(static_cast<int>(next) + 1, "expected a label and value " + std::to_string(v + 1) +
                                             " of material " + m.name + " as a finite number");
        return false;
      }
      ++next;
      if (v == 2) m.conductor = m.bulkConductivity > 1e-8 || m.bulkConductivity < 0.0;
      if (v == 13 && m.surfaceResistivity >= 0.0 && m.surfaceResistivity < 1e13)
        m.surfaceResistivity = 1e13;
    }

    m.triboValue = 0.0;
    m.hasTriboTable = false;
    if (next < lines.size() && lines[next].find("Tribo") != std::string::npos) {
      std::istringstream in(lines[next]);
      std::string label;
      ++next;
      if (in.str().find(".dat") != std::string::npos) {
        std::string file;
        in >> label >> file;
        // A time table: rows of a time and a value, each a whole finite number.
        std::vector<std::array<double, 2>> table;
        const tarrow::TableRead read = tarrow::ReadTableRows(file, table);
        if (read.opened == tarrow::FileOpen::kMissing) {
          *kGCout << "error opening tribo data file" << '\n';
        } else if (read.opened != tarrow::FileOpen::kRead) {
          Fail(static_cast<int>(next), "the tribo data file " + file + " " + tarrow::FileOpenProblem(read.opened));
          return false;
        } else {
          m.hasTriboTable = true;
          if (read.badLine) {
            Fail(static_cast<int>(next),
                 "the tribo data file " + file + ", line " + std::to_string(read.badLine) + ": " + read.problem);
            return false;
          }
          for (const auto& row : table) m.triboTable.push_back({row[0], row[1]});
          if (m.triboTable.empty()) {
            Fail(static_cast<int>(next), "the tribo data file " + file + " holds no row of two numbers");
            return false;
          }
        }
      } else {
        std::string word;
        in >> label >> word;
        if (!tarrow::ParseNumber(word, m.triboValue)) {
          Fail(static_cast<int>(next), "expected a label and the tribo value of material " + m.name +
                                           " as a finite number or a table file, not \"" + word + "\"");
          return false;
        }
      }
    }
    if (!AlphaSet(m)) {
      Fail(nameLine, "the secondary-yield curve of material " + m.name + " cannot be fitted");
      return false;
    }
  }
  return true;
}
