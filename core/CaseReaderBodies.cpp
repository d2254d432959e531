// Body, particle-body, fluid-body and fluid-species lines.
#include <cmath>
#include <sstream>

#include "core/CaseKeywords.h"
#include "core/CaseReader.h"
#include "core/CaseTokens.h"
#include "core/CaseWords.h"

namespace tarrow {

// "Body" also stands for the particle and fluid body lines, which the chain
// reaches through it.
void CaseReader::BodyFamily(const std::string& line, const KeywordEntry& entry) {
  if (Has(line, "PIC_Body"))
    PicBody(line, entry);
  else if (Has(line, "Fluid_Body"))
    FluidBody(line, entry);
  else
    Body(line, entry);
}

void CaseReader::Body(const std::string& line, const KeywordEntry&) {
  std::vector<int> row{1, 1};
  CaseTokens t(line);
  t.Skip(3);
  t.Int(row[0]);
  t.Int(row[1]);
  t.List<int>([&](int v) { row.push_back(v); });
  r_.bodySources.push_back(row);
  r_.bodySourceLines.push_back({lineNumber_, lineText_});
  const int n = static_cast<int>(r_.bodySources.size());
  for (std::size_t i = 0; i < row.size(); ++i) {
    if (i == 1) continue;  // the material number
    auto it = r_.currentSourceAxis.find(row[i]);
    if (it != r_.currentSourceAxis.end()) r_.bodyCurrentAxis[n] = it->second;
  }
}

void CaseReader::PicBody(const std::string& line, const KeywordEntry&) {
  std::string option;
  CaseTokens t(line);
  t.Skip(3);
  t.Word(option);
  std::vector<double> numbers;
  bool more = true;
  if (Has(option, "Replace")) {
    r_.picBodyModes.push_back(1);
  } else if (Has(option, "Reflect")) {
    r_.picBodyModes.push_back(0);
  } else {
    r_.picBodyModes.push_back(0);
    Echo("No Replace or Reflect Option Found for PIC_Body " +
             std::to_string(r_.picBodyModes.size()),
         Frame::kLead);
    // The fourth word is then the first number; one that is not a number
    // counts as 0 and ends the line.
    if (!option.empty()) {
      std::istringstream in(option);
      double v = 0.0;
      more = static_cast<bool>(in >> v);
      numbers.push_back(more ? v : 0.0);
    }
  }
  if (more) t.List<double>([&](double v) { numbers.push_back(v); });

  const std::size_t k = numbers.size() / 2;
  std::vector<double> values(numbers.begin() + k, numbers.begin() + 2 * k);
  for (double p : values) Probability("PIC_Body loss", p);
  std::vector<int> species(k), mask(k);
  bool special = false;
  for (std::size_t i = 0; i < k; ++i) {
    // Compared as a double: a code beyond the range of an int has no int value.
    const double code = std::trunc(numbers[i]);
    mask[i] = code == -2;
    special = special || mask[i];
    const int pos = static_cast<int>(i) + 1;
    species[i] = code > 0 ? pos : (code < -1 ? -9999 : -pos);
  }
  r_.picBodyValues.push_back(values);
  r_.picBodySpecialMask.push_back(mask);
  r_.picBodyHasSpecial.push_back(special ? 1 : 0);
  if (special) r_.picBodySpecialAny = true;
  r_.picBodySpecies.push_back(species);
}

void CaseReader::FluidBody(const std::string& line, const KeywordEntry&) {
  int s = -1;
  std::array<int, 6> row{1, 1, 1, 1, 1, -1};
  CaseTokens t(line);
  t.Int(s);
  t.Skip(3);
  for (int& v : row) t.Int(v);
  if (s < 1 || s > r_.fluidComponentCount) {
    FormatError("Incorrect Format: Fluid_Body (durava.call)", true);
    return;
  }
  r_.fluidBodies[s - 1].push_back(row);
}

// variant 0: mass, 1: charge.
void CaseReader::FluidParticle(const std::string& line, const KeywordEntry& entry) {
  int s = -1;
  double v = entry.variant == 0 ? 5.1e-26 : 0.0;
  CaseTokens t(line);
  t.Int(s);
  t.Skip(2);
  const bool valid = s >= 1 && s <= r_.fluidComponentCount;
  auto& list = entry.variant == 0 ? r_.fluidParticleMass : r_.fluidParticleDurava;
  if (valid) v = list[s - 1];
  t.Double(v);
  if (!valid) {
    FormatError(entry.variant == 0 ? "Incorrect Format: Fluid_Particle_Mass (durava.call)"
                                   : "Incorrect Format: Fluid_Particle_Durava (durava.call)",
                true);
    return;
  }
  list[s - 1] = v;
}

// variant = list position (temperature, density, vx, vy, vz).
void CaseReader::InitialValue(const std::string& line, const KeywordEntry& entry) {
  double v = 0.0;
  CaseTokens(line).Skip(3).Double(v);
  r_.initialValueLists[entry.variant].push_back(v);
}

}  // namespace tarrow
