// Random draws of the particle model. Kernels take a DrawSource, never the
// root object: production draws the root's engine in the prescribed order;
// the keyed source draws from what a particle belongs to, so the same
// particles are made on any rank count.
#pragma once

#include <array>
#include <cstdint>
#include <random>

namespace tarrow {

class DrawSource {
 public:
  virtual ~DrawSource() = default;
  // A uniform number in [0, 1).
  virtual double Uniform() = 0;
  // The draws that follow belong to the item with this key (a keyed source
  // restarts its stream there; the engine ignores it).
  virtual void Begin(std::uint64_t /*key*/) {}
};

// One 64-bit engine output per draw: r x 2^-64, the largest double below 1
// where that rounds to 1.
class EngineDraws final : public DrawSource {
 public:
  explicit EngineDraws(std::mt19937_64& engine) : engine_(engine) {}
  double Uniform() override {
    const double r = static_cast<double>(engine_()) * 0x1p-64;
    return r < 1.0 ? r : 0.9999999999999999;
  }

 private:
  std::mt19937_64& engine_;
};

// Counter-based draws (fem/CounterRandom.h) on (seed, key, draw number).
class KeyedDraws final : public DrawSource {
 public:
  explicit KeyedDraws(std::uint64_t seed) : seed_(seed) {}
  double Uniform() override;
  void Begin(std::uint64_t key) override {
    key_ = key;
    event_ = 0;
  }

 private:
  std::uint64_t seed_, key_ = 0, event_ = 0;
};

// A 64-bit key from the fields that name a created particle.
std::uint64_t CreationKey(std::int64_t globalElement, int environment, std::int64_t step, std::int64_t pair);
// The keys of the two halves of a split particle (half 0 or 1).
std::uint64_t SplitKey(std::uint64_t parent, int half);

// A direction uniform on the unit sphere: cos(theta) = 2 u1 - 1,
// phi = 2 pi u2. The callers draw u3 as well and leave it unused, so that
// the number and order of draws of a run stay what they were.
std::array<double, 3> IsotropicDirection(double u1, double u2, double u3);
// The same from three draws of `draws`.
std::array<double, 3> IsotropicDirection(DrawSource& draws);

}  // namespace tarrow
