// Loading of 2048 x 2048 textures from JPEG and BMP files that the benchmark
// writes itself, into a temporary folder (or into $ZARVO_BENCH_TEXTURE_DIR,
// where the files are kept, so that other decoders can be timed on the same
// files).

#include "engine/image_decode.h"
#include "engine/tests/image_fixtures.h"
#include "engine/textures.h"

#include <benchmark/benchmark.h>

#include <QTemporaryDir>

#include <cstdlib>
#include <cstdio>

namespace {

// Side of both square images in pixels. At four bytes a pixel, one image is 2048 * 2048 * 4 =
// 16777216 bytes, which is what LoadTexture reports for each iteration.
constexpr int kSide = 2048;

struct Files {
    std::filesystem::path jpeg;
    std::filesystem::path bmp;
};

// Gradients with some noise, so the JPEG carries detail as a photo would.
QImage BenchImage() {
    QImage image(kSide, kSide, QImage::Format_RGB32);
    // The seed is fixed, so each run builds the same pixels and timings can be compared between
    // runs.
    std::uint32_t seed = 12345;
    for (int y = 0; y < kSide; ++y) {
        QRgb* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < kSide; ++x) {
            seed = seed * 1664525u + 1013904223u;
            // The top five bits of the generator's state give noise from 0 to 31.
            const int noise = static_cast<int>(seed >> 27);
            // The mask lets each channel wrap instead of overflowing into its neighbour: x = 2047
            // gives 255, and with noise 31 the sum 286 is stored as 30.
            row[x] = qRgb((x / 8 + noise) & 255, (y / 8 + noise) & 255, ((x ^ y) / 16 + noise) & 255);
        }
    }
    return image;
}

const Files& TheFiles() {
    // Declared before files, because the function that fills files asks for this folder's path.
    // Both are static, so the images are written once, at the first call, and the temporary folder
    // lasts until the process exits.
    static QTemporaryDir temp;
    static Files files = [] {
        const char* keep = std::getenv("ZARVO_BENCH_TEXTURE_DIR");
        const std::filesystem::path dir = keep ? std::filesystem::path(keep) : std::filesystem::path(temp.path().toStdString());
        std::filesystem::create_directories(dir);
        Files f{dir / "bench2048.jpg", dir / "bench2048.bmp"};
        const QImage image = BenchImage();
        if (!vn3d::testing::WriteJpeg(image, f.jpeg, 90) || !vn3d::testing::WriteBmp(image, f.bmp))
            std::fprintf(stderr, "cannot write the benchmark images in %s\n", dir.c_str());
        return f;
    }();
    return files;
}

void LoadTexture(benchmark::State& state, const std::filesystem::path& file) {
    vn3d::TTextureTable table;
    vn3d::TTextureClass* texture = table.AddTexture(0, 0, u"bench");
    for (auto _ : state) {
        if (!texture->LoadTextureFile(file)) state.SkipWithError(texture->Message.c_str());
        benchmark::DoNotOptimize(texture->Pixels.data());
    }
    state.SetBytesProcessed(state.iterations() * kSide * kSide * 4);
}

// TheFiles() is evaluated before LoadTexture starts its loop, so making the images is not part of
// the measured time.
void BM_LoadTextureFileJPEG(benchmark::State& state) { LoadTexture(state, TheFiles().jpeg); }
void BM_LoadTextureFileBMP(benchmark::State& state) { LoadTexture(state, TheFiles().bmp); }

// The decoders alone, from memory.
template <bool (*Decode)(std::span<const std::uint8_t>, vn3d::TDecodedBitmap&, std::string*,
                         const vn3d::ImageSizeFilter&)>
void Decoder(benchmark::State& state, const std::filesystem::path& file) {
    std::vector<std::uint8_t> bytes;
    // The file is read once ahead of the loop, so the iterations time decoding without disk
    // access.
    vn3d::ReadWholeFile(file, bytes);
    vn3d::TDecodedBitmap bitmap;
    for (auto _ : state) {
        if (!Decode(bytes, bitmap, nullptr, {})) state.SkipWithError("decode failed");
        benchmark::DoNotOptimize(bitmap.Bits.data());
    }
}

void BM_DecodeJPEG(benchmark::State& state) { Decoder<vn3d::DecodeJPEG>(state, TheFiles().jpeg); }
void BM_DecodeBMP(benchmark::State& state) { Decoder<vn3d::DecodeBMP>(state, TheFiles().bmp); }

BENCHMARK(BM_DecodeJPEG)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadTextureFileJPEG)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeBMP)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadTextureFileBMP)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
