#pragma once
// Table rows that each start processes of their own and mostly wait: run side
// by side on a few threads, so that a table takes about as long as its
// slowest rows.
#include <algorithm>
#include <atomic>
#include <cstddef>
#include <thread>
#include <vector>

// Calls aRun(i) once for every i below aCount, on up to aThreads threads; returns when all are done.
template <class F>
void ForEachInParallel(size_t aCount, size_t aThreads, F aRun) {
  std::atomic<size_t> next{0};
  std::vector<std::thread> threads;
  for (size_t t = 0; t < std::min(aThreads, aCount); ++t)
    threads.emplace_back([&] {
      for (size_t i; (i = next++) < aCount;) aRun(i);
    });
  for (std::thread& t : threads) t.join();
}
