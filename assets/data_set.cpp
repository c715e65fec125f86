#include "assets/data_set.h"

#include <algorithm>
#include <cmath>
#include <fstream>

#include "engine/cgm_file.h"
#include "engine/textures.h"
#include "platform/binary_io.h"
#include "platform/paths.h"
#include "platform/text.h"

namespace zarvo::assets {

TDataSetWriter::TDataSetWriter(std::filesystem::path root, const std::function<void()>& waiting)
    : root_(std::move(root)), hold_(root_, waiting), previous_(TDataSetRecord::Load(root_)), record_(previous_) {}

bool TDataSetWriter::File(const std::string& name, const std::vector<std::uint8_t>& bytes) {
    const std::filesystem::path path = platform::ResolvePathForWrite(root_, name);
    const std::string hash = ContentHash(bytes);
    std::error_code error;
    const bool there = std::filesystem::exists(path, error) || std::filesystem::is_symlink(path, error);
    std::optional<std::string> current;
    if (there) {
        current = FileContentHash(path);
        if (current && *current == hash) {
            record_.Set(name, hash);
            written_.push_back(name);
            return true;
        }
        if (!current || !record_.Vouches(name, *current)) {
            // Not what the generator last wrote here: someone's own file.
            record_.Erase(name);
            kept_.push_back(name);
            return true;
        }
    }
    // The record on disk vouches for the new bytes before they are put in
    // place, and still for what the file holds now: a run stopped at any
    // point leaves the file known as the generator's. A file the record
    // cannot vouch for is not written.
    const TDataSetRecord::TEntry before = record_.Entry(name);
    record_.SetEntry(name, {current, hash});
    if (!record_.Save(root_) ||
        !ReplaceFile(path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()))) {
        record_.SetEntry(name, before);
        return Fail(name);
    }
    record_.Set(name, hash);
    written_.push_back(name);
    ++changed_;
    return true;
}

bool TDataSetWriter::SaveRecord() { return record_.Save(root_); }

bool TDataSetWriter::Fail(const std::string& name) {
    failures_.push_back(name);
    return false;
}

std::vector<std::uint8_t> BitmapFileImage(const QImage& source) {
    const QImage image = source.convertToFormat(QImage::Format_RGB888);
    const std::uint32_t width = static_cast<std::uint32_t>(image.width());
    const std::uint32_t height = static_cast<std::uint32_t>(image.height());
    const std::uint32_t stride = (width * 3 + 3) & ~3u;
    const std::uint32_t dataSize = stride * height;
    platform::BinaryWriter out;
    // File header (14 bytes), then the 40-byte information header.
    out.u8('B');
    out.u8('M');
    out.u32(54 + dataSize);
    out.u32(0);
    out.u32(54);
    out.u32(40);
    out.i32(static_cast<std::int32_t>(width));
    out.i32(static_cast<std::int32_t>(height));
    out.u16(1);
    out.u16(24);
    out.u32(0);
    out.u32(dataSize);
    out.i32(2835);
    out.i32(2835);
    out.u32(0);
    out.u32(0);
    for (std::uint32_t row = height; row-- > 0;) {
        const uchar* line = image.constScanLine(static_cast<int>(row));
        for (std::uint32_t x = 0; x < width; ++x) {
            out.u8(line[x * 3 + 2]);
            out.u8(line[x * 3 + 1]);
            out.u8(line[x * 3 + 0]);
        }
        for (std::uint32_t pad = width * 3; pad < stride; ++pad) out.u8(0);
    }
    return out.take();
}

bool TDataSetWriter::Picture(const std::string& name, const QImage& image) {
    if (image.isNull()) return Fail(name);
    return File(name, BitmapFileImage(image));
}

float ViewZoomFor(vn3d::TModelRecord* model) {
    vn3d::ComputeModelBounds(model);
    const vn3d::TVector3& lo = model->BoundsMin;
    const vn3d::TVector3& hi = model->BoundsMax;
    const float reach = std::max({std::fabs(lo.x), std::fabs(hi.x), std::fabs(lo.y), std::fabs(hi.y), std::fabs(lo.z),
                                  std::fabs(hi.z), 0.001f});
    return 0.9f / reach;
}

bool TDataSetWriter::Model(const std::string& name, vn3d::TModelRecord* model) {
    if (!model) return Fail(name);
    // The engine's writer leaves the header's view zoom 0; the editor keeps
    // the zoom it shows a model at there when it saves one, and takes it back
    // when it opens the file. A figure a tenth of a unit tall would open as a
    // speck, so each model is stored framed as the editor would have saved it.
    std::vector<std::uint8_t> image = vn3d::BuildModelFileImage(model);
    platform::BinaryWriter zoom;
    zoom.f32(ViewZoomFor(model));
    if (image.size() < kModelViewZoomOffset + zoom.size()) return Fail(name);
    std::copy(zoom.data().begin(), zoom.data().end(), image.begin() + kModelViewZoomOffset);
    return File(name, image);
}

bool TDataSetWriter::Text(const std::string& name, const std::vector<std::string>& lines) {
    std::vector<std::uint8_t> bytes;
    for (const std::string& line : lines) {
        const std::string text = platform::Utf8ToCp1252(line);
        bytes.insert(bytes.end(), text.begin(), text.end());
        bytes.push_back('\r');
        bytes.push_back('\n');
    }
    return File(name, bytes);
}

vn3d::TBaseTextureClass* MakeTexture(const std::string& name, const QImage& source) {
    vn3d::TBaseTextureTable* table = vn3d::CurrentTextureTable;
    if (!table || source.isNull()) return nullptr;
    if (vn3d::TBaseTextureClass* found = table->FindByName(name)) return found;
    const QImage image = source.convertToFormat(QImage::Format_RGBA8888);
    vn3d::TBaseTextureClass* texture = table->AddTexture(image.width(), image.height(), name);
    texture->Pixels.resize(static_cast<std::size_t>(image.width()) * static_cast<std::size_t>(image.height()) * 4);
    const std::size_t rowBytes = static_cast<std::size_t>(image.width()) * 4;
    for (int row = 0; row < image.height(); ++row) {
        const uchar* line = image.constScanLine(image.height() - 1 - row);
        std::copy(line, line + rowBytes, texture->Pixels.begin() + static_cast<std::ptrdiff_t>(rowBytes * static_cast<std::size_t>(row)));
    }
    return texture;
}

}  // namespace zarvo::assets
