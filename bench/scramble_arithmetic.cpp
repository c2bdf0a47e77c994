// The dialogue's own arithmetic, without any input or output: the bit
// reversal that main runs for every number, as main writes it (halving and
// remainders on signed 32-bit values, a bit at a time). Whatever the runtime
// does, a run cannot cost less than the system calls plus this, so it shows
// how close to the system-call floor the program can come at all.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "support.hpp"

namespace {

// The numbers of the throughput run: same generator, same seed.
const std::vector<std::int32_t>& numbers() {
    static const std::vector<std::int32_t> list = bench::random_numbers(1000000, 20250101);
    return list;
}

void BM_ScrambleAsWritten(benchmark::State& state) {
    const std::vector<std::int32_t>& list = numbers();
    for (auto _ : state) {
        for (std::int32_t n : list) {
            std::int32_t h = n;
            std::int32_t r = 0;
            while (h > 0) {
                r = 2 * r + h % 2;
                h = h / 2;
            }
            benchmark::DoNotOptimize(r);
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(list.size()));
}
BENCHMARK(BM_ScrambleAsWritten)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
