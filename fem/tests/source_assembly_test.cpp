// The right-hand side of the potential equation on a two-body cube over 1-4
// ranks: the charge each source kind injects in one step, summed over every
// row of every rank, against the analytic total; the history term against the
// stiffness of the mesh; the ".txt" source reader.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <sstream>

#include "fem/SourceAssembly.h"
#include "fem/tests/ElementLayout.h"

namespace {

using namespace fieldtest;

// Body 0 below z = 0.5, body 1 above: each of volume 1/2.
struct SourceCase : ::testing::Test {
  Case c;
  void SetUp() override {
    c.Build(4, [](double, double, double z) { return z < 0.5 ? 0 : 1; }, 3);
    CompleteElementLayout(c);
    c.m.elementVolumes.clear();
    for (const auto& row : c.m.volumeElements) c.m.elementVolumes.push_back(c.m.VolTet(row[0], row[1], row[2], row[3]));
  }
  std::vector<double> Rhs() const { return std::vector<double>(c.Owned().size(), 0.0); }
  double Total(const std::vector<double>& rhs) const {
    double s = 0;
    for (double v : rhs) s += v;
    return c.f.MergeDoubleToZero(s);
  }
  // An element vector of `v` in body `body`, 0 elsewhere.
  parvector<double> InBody(int body, double v) const {
    std::vector<double> per(2, 0.0);
    per[static_cast<std::size_t>(body)] = v;
    return c.PerBody(per);
  }
  // A node vector from a function of the global node, ghosts included.
  template <class T>
  parvector<T> Nodal(const std::function<T(int)>& f) const {
    parvector<T> v(c.Nodes());
    const init_parvector& L = c.Nodes();
    for (std::size_t r = 0; r < L.slotMaps.size(); ++r)
      for (const auto& [g, p] : L.slotMaps[r]) v.slots[r][p] = f(static_cast<int>(g));
    return v;
  }
  int ElementsAround(int node) const {
    int n = 0;
    for (const auto& row : c.m.volumeElements)
      n += std::find(row.begin(), row.end() - 1, node) != row.end() - 1;
    return n;
  }
};

// One row per source kind: its inputs, the charge it must inject in a step
// (h dt times the source's integral) and whether it counts in the charge
// total returned.
TEST_F(SourceCase, EachSourceKindInjectsItsChargeOverTheStep) {
  const double dt = 2e-3, h = 5.0, q = 3e-6;
  // Element fields, tables and node weights, alive for the whole table.
  const parvector<double> analytic = InBody(1, q);
  const parvector<double> coupled = InBody(0, 1.0);
  std::vector<double> deposited(c.m.volumeElements.size(), 0.0);
  for (std::size_t e = 0; e < deposited.size(); ++e) deposited[e] = q * static_cast<double>(e % 3);
  double depositedCharge = 0;
  for (std::size_t e = 0; e < deposited.size(); ++e)
    if (c.m.volumeElements[e].back() == 0) depositedCharge += deposited[e] * c.m.elementVolumes[e];
  // Wall charge in the elements of body 0, present charge: no dt.
  const parvector<double> wallCharge = InBody(0, 2.0 * q);
  double wallTotal = 0;
  for (std::size_t e = 0; e < deposited.size(); ++e)
    if (c.m.volumeElements[e].back() == 0) wallTotal += 2.0 * q * c.m.elementVolumes[e];
  parvector<int> fileIndex(c.Elements());
  for (std::size_t r = 0; r < fileIndex.slots.size(); ++r)
    for (const auto& [g, p] : c.Elements().slotMaps[r]) fileIndex.slots[r][p] = 2;
  const parvector<double> fileFlag = InBody(0, 1.0);
  const std::vector<double> fileValues = {0.0, 0.0, 7e-6};
  // A node source over the nodes of the plane x = 0: weight 1 / (nodes x elements).
  std::set<int> plane;
  for (std::size_t g = 0; g < c.m.meshNodeCoords.size(); ++g)
    if (c.m.meshNodeCoords[g][0] < 1e-9) plane.insert(static_cast<int>(g));
  const auto weight = [&](int g) {
    return plane.count(g) ? 1.0 / (static_cast<double>(plane.size()) * ElementsAround(g)) : 0.0;
  };
  const parvector<double> nodeWeight = Nodal<double>(weight);
  const parvector<int> nodeIndex = Nodal<int>([&](int g) { return plane.count(g) ? 1 : 0; });
  const std::vector<double> nodeValues = {0.0, 4e-7};
  const parvector<int> boundary = Nodal<int>([&](int g) { return plane.count(g) ? 3 : 0; });
  const std::vector<double> circuitValues = {0.0, 0.0, 0.0, -9e-7};
  const std::vector<double> text = [&] {
    std::vector<double> x(c.Owned().size());
    for (std::size_t p = 0; p < x.size(); ++p) x[p] = q * (1.0 + c.X(c.Owned()[p])[0]);
    return x;
  }();

  // "PIC_Source": node charges whose change is 2 q per unit control volume,
  // masked to body 0 and reduced by R = 0.5.
  const parvector<double> reduction = c.PerBody({0.5, 0.5});
  std::vector<double> controlVolume(c.m.meshNodeCoords.size(), 0.0);
  for (std::size_t e = 0; e < c.m.volumeElements.size(); ++e)
    for (std::size_t k = 0; k + 1 < c.m.volumeElements[e].size(); ++k)
      controlVolume[static_cast<std::size_t>(c.m.volumeElements[e][k])] += c.m.elementVolumes[e] / 4.0;
  const auto V = [&](int g) { return controlVolume[static_cast<std::size_t>(g)]; };
  const parvector<double> nodeCharge = Nodal<double>([&](int g) { return 3.0 * q * V(g); });
  const parvector<double> nodeChargeOld = Nodal<double>([&](int g) { return q * V(g); });
  const parvector<double> nodeFactors = Nodal<double>([&](int g) { return ElementsAround(g); });
  const parvector<double> nodeVolumes = Nodal<double>([&](int g) { return 4.0 * V(g) / ElementsAround(g); });
  const tarrow::SourceInputs::PicSource picSource{&coupled, &reduction, &nodeCharge, &nodeChargeOld, &nodeVolumes,
                                                  &nodeFactors};
  // The fluid charge q (1 + x), of which the last assembly took half: the
  // other half enters in body 0, reduced by 1/2, as charge present.
  const parvector<double> fluidCharge = Nodal<double>([&](int g) { return q * (1.0 + c.X(g)[0]); });
  std::vector<double> fluidTaken(c.Owned().size());
  for (std::size_t p = 0; p < fluidTaken.size(); ++p) fluidTaken[p] = 0.5 * q * (1.0 + c.X(c.Owned()[p])[0]);
  const parvector<double> halfReduced = InBody(0, 0.5);

  struct Row {
    const char* kind;
    std::function<void(tarrow::SourceInputs&)> set;
    double charge;  // injected over the step, C
    bool counted;
  };
  const std::vector<Row> rows = {
      {"analytic", [&](tarrow::SourceInputs& in) { in.analyticSource = &analytic; }, h * dt * q * 0.5, true},
      {"transport", [&](tarrow::SourceInputs& in) { in.coupledFlag = &coupled, in.depositedDensity = &deposited; },
       h * dt * depositedCharge, false},
      {"particle wall charge",
       [&](tarrow::SourceInputs& in) { in.particlePicFlag = &coupled, in.particlePicDensity = &wallCharge; },
       h * wallTotal, false},
      {"table file",
       [&](tarrow::SourceInputs& in) {
         in.fileSourceIndex = &fileIndex, in.fileSourceFlag = &fileFlag, in.fileSourceValues = &fileValues;
       },
       h * dt * 7e-6 * 0.5, true},
      {"node file",
       [&](tarrow::SourceInputs& in) {
         in.nodeSourceWeight = &nodeWeight, in.nodeSourceIndex = &nodeIndex, in.nodeSourceValues = &nodeValues;
       },
       h * dt * 4e-7, false},
      {"circuit",
       [&](tarrow::SourceInputs& in) {
         in.circuitWeight = &nodeWeight, in.circuitBoundary = &boundary, in.circuitValues = &circuitValues;
       },
       h * dt * -9e-7, false},
      {"particle source", [&](tarrow::SourceInputs& in) { in.picSource = &picSource; }, h * 0.5 * 2.0 * q * 0.5,
       false},
      {"particle source, no conductive scaling", [&](tarrow::SourceInputs& in) { in.h = 1.0, in.picSource = &picSource; },
       0.5 * 2.0 * q * 0.5, false},
      // q (1 + x) over the unit cube: 1.5 q.
      {"text", [&](tarrow::SourceInputs& in) { in.textValues = &text; }, h * dt * 1.5 * q, false},
      // 1/2 x 1/2 q x the integral of (1 + x) over the lower half, 3/4.
      {"fluid charge change",
       [&](tarrow::SourceInputs& in) {
         in.fluidCharge = &fluidCharge, in.fluidChargeTaken = &fluidTaken, in.fluidFlag = &coupled;
         in.fluidReduction = &halfReduced;
       },
       0.25 * q * 0.75, false},
  };
  // The rows carry the row scale; the charge total does not.
  const std::vector<double> scale(c.m.meshNodeCoords.size(), 2.0);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.kind);
    tarrow::SourceInputs in;
    in.dt = dt;
    in.h = h;
    in.rowScale = &scale;
    row.set(in);
    std::vector<double> rhs = Rhs();
    double charge = tarrow::AddSources(c.Mesh(), in, rhs);
    c.f.MergeDoubleToZero(charge);
    EXPECT_NEAR(Total(rhs), 2 * row.charge, 1e-12 * std::abs(row.charge));
    EXPECT_NEAR(charge, row.counted ? row.charge : 0.0, 1e-12 * std::abs(row.charge));
  }
}

// "PIC_Source" row by row, from what the charge-conserving deposit leaves
// (node charges, C): row i gets scale h (Q_i - Q_old_i) / V_i times the sum,
// over the masked elements around i, of R_e V_e / 4 (the integral of the
// node's linear basis function), with R and the charges varying from element
// to element and node to node; with conductive scaling h is the sub-step
// ratio, without it 1.
TEST_F(SourceCase, ParticleSourceRowsAreTheMaskedReducedChargeChangeOverTheControlVolume) {
  const double q = 2e-9;
  const std::size_t E = c.m.volumeElements.size();
  const auto perElement = [&](const std::function<double(std::size_t)>& f) {
    parvector<double> v(c.Elements());
    for (std::size_t r = 0; r < v.slots.size(); ++r)
      for (const auto& [g, p] : c.Elements().slotMaps[r]) v.slots[r][p] = f(g);
    return v;
  };
  const auto Rof = [](std::size_t e) { return 0.2 + 0.15 * static_cast<double>(e % 5); };
  const auto masked = [&](std::size_t e) { return c.m.volumeElements[e].back() == 0 ? 1.0 : 0.0; };
  const parvector<double> reduction = perElement(Rof), mask = perElement(masked);
  std::vector<double> V(c.m.meshNodeCoords.size(), 0.0), sum(V.size(), 0.0);
  for (std::size_t e = 0; e < E; ++e)
    for (std::size_t k = 0; k + 1 < c.m.volumeElements[e].size(); ++k) {
      const auto g = static_cast<std::size_t>(c.m.volumeElements[e][k]);
      V[g] += c.m.elementVolumes[e] / 4.0;
      sum[g] += masked(e) * Rof(e) * c.m.elementVolumes[e] / 4.0;
    }
  const auto Q = [&](int g) { return q * (1.0 + 0.1 * (g % 7)); };
  const auto Q0 = [&](int g) { return q * (0.5 - 0.05 * (g % 3)); };
  const parvector<double> charge = Nodal<double>(Q), chargeOld = Nodal<double>(Q0);
  const parvector<double> count = Nodal<double>([&](int g) { return ElementsAround(g); });
  const parvector<double> meanVolume =
      Nodal<double>([&](int g) { return 4.0 * V[static_cast<std::size_t>(g)] / ElementsAround(g); });
  const tarrow::SourceInputs::PicSource source{&mask, &reduction, &charge, &chargeOld, &meanVolume, &count};
  std::vector<double> scale(c.m.meshNodeCoords.size());
  for (std::size_t g = 0; g < scale.size(); ++g) scale[g] = 1.0 + 0.01 * static_cast<double>(g % 4);
  for (const double h : {4.0, 1.0}) {
    SCOPED_TRACE(h == 1.0 ? "no conductive scaling" : "conductive scaling, 4 sub-steps");
    tarrow::SourceInputs in;
    in.dt = 1e-3;  // a change of charge present: no dt
    in.h = h;
    in.rowScale = &scale;
    in.picSource = &source;
    std::vector<double> rhs = Rhs();
    EXPECT_EQ(tarrow::AddSources(c.Mesh(), in, rhs), 0.0) << "not counted in the assembled source";
    double largest = 0.0;
    for (std::size_t p = 0; p < rhs.size(); ++p) {
      const int g = c.Owned()[p];
      const auto G = static_cast<std::size_t>(g);
      const double want = scale[G] * h * (Q(g) - Q0(g)) / V[G] * sum[G];
      largest = std::max(largest, std::abs(want));
      EXPECT_NEAR(rhs[p], want, 1e-12 * std::abs(want) + 1e-30) << "node " << g;
    }
    EXPECT_GT(c.f.MergeDoubleToZero(largest), 0.0);
  }
}

// eps K phi_old: the rows of a linear potential vanish inside the mesh, and
// the rows of any potential sum to zero (K annihilates constants).
TEST_F(SourceCase, HistoryTermIsThePermittivityStiffnessTimesTheOldPotential) {
  const parvector<double> eps = c.PerBody({2 * kEps0, 5 * kEps0});
  const auto apply = [&](const std::function<double(int)>& phi) {
    const parvector<double> old = Nodal<double>(phi);
    tarrow::SourceInputs in;
    in.dt = 1.0;
    in.h = 7.0;  // neither scales the history
    in.potentialOld = &old;
    in.permittivity = &eps;
    std::vector<double> rhs = Rhs();
    EXPECT_EQ(tarrow::AddSources(c.Mesh(), in, rhs), 0.0);
    return rhs;
  };
  const std::vector<double> linear = apply([&](int g) { return 3.0 * c.X(g)[0] - c.X(g)[1]; });
  for (std::size_t p = 0; p < linear.size(); ++p) {
    const auto& x = c.X(c.Owned()[p]);
    const bool inside = std::min({x[0], x[1], x[2]}) > 1e-9 && std::max({x[0], x[1], x[2]}) < 1 - 1e-9;
    if (inside) {
      EXPECT_NEAR(linear[p], 0.0, 1e-24) << "node " << c.Owned()[p];
    }
  }
  const std::vector<double> wavy = apply([&](int g) { return std::sin(7.0 * g) + c.X(g)[2]; });
  EXPECT_NEAR(Total(wavy), 0.0, 1e-22);
  double size = 0;
  for (double v : wavy) size += std::abs(v);
  EXPECT_GT(c.f.MergeDoubleToZero(size), 1e-12);
}

TEST(TextSources, BlocksAreReadInNodeOrderAndAnExhaustedStreamAddsZero) {
  std::istringstream a("1 2\n3\n4 5 6\n"), b("10 20 30\n");
  std::vector<tarrow::TextSource> sources(2);
  sources[0] = {&a, "a.txt"};
  sources[1] = {&b, "b.txt"};
  const std::vector<std::int32_t> position = {1, -1, 0};  // nodes 0 and 2 owned, node 1 elsewhere
  std::vector<double> values(2);
  std::ostringstream log;
  std::ostream* saved = kGCout;
  kGCout = &log;
  tarrow::ReadTextBlock(sources, position, values);
  EXPECT_EQ(values, (std::vector<double>{3 + 30, 1 + 10}));
  tarrow::ReadTextBlock(sources, position, values);  // b is empty now
  EXPECT_EQ(values, (std::vector<double>{6, 4}));
  tarrow::ReadTextBlock(sources, position, values);
  tarrow::ReadTextBlock(sources, position, values);
  kGCout = saved;
  EXPECT_EQ(values, (std::vector<double>{0, 0}));
  const std::string text = log.str();
  EXPECT_NE(text.find("b.txt"), std::string::npos) << text;
  EXPECT_NE(text.find("a.txt"), std::string::npos) << text;
  EXPECT_EQ(text.find("b.txt"), text.rfind("b.txt")) << "named once:\n" << text;
  EXPECT_EQ(text.find("a.txt"), text.rfind("a.txt")) << "named once:\n" << text;
}

TEST(TextSources, AValueThatIsNoNumberNamesFileAndLine) {
  for (const char* bad : {"1 2 3\n4 x5 6\n", "1 2 3\n4 5e 6\n", "1 2 3\n\n4 5 nan6\n"}) {
    std::istringstream s(bad);
    std::vector<tarrow::TextSource> sources(1);
    sources[0] = {&s, "charge.txt"};
    std::vector<double> values(3);
    const std::vector<std::int32_t> position = {0, 1, 2};
    tarrow::ReadTextBlock(sources, position, values);
    try {
      tarrow::ReadTextBlock(sources, position, values);
      ADD_FAILURE() << "accepted " << bad;
    } catch (const std::runtime_error& e) {
      const std::string want = std::string("charge.txt, line ") + (bad[6] == '\n' ? "3" : "2");
      EXPECT_NE(std::string(e.what()).find(want), std::string::npos) << e.what();
    }
  }
}

}  // namespace
