#include "linalg/cudagpu.h"

#include <cuda_runtime.h>

namespace {
constexpr int kBlock = 512;
}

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
  cudaMalloc(reinterpret_cast<void**>(&dev), bytes);
  cudaMemcpy(dev, buffer.second.data(), bytes, cudaMemcpyHostToDevice);
  doubleBuffers[id] = dev;
  buffer.first = id;
}

void CUDAGPU::IntegerRegister(IntBuffer& buffer) {
  const int id = static_cast<int>(intBuffers.size());
  int* dev = nullptr;
  const size_t bytes = buffer.second.size() * sizeof(int);
  cudaMalloc(reinterpret_cast<void**>(&dev), bytes);
  cudaMemcpy(dev, buffer.second.data(), bytes, cudaMemcpyHostToDevice);
  intBuffers[id] = dev;
  buffer.first = id;
}

void CUDAGPU::DoubleUpdate(DoubleBuffer& buffer) {
  cudaMemcpy(doubleBuffers[buffer.first], buffer.second.data(),
             buffer.second.size() * sizeof(double), cudaMemcpyHostToDevice);
}

void CUDAGPU::IntegerUpdate(IntBuffer& buffer) {
  cudaMemcpy(intBuffers[buffer.first], buffer.second.data(), buffer.second.size() * sizeof(int),
             cudaMemcpyHostToDevice);
}

void CUDAGPU::DoubleTransfer(DoubleBuffer& buffer) {
  cudaMemcpy(buffer.second.data(), doubleBuffers[buffer.first],
             buffer.second.size() * sizeof(double), cudaMemcpyDeviceToHost);
}

void CUDAGPU::IntegerTransfer(IntBuffer& buffer) {
  cudaMemcpy(buffer.second.data(), intBuffers[buffer.first], buffer.second.size() * sizeof(int),
             cudaMemcpyDeviceToHost);
}

void CUDAGPU::DoubleClean(DoubleBuffer& buffer) { cudaFree(doubleBuffers[buffer.first]); }

void CUDAGPU::IntegerClean(IntBuffer& buffer) { cudaFree(intBuffers[buffer.first]); }

void CUDAGPU::VectorAddition(DoubleBuffer& a, DoubleBuffer& b, DoubleBuffer& c, DoubleBuffer& d,
                             IntBuffer& e, int n) {
  if (n > 0) {
    const dim3 grid((n + kBlock - 1) / kBlock, 1, 1);
    const dim3 block(kBlock, 1, 1);
    vectorAdd<<<grid, block>>>(doubleBuffers[a.first], doubleBuffers[b.first],
                               doubleBuffers[c.first], doubleBuffers[d.first],
                               intBuffers[e.first], n);
  }
  cudaDeviceSynchronize();
}

bool CUDAGPU::DeviceAvailable() {
  int count = 0;
  if (cudaGetDeviceCount(&count) != cudaSuccess) {
    cudaGetLastError();  // clear the sticky "no device" status
    return false;
  }
  return count > 0;
}
