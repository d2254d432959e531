#include "plasma/SheathRates.h"

#include <algorithm>
#include <memory>
#include <numeric>

#include "plasma/RateCoefficients.h"
#include "plasma/Rates.h"

namespace tarrow {

RunStatus FillSheathRates(const Rates& rates, std::uint32_t particleSpecies, std::uint32_t electronSpecies,
                          const std::string& where, SheathRates& out) {
  const std::uint32_t P = particleSpecies;
  out = SheathRates{};
  out.particleSpecies = P;
  out.allSpecies = P + static_cast<std::uint32_t>(rates.backgroundDensity.size());
  out.backgroundDensity = rates.backgroundDensity;
  out.electronSpecies = electronSpecies;
  out.processes.assign(P, {});
  // Sheath process j of species s is the tables' process source[s][j].
  auto source = std::make_shared<std::vector<std::vector<int>>>(P);
  const auto column = [](const auto& table, std::size_t s) {
    return s < table.size() ? table[s].size() : std::size_t{0};
  };
  for (std::uint32_t s = 0; s < P; ++s) {
    const std::size_t K = std::min({column(rates.picInelasticEnergy, s), column(rates.picPartner, s),
                                    column(rates.picFinalStates, s), column(rates.picElastic, s)});
    std::vector<int> order;
    for (std::size_t k = 0; k < K; ++k)
      if (rates.picInelasticEnergy[s][k] >= 0.0) order.push_back(static_cast<int>(k));
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
      return rates.picInelasticEnergy[s][static_cast<std::size_t>(a)] <
             rates.picInelasticEnergy[s][static_cast<std::size_t>(b)];
    });
    for (int k : order) {
      const auto kk = static_cast<std::size_t>(k);
      const int code = rates.picPartner[s][kk];
      SheathRateProcess p;
      p.threshold = rates.picInelasticEnergy[s][kk];
      if (code >= rates.fluidBase) {
        RunStatus st;
        st.Fail("Error in " + where + " (PIC Sheath Model): scattering rate " + std::to_string(k + 1) +
                " of particle species " + std::to_string(s + 1) +
                " has a fluid partner; the sheath models hold no fluid density");
        return st;
      }
      if (code >= rates.backgroundBase) p.target = static_cast<int>(P) + (code - rates.backgroundBase);
      else if (code >= 0 && static_cast<std::uint32_t>(code) < P) p.target = code;
      const FinalStates& fs = rates.picFinalStates[s][kk];
      // The products are what the event makes (the reactant goes on), so an
      // electron count is the electron change; a negative count takes away.
      int electrons = 0, slot = 2;
      for (std::size_t i = 0; i < fs.size(); i += 2) {  // the particle pairs
        const auto [species, count] = fs[i];
        if (species <= 0 || count == 0) continue;
        if (static_cast<std::uint32_t>(species - 1) == electronSpecies) {
          electrons += count;
        } else if (slot < 6) {
          p.record[static_cast<std::size_t>(slot)] = species;
          p.record[static_cast<std::size_t>(slot) + 1] = count;
          slot += 2;
        }
      }
      p.record[0] = rates.picElastic[s][kk] ? 0 : 1;
      p.record[1] = p.record[0] > 0 ? electrons : 0;
      out.processes[s].push_back(p);
      (*source)[s].push_back(k);
    }
  }
  const Rates* r = &rates;
  out.crossSection = [r, source](std::uint32_t s, std::uint32_t j, double E) {
    return ScatterInterp(*r, static_cast<int>(s), (*source)[s][j], E);
  };
  return {};
}

}  // namespace tarrow
