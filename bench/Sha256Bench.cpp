#include "CorvanelleCore/util/Sha256.h"

#include <benchmark/benchmark.h>
#include <string>

// Snapshots hash every file of a signatures folder before and after each write.
static void BM_Sha256OfSignatureSizedFile(benchmark::State& state) {
    const std::string bytes(static_cast<std::size_t>(state.range(0)), 'a');
    for (auto _ : state)
        benchmark::DoNotOptimize(corvanelle::sha256Hex(bytes));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_Sha256OfSignatureSizedFile)->Arg(4 << 10)->Arg(64 << 10);
