// One sub-tetrahedron of a volume element, as the particle-in-cell charge
// scatter and curl read it per particle and step: fixed-size fields only, so
// a record is 192 bytes and the records of all elements one contiguous block.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "linalg/PatternRows.h"

struct TE4SubStruct {
  // Entry k: unit outward normal and area of the face opposite vertex k.
  std::array<std::array<double, 3>, 4> faceNormals{};
  std::array<double, 4> faceAreas{};
  std::array<double, 3> centroid{};  // mean of the four vertices
  double volumeTimes3 = 0.0;
  std::array<std::int32_t, 4> vertexNodes{};         // mesh node numbers
  std::array<std::int32_t, 4> vertexLocalIndices{};  // positions in the parent's node list

  // Barycentric weights of P (three components), vertex k's weight in
  // entry k; the four sum to 1.
  std::vector<double> Values(std::vector<double> P) const;
  // Derivatives of the four weights along axis k (0, 1, 2); independent of P.
  std::vector<double> GradValues(std::vector<double> P, int k) const;

  // Values without allocation, for loops over particles.
  void Weights(const double* P, double* w) const {
    const double d[3] = {P[0] - centroid[0], P[1] - centroid[1], P[2] - centroid[2]};
    // Unrolled: a deposit weighs every particle, and the loop's own
    // instructions were a fifth of these.
#pragma GCC unroll 3
    for (int i = 0; i < 3; ++i) {
      const auto& n = faceNormals[static_cast<std::size_t>(i)];
      const double s = n[0] * d[0] + n[1] * d[1] + n[2] * d[2];
      w[i] = 0.25 - (s * faceAreas[static_cast<std::size_t>(i)]) / volumeTimes3;
    }
    w[3] = ((1.0 - w[0]) - w[1]) - w[2];
  }

  bool operator==(const TE4SubStruct&) const = default;
};

static_assert(sizeof(TE4SubStruct) == 192, "a sub-tetrahedron record is read per particle: keep it 192 bytes");

// Per element of a list, its records (1, 3, 6 or none), the lists back to
// back in one block. The scatter walks particles sorted by element; a heap
// block per element would cost a TLB miss and a memory stall at the first
// record of nearly every element.
class SubTetTable : public PatternRowTable<TE4SubStruct, std::span<const TE4SubStruct>> {
 public:
  // Empties the table for `lists` lists of `records` records in all (at most:
  // more only cost a reallocation). Storage is allocated only when the
  // present block is too small, and then asks for huge pages before it is
  // touched.
  void Start(std::size_t lists, std::size_t records);
  // Appends to the open list; EndList closes it and opens the next.
  void Append(const TE4SubStruct& r) { entries_.push_back(r); }
  void EndList() { close(); }

  // Asks for list i to be brought into the cache. A reader that walks the
  // lists in order calls it a few lists ahead, so that the memory latency
  // overlaps the work on the lists in between; the hardware prefetchers alone
  // leave that loop waiting on memory.
  void Prefetch(std::size_t i) const {
    constexpr std::uintptr_t kLine = 64;
    const std::uintptr_t end = reinterpret_cast<std::uintptr_t>(entries_.data() + begin_[i + 1]);
    for (std::uintptr_t at = reinterpret_cast<std::uintptr_t>(entries_.data() + begin_[i]) & ~(kLine - 1); at < end;
         at += kLine)
      PrefetchLine(reinterpret_cast<const char*>(at));
  }

 private:
  static void PrefetchLine(const char* p) {
#if defined(__x86_64__)
    // The compiler deletes a loop of nothing but __builtin_prefetch as free
    // of effects; a volatile asm stays.
    asm volatile("prefetcht0 %0" : : "m"(*p));
#else
    __builtin_prefetch(p);
#endif
  }
};

// The records of the listed volume elements (node numbers, body last) into
// `table`, list i for elements[i]; elements of nodeCounts' tetrahedron,
// wedge and hexahedron node counts are divided, others get none. Returns
// how many listed elements got no record.
std::size_t FillSubTetTable(const std::vector<std::array<double, 3>>& coords,
                            const std::vector<std::vector<int>>& volumeElements, const std::vector<int>& elements,
                            SubTetTable& table, std::array<int, 3> nodeCounts = {4, 6, 8});
