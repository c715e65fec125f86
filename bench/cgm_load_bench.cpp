// Reading a model file of about 10 MB from memory: an image made by the
// writer from a model of many large meshes and a texture, parsed whole each
// iteration, beside a plain copy of the same bytes.

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "engine/cgm_file.h"
#include "engine/tests/cgm_fixtures.h"

namespace {

const std::vector<std::uint8_t>& Image() {
    static const std::vector<std::uint8_t> image = [] {
        vn3d::testing::InitModelFileEngine();
        vn3d::TModelPtr model = vn3d::testing::BuildLargeModel(10u << 20);
        return vn3d::BuildModelFileImage(model.get());
    }();
    return image;
}

void BM_ParseModelBuffer(benchmark::State& state) {
    const std::vector<std::uint8_t>& image = Image();
    for (auto _ : state) {
        vn3d::TModelPtr model = vn3d::ParseModelBuffer(image);
        if (!model) {
            state.SkipWithError("the image does not read back");
            break;
        }
        benchmark::DoNotOptimize(model.get());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(image.size()));
    state.counters["bytes"] = static_cast<double>(image.size());
}
BENCHMARK(BM_ParseModelBuffer)->Unit(benchmark::kMillisecond);

void BM_MemcpySameBytes(benchmark::State& state) {
    const std::vector<std::uint8_t>& image = Image();
    std::vector<std::uint8_t> copy(image.size());
    for (auto _ : state) {
        std::memcpy(copy.data(), image.data(), image.size());
        benchmark::DoNotOptimize(copy.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(image.size()));
}
BENCHMARK(BM_MemcpySameBytes)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
