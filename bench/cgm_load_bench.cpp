// Reading a model file of about 10 MB from memory: an image made by the
// writer from a model of many large meshes and a texture, parsed whole each
// iteration, beside a plain copy of the same bytes.
//
// A parse fills about as many bytes of new arrays as the file holds. With
// the allocator's defaults the model's memory goes back to the system when
// the model is freed, so every iteration also pays for the system handing
// fresh pages over, as a program pays for every model it loads the first
// time; the copy into fresh pages shows that price alone. The last two
// benchmarks run with the allocator told to keep its memory (mallopt), so
// the parse is timed on pages already mapped, like the copy beside it.

#include <benchmark/benchmark.h>

#include <cstring>
#include <malloc.h>
#include <sys/mman.h>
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

void ParseEachIteration(benchmark::State& state) {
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

void BM_ParseModelBuffer(benchmark::State& state) { ParseEachIteration(state); }
BENCHMARK(BM_ParseModelBuffer)->Unit(benchmark::kMillisecond);

// The same bytes copied into pages the system hands over anew each time.
void BM_MemcpyIntoFreshPages(benchmark::State& state) {
    const std::vector<std::uint8_t>& image = Image();
    for (auto _ : state) {
        void* pages = mmap(nullptr, image.size(), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (pages == MAP_FAILED) {
            state.SkipWithError("mmap failed");
            break;
        }
        std::memcpy(pages, image.data(), image.size());
        benchmark::DoNotOptimize(pages);
        benchmark::ClobberMemory();
        munmap(pages, image.size());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(image.size()));
}
BENCHMARK(BM_MemcpyIntoFreshPages)->Unit(benchmark::kMillisecond);

// From here on the allocator keeps what is freed and serves large blocks
// from its heap: the settings hold for the rest of the run.
void BM_ParseModelBufferOnMappedPages(benchmark::State& state) {
    mallopt(M_TRIM_THRESHOLD, 1 << 30);
    mallopt(M_MMAP_THRESHOLD, 1 << 30);
    ParseEachIteration(state);
}
BENCHMARK(BM_ParseModelBufferOnMappedPages)->Unit(benchmark::kMillisecond);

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
