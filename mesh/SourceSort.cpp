// Source sorting: the element sources of each body laid out on the owned
// elements, the shapes of the vectors the plasma and transport models fill,
// and the order of every step and exchange.
#include "mesh/SourceSort.h"

#include <ostream>
#include <stdexcept>
#include <string_view>

#include "core/Globals.h"
#include "core/FieldSettings.h"
#include "mesh/SourceSortSteps.h"

namespace sourcesort {

namespace {

struct KindName {
  std::string_view key;
  Kind kind;
};

constexpr KindName kKindNames[] = {
    {"Analytic", Kind::Analytic},       {"CurrentX", Kind::CurrentX},
    {"CurrentY", Kind::CurrentY},       {"CurrentZ", Kind::CurrentZ},
    {"PIC_Source", Kind::PicSource},    {"Fluid_Source", Kind::FluidSource},
    {"ParticlePIC", Kind::ParticlePic}, {"Coupled", Kind::Coupled},
    {"PIC_Nonlinear", Kind::PicNonlinear}, {"PIC_Barometric", Kind::PicBarometric},
    {"RegFile", Kind::RegFile},         {"CurrFileX", Kind::CurrFileX},
    {"CurrFileY", Kind::CurrFileY},     {"CurrFileZ", Kind::CurrFileZ},
    {"TxtFile", Kind::TxtFile},         {"TxtCXFile", Kind::TxtCXFile},
    {"TxtCYFile", Kind::TxtCYFile},     {"TxtCZFile", Kind::TxtCZFile},
    {"NodeBased", Kind::NodeBased},     {"NodeBFile", Kind::NodeBFile},
    {"Heat", Kind::Heat},               {"XVel", Kind::XVel},
    {"YVel", Kind::YVel},               {"ZVel", Kind::ZVel},
    {"HFile", Kind::HFile},             {"XVFile", Kind::XVFile},
    {"YVFile", Kind::YVFile},           {"ZVFile", Kind::ZVFile},
};

Kind KindOf(const BoundaryKind& record, double& value) {
  value = 0.0;
  if (record.empty()) return Kind::Other;
  const auto& [key, number] = *record.begin();
  value = number;
  for (const KindName& k : kKindNames)
    if (k.key == key) return k.kind;
  return Kind::Other;
}

const std::vector<int> kNone;

// What the sources of one body do to each of its elements, summed in the
// body's list order so that an element gets the same sums it would get
// source by source.
enum Flag : std::uint8_t {
  kPicSource = 1,
  kFluidSource = 2,
  kParticlePic = 4,
  kCoupled = 8,
  kPicNonlinear = 16,
  kPicBarometric = 32,
};

struct BodyEffect {
  double analytic = 0.0;
  double current[3] = {0.0, 0.0, 0.0};
  std::uint8_t flags = 0;
  int regFile = -1;                  // last "RegFile" source of the list
  int currFile[3] = {-1, -1, -1};   // last "CurrFileX/Y/Z" source
};

std::vector<BodyEffect> BodyEffects(const Context& c) {
  std::vector<BodyEffect> effects(c.bodySources.size());
  for (std::size_t b = 0; b < effects.size(); ++b) {
    BodyEffect& f = effects[b];
    for (int k : c.bodySources[b]) {
      const double v = c.value[static_cast<std::size_t>(k)];
      switch (c.kind[static_cast<std::size_t>(k)]) {
        case Kind::Analytic: f.analytic += v; break;
        case Kind::CurrentX: f.current[0] += v; break;
        case Kind::CurrentY: f.current[1] += v; break;
        case Kind::CurrentZ: f.current[2] += v; break;
        case Kind::PicSource: f.flags |= kPicSource; break;
        case Kind::FluidSource: f.flags |= kFluidSource; break;
        case Kind::ParticlePic: f.flags |= kParticlePic; break;
        case Kind::Coupled: f.flags |= kCoupled; break;
        case Kind::PicNonlinear: f.flags |= kPicNonlinear; break;
        case Kind::PicBarometric: f.flags |= kPicBarometric; break;
        case Kind::RegFile: f.regFile = k; break;
        case Kind::CurrFileX: f.currFile[0] = k; break;
        case Kind::CurrFileY: f.currFile[1] = k; break;
        case Kind::CurrFileZ: f.currFile[2] = k; break;
        default: break;
      }
    }
  }
  return effects;
}

template <class T>
void Shape(parvector<T>& v, const init_parvector* layout) {
  if (layout) v.resize(*layout);
}

// Elements: the owned entries of each shaped vector from the body effects.
void SortElementSources(Context& c, const std::vector<BodyEffect>& effects) {
  const auto& owned = *c.ownedElements;
  if (owned.empty()) return;
  SourceRecord& o = c.out;
  const std::size_t n = owned.size();
  std::vector<double>* analytic = c.Own(o.elementAnalyticSource, n);
  std::vector<double>* current[3] = {nullptr, nullptr, nullptr};
  if (c.on.fullWave)
    for (int d = 0; d < 3; ++d) current[d] = c.Own(o.elementCurrentSource[static_cast<std::size_t>(d)], n);
  struct FlagTarget {
    bool on;
    std::uint8_t bit;
    parvector<double>* v;
  };
  const FlagTarget flagTargets[] = {
      {c.on.picSource, kPicSource, &o.elementPicSourceFlag},
      {c.on.fluidSource, kFluidSource, &o.elementFluidSourceFlag},
      {c.on.particlePic, kParticlePic, &o.elementParticlePicFlag},
      {c.on.transportCoupling, kCoupled, &o.elementCoupledFlag},
      {c.on.picNonlinear, kPicNonlinear, &o.elementPicNonlinearFlag},
      {c.on.picBarometric, kPicBarometric, &o.elementPicBarometricFlag},
  };
  std::vector<double>* flags[6] = {};
  for (int f = 0; f < 6; ++f)
    if (flagTargets[f].on) flags[f] = c.Own(*flagTargets[f].v, n);
  for (std::size_t i = 0; i < n; ++i) {
    const int b = c.BodyOf(owned[i]);
    if (b < 0) continue;
    const BodyEffect& f = effects[static_cast<std::size_t>(b)];
    (*analytic)[i] = f.analytic;
    for (int d = 0; d < 3; ++d)
      if (current[d]) (*current[d])[i] = f.current[d];
    for (int k = 0; k < 6; ++k)
      if (flags[k] && (f.flags & flagTargets[k].bit)) (*flags[k])[i] = 1.0;
  }
}

void SortFileSources(Context& c, const std::vector<BodyEffect>& effects) {
  SourceRecord& o = c.out;
  const auto& owned = *c.ownedElements;
  const std::size_t n = owned.size();
  if (o.regFileSourcesOn) {
    Shape(o.elementRegFileIndex, c.elementLayout);
    Shape(o.elementRegFileFlag, c.elementLayout);
    if (n) {
      auto* index = c.Own(o.elementRegFileIndex, n);
      auto* flag = c.Own(o.elementRegFileFlag, n);
      for (std::size_t i = 0; i < n; ++i) {
        const int b = c.BodyOf(owned[i]);
        if (b < 0 || effects[static_cast<std::size_t>(b)].regFile < 0) continue;
        (*index)[i] = effects[static_cast<std::size_t>(b)].regFile;
        (*flag)[i] = 1.0;
      }
    }
    // Ghost entries are read at every element around an owned node.
    c.Exchange(o.elementRegFileIndex);
    c.Exchange(o.elementRegFileFlag);
  }
  if (o.currFileSourcesOn && c.on.fullWave) {
    o.elementCurrFileIndex.assign(3, {});
    o.elementCurrFileFlag.assign(3, {});
    for (int d = 0; d < 3; ++d) {
      Shape(o.elementCurrFileIndex[static_cast<std::size_t>(d)], c.elementLayout);
      Shape(o.elementCurrFileFlag[static_cast<std::size_t>(d)], c.elementLayout);
    }
    for (int d = 0; d < 3 && n; ++d) {
      auto* index = c.Own(o.elementCurrFileIndex[static_cast<std::size_t>(d)], n);
      auto* flag = c.Own(o.elementCurrFileFlag[static_cast<std::size_t>(d)], n);
      for (std::size_t i = 0; i < n; ++i) {
        const int b = c.BodyOf(owned[i]);
        if (b < 0 || effects[static_cast<std::size_t>(b)].currFile[d] < 0) continue;
        (*index)[i] = effects[static_cast<std::size_t>(b)].currFile[d];
        (*flag)[i] = 1.0;
      }
    }
    for (int d = 0; d < 3; ++d) {
      c.Exchange(o.elementCurrFileIndex[static_cast<std::size_t>(d)]);
      c.Exchange(o.elementCurrFileFlag[static_cast<std::size_t>(d)]);
    }
  }
}

}  // namespace

Context::Context(CaseInputRecord& in_, const SourceSwitches& on_, FemMatrix& part_, const MeshRecord& mesh_,
                 SourceRecord& out_, const SourceSortTargets& targets_)
    : in(in_), on(on_), part(part_), mesh(mesh_), out(out_), targets(targets_) {
  const std::size_t sources = in.sourceKinds.size();
  kind.resize(sources);
  value.resize(sources);
  for (std::size_t k = 0; k < sources; ++k) kind[k] = KindOf(in.sourceKinds[k], value[k]);
  bodySources.resize(in.bodySources.size());
  for (std::size_t b = 0; b < bodySources.size(); ++b) {
    const auto& row = in.bodySources[b];
    for (std::size_t p = 0; p < row.size(); ++p)
      if (p != 1 && row[p] >= 1 && static_cast<std::size_t>(row[p]) <= sources) bodySources[b].push_back(row[p] - 1);
  }
  me = static_cast<std::size_t>(kMyRank);
  const auto groupSize = static_cast<std::size_t>(part.rankCount > 0 ? part.rankCount : 0);
  inGroup = kMyRank >= 0 && me < groupSize && me < part.rankNodes.size() && me < part.rankElements.size();
  ownedElements = inGroup ? &part.rankElements[me] : &kNone;
  ownedNodes = inGroup ? &part.rankNodes[me] : &kNone;
  const auto L = [&](std::int32_t index) -> const init_parvector* {
    return index >= 0 && static_cast<std::size_t>(index) < part.layouts.size()
               ? &part.layouts[static_cast<std::size_t>(index)]
               : nullptr;
  };
  // A rank outside the group may hold no layouts: its vectors get no slots.
  static const init_parvector kNoLayout{};
  elementLayout = L(part.auxLayout);
  nodeLayout = L(part.nodeLayout);
  if (inGroup && (!elementLayout || !nodeLayout))
    throw std::logic_error("SourceSort: the partition has no node or element layout");
  if (!elementLayout) elementLayout = &kNoLayout;
  if (!nodeLayout) nodeLayout = &kNoLayout;
}

template <class T>
std::vector<T>* Context::Own(parvector<T>& v, std::size_t owned) const {
  if (!inGroup) return nullptr;
  if (v.slots.size() <= me || v.slots[me].size() < owned)
    throw std::logic_error("SourceSort: a vector of layout " + std::to_string(v.layoutIndex) + " holds fewer than the " +
                           std::to_string(owned) + " entries this rank owns");
  return &v.slots[me];
}
template std::vector<double>* Context::Own(parvector<double>&, std::size_t) const;
template std::vector<int>* Context::Own(parvector<int>&, std::size_t) const;

int Context::BodyOf(int e) const {
  const auto& row = mesh.volumeElements[static_cast<std::size_t>(e)];
  if (row.empty()) return -1;
  const int b = row.back();
  return b >= 0 && static_cast<std::size_t>(b) < bodySources.size() ? b : -1;
}

void Context::CaseError(const std::string& text, bool everyRank) const {
  in.callFileError = true;
  if (!everyRank && kMyRank != kMPIControl) return;
  const std::string stars(37, '*');
  const std::string block = "\n" + stars + "\n" + text + "\n" + stars + "\n\n";
  *kConsole << block << std::flush;
  if (kGCout != kConsole) *kGCout << block << std::flush;
}

}  // namespace sourcesort

void SortSources(CaseInputRecord& in, const SourceSwitches& on, FemMatrix& partition, const MeshRecord& mesh,
                 SourceRecord& out, const SourceSortTargets& targets) {
  using namespace sourcesort;
  Context c(in, on, partition, mesh, out, targets);
  const init_parvector* E = c.elementLayout;
  const init_parvector* N = c.nodeLayout;
  const std::size_t ownedElements = c.ownedElements->size();

  if (on.transportCoupling) {
    if (targets.depositDensity) targets.depositDensity->resize(mesh.volumeElements.size(), 0.0);
    Shape(out.elementCoupledFlag, E);
  }
  if (on.particlePic) {
    Shape(out.particleBoundaryDurava, E);
    Shape(out.particleBoundaryDuravaOld, E);
    Shape(out.elementParticlePicFlag, E);
  }
  if (on.fluidSource || on.picSource || on.ecsim || on.cclf) {
    if (targets.picDebyeTerms) targets.picDebyeTerms->resize(ownedElements, 1e-6);
    if (targets.fluidDebyeTerms) targets.fluidDebyeTerms->resize(ownedElements, 1e-6);
    if (targets.wakeReductionFactor) Shape(*targets.wakeReductionFactor, E);
    if (on.picSource) Shape(out.elementPicSourceFlag, E);
    if (on.fluidSource) Shape(out.elementFluidSourceFlag, E);
  }
  if (on.ecsimSmoothing) {
    if (targets.picDebyeTerms) targets.picDebyeTerms->resize(ownedElements, 1e-6);
    out.nodeSmoothingLength.resize(*N, 1000000.0);
  }
  if (on.picBarometric) Shape(out.elementPicBarometricFlag, E);
  if (on.picNonlinear) Shape(out.elementPicNonlinearFlag, E);

  // Elements around each owned node.
  Shape(partition.nodeFactors, N);
  if (auto* own = c.Own(partition.nodeFactors, c.ownedNodes->size())) {
    if (mesh.nodeElements.size() < c.ownedNodes->size())
      throw std::logic_error("SourceSort: fewer element rows than owned nodes");
    for (std::size_t j = 0; j < c.ownedNodes->size(); ++j)
      (*own)[j] = static_cast<double>(mesh.nodeElements[j].size());
  }
  c.Exchange(partition.nodeFactors);

  Shape(out.elementAnalyticSource, E);
  if (on.fullWave) {
    out.elementCurrentSource.assign(3, {});
    for (auto& v : out.elementCurrentSource) Shape(v, E);
  }
  if (on.chargeTracking) FillNodeBodies(c);
  OpenTextStreams(c);

  const std::vector<BodyEffect> effects = BodyEffects(c);
  SortElementSources(c, effects);
  if (!in.averagedCoupledSources.empty()) FillTransportMaps(c);

  if (on.particlePic) c.Exchange(out.elementParticlePicFlag);
  if (on.picSource) c.Exchange(out.elementPicSourceFlag);
  if (on.fluidSource) c.Exchange(out.elementFluidSourceFlag);
  if (on.transportCoupling) c.Exchange(out.elementCoupledFlag);
  if (on.picBarometric) c.Exchange(out.elementPicBarometricFlag);
  if (on.picNonlinear) c.Exchange(out.elementPicNonlinearFlag);
  c.Exchange(out.elementAnalyticSource);
  if (on.fullWave)
    for (auto& v : out.elementCurrentSource) c.Exchange(v);

  for (const BodyEffect& f : effects) {
    if (f.regFile >= 0) out.regFileSourcesOn = true;
    if (f.currFile[0] >= 0 || f.currFile[1] >= 0 || f.currFile[2] >= 0) out.currFileSourcesOn = true;
  }

  FillNodeSourceWeights(c);
  if (on.circuitSources) FillCircuitWeights(c);
  SortFileSources(c, effects);
  if (on.fluid) SortFluidSources(c);
}
