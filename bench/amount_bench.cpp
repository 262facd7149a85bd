// Reading amounts against std::from_chars on the same decimal texts, and the
// whole calculation against five from_chars and one to_chars. Also counts heap
// allocations per call, which must be zero on the success path.
#include <benchmark/benchmark.h>

#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

#include <array>
#include <atomic>
#include <charconv>
#include <cstdlib>
#include <new>
#include <random>
#include <string>
#include <vector>

#include "budget/budget.h"

namespace {

// Times the program's amount reading and whole calculation beside loops that make only the bare
// library calls on the same texts. The replaced global operator new at the end bumps this counter.
// The benchmarks of the program's own code note it before their loop, and ReportAllocations turns
// the growth into a figure per iteration.
std::atomic<long> allocations{0};

// Texts of 1 to 10 digits, evenly spread over the lengths.
const std::vector<std::string>& DecimalTexts() {
  // Built once, on the first call. Callers fetch the texts before they note the counter, so
  // building them is not counted as part of the measured calls.
  static const std::vector<std::string> texts = [] {
    // The fixed seed gives the same texts in every run, which keeps results comparable.
    std::mt19937 random(42);
    std::vector<std::string> result;
    // A power of two, so that `& 4095` in the loops wraps the index: 4096 becomes 0.
    for (int i = 0; i < 4096; ++i) {
      const int digits = 1 + i % 10;
      std::string text(1, static_cast<char>('1' + random() % 9));
      for (int d = 1; d < digits; ++d) text += static_cast<char>('0' + random() % 10);
      if (digits == 10) text[0] = '1';  // stay inside the 32-bit range
      result.push_back(text);
    }
    return result;
  }();
  return texts;
}

void ReportAllocations(benchmark::State& state, long before) {
  // Divided as doubles, so a rare allocation still shows: 5 in 1000 iterations give 0.005.
  state.counters["allocs/call"] = benchmark::Counter(
      static_cast<double>(allocations.load() - before) / static_cast<double>(state.iterations()));
}

void BM_TryStrToAmount(benchmark::State& state) {
  const auto& texts = DecimalTexts();
  std::size_t i = 0;
  const long before = allocations.load();
  for (auto _ : state) {
    Amount value = 0;
    benchmark::DoNotOptimize(TryStrToAmount(texts[i++ & 4095], value));
    benchmark::DoNotOptimize(value);
  }
  ReportAllocations(state, before);
}

void BM_FromChars(benchmark::State& state) {
  const auto& texts = DecimalTexts();
  std::size_t i = 0;
  for (auto _ : state) {
    const std::string& text = texts[i++ & 4095];
    std::int32_t value = 0;
    benchmark::DoNotOptimize(std::from_chars(text.data(), text.data() + text.size(), value));
    benchmark::DoNotOptimize(value);
  }
}

void BM_CalculateBudget(benchmark::State& state) {
  const auto& texts = DecimalTexts();
  std::size_t i = 0;
  const long before = allocations.load();
  for (auto _ : state) {
    // Five neighbouring texts, each index wrapped by itself: at i = 4095 they are texts 4095, 0,
    // 1, 2 and 3.
    const TBudgetResult result =
        CalculateBudget(texts[i & 4095], texts[(i + 1) & 4095], texts[(i + 2) & 4095],
                        texts[(i + 3) & 4095], texts[(i + 4) & 4095]);
    benchmark::DoNotOptimize(result.RemainderText.data());
    benchmark::DoNotOptimize(result.VerdictText.data());
    i += 5;
  }
  ReportAllocations(state, before);
}

// What the calculation cannot do with less: five parses and one write.
void BM_FromCharsTimesFiveAndToChars(benchmark::State& state) {
  const auto& texts = DecimalTexts();
  std::size_t i = 0;
  for (auto _ : state) {
    std::int64_t remainder = 0;
    for (std::size_t k = 0; k < 5; ++k) {
      const std::string& text = texts[(i + k) & 4095];
      std::int32_t value = 0;
      std::from_chars(text.data(), text.data() + text.size(), value);
      // The first value starts the sum and the other four are taken from it; 64 bits hold what may
      // leave the 32-bit range.
      remainder = k == 0 ? value : remainder - value;
    }
    std::array<char, 24> out;
    const auto written = std::to_chars(out.data(), out.data() + out.size(), remainder);
    benchmark::DoNotOptimize(out.data());
    benchmark::DoNotOptimize(written.ptr);
    i += 5;
  }
}

}  // namespace

// Counting replacements of the global allocation functions.
void* operator new(std::size_t size) {
  allocations.fetch_add(1, std::memory_order_relaxed);
  // malloc(0) may return null, which would pass for a lack of memory, so one byte is asked for
  // instead.
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
// Must stay paired with the malloc above.
void operator delete(void* p) noexcept { std::free(p); }  // NOLINT(*-new-delete)
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

// Each bare loop is registered just before the program's counterpart, so the two report next to
// each other.
BENCHMARK(BM_FromChars);
BENCHMARK(BM_TryStrToAmount);
BENCHMARK(BM_FromCharsTimesFiveAndToChars);
BENCHMARK(BM_CalculateBudget);
BENCHMARK_MAIN();
