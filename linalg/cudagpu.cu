#include "linalg/cudagpu.h"

#include <cuda_runtime.h>

#include <stdexcept>
#include <string>

namespace {
constexpr int kBlock = 512;

// Every CUDA call is checked: a failure (no device included) is reported,
// never passed over, so that no result is read from memory never written.
void Check(cudaError_t rc, const char* what) {
  if (rc == cudaSuccess) return;
  cudaGetLastError();  // clear a sticky error before reporting
  throw std::runtime_error(std::string("CUDAGPU: ") + what + " failed: " + cudaGetErrorString(rc));
}

template <class Map>
auto Find(Map& buffers, int id, const char* what) {
  auto it = buffers.find(id);
  if (it == buffers.end() || !it->second)
    throw std::runtime_error(std::string("CUDAGPU: ") + what + ": no device buffer " + std::to_string(id));
  return it->second;
}
}  // namespace

__global__ void vectorAdd(double* a, const double* b, const double* c, const double* d,
                          const int* e, int n) {
  const int i = blockIdx.x * blockDim.x + threadIdx.x;
  if (i >= n) return;
  atomicAdd(&a[e[i]], fma(c[i], d[i], b[i]));
}

void CUDAGPU::DoubleRegister(DoubleBuffer& buffer) {
  const int id = static_cast<int>(doubleBuffers.size());
  double* dev = nullptr;
  const size_t bytes = buffer.second.size() * sizeof(double);
  Check(cudaMalloc(reinterpret_cast<void**>(&dev), bytes), "cudaMalloc");
  doubleBuffers[id] = dev;
  Check(cudaMemcpy(dev, buffer.second.data(), bytes, cudaMemcpyHostToDevice), "cudaMemcpy to device");
  buffer.first = id;
}

void CUDAGPU::IntegerRegister(IntBuffer& buffer) {
  const int id = static_cast<int>(intBuffers.size());
  int* dev = nullptr;
  const size_t bytes = buffer.second.size() * sizeof(int);
  Check(cudaMalloc(reinterpret_cast<void**>(&dev), bytes), "cudaMalloc");
  intBuffers[id] = dev;
  Check(cudaMemcpy(dev, buffer.second.data(), bytes, cudaMemcpyHostToDevice), "cudaMemcpy to device");
  buffer.first = id;
}

void CUDAGPU::DoubleUpdate(DoubleBuffer& buffer) {
  Check(cudaMemcpy(Find(doubleBuffers, buffer.first, "DoubleUpdate"), buffer.second.data(),
                   buffer.second.size() * sizeof(double), cudaMemcpyHostToDevice),
        "cudaMemcpy to device");
}

void CUDAGPU::IntegerUpdate(IntBuffer& buffer) {
  Check(cudaMemcpy(Find(intBuffers, buffer.first, "IntegerUpdate"), buffer.second.data(),
                   buffer.second.size() * sizeof(int), cudaMemcpyHostToDevice),
        "cudaMemcpy to device");
}

void CUDAGPU::DoubleTransfer(DoubleBuffer& buffer) {
  Check(cudaMemcpy(buffer.second.data(), Find(doubleBuffers, buffer.first, "DoubleTransfer"),
                   buffer.second.size() * sizeof(double), cudaMemcpyDeviceToHost),
        "cudaMemcpy to host");
}

void CUDAGPU::IntegerTransfer(IntBuffer& buffer) {
  Check(cudaMemcpy(buffer.second.data(), Find(intBuffers, buffer.first, "IntegerTransfer"),
                   buffer.second.size() * sizeof(int), cudaMemcpyDeviceToHost),
        "cudaMemcpy to host");
}

// A freed buffer keeps its entry, emptied, so that a second clean or a later
// use is reported instead of touching freed memory.
void CUDAGPU::DoubleClean(DoubleBuffer& buffer) {
  double*& dev = doubleBuffers[buffer.first];
  if (dev) Check(cudaFree(dev), "cudaFree");
  dev = nullptr;
}

void CUDAGPU::IntegerClean(IntBuffer& buffer) {
  int*& dev = intBuffers[buffer.first];
  if (dev) Check(cudaFree(dev), "cudaFree");
  dev = nullptr;
}

void CUDAGPU::VectorAddition(DoubleBuffer& a, DoubleBuffer& b, DoubleBuffer& c, DoubleBuffer& d,
                             IntBuffer& e, int n) {
  if (n > 0) {
    const dim3 grid((n + kBlock - 1) / kBlock, 1, 1);
    const dim3 block(kBlock, 1, 1);
    vectorAdd<<<grid, block>>>(Find(doubleBuffers, a.first, "VectorAddition"),
                               Find(doubleBuffers, b.first, "VectorAddition"),
                               Find(doubleBuffers, c.first, "VectorAddition"),
                               Find(doubleBuffers, d.first, "VectorAddition"),
                               Find(intBuffers, e.first, "VectorAddition"), n);
    Check(cudaGetLastError(), "vectorAdd launch");
  }
  Check(cudaDeviceSynchronize(), "cudaDeviceSynchronize");
}

bool CUDAGPU::DeviceAvailable() {
  int count = 0;
  if (cudaGetDeviceCount(&count) != cudaSuccess) {
    cudaGetLastError();  // clear the sticky "no device" status
    return false;
  }
  return count > 0;
}
