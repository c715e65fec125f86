/*
 * Runs element copy and paste through the application's real Qt clipboard. That clipboard is
 * shared by the whole process, so the fixture empties it before and after each test. One test
 * copies from a source model, checks the bytes under the format's name and pastes them twice into
 * a second model. The other two offer nothing, plain text or a malformed block, and check that the
 * paste returns false and the target stays empty.
 */
#include "engine/qt/clipboard_adapter.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

#include "engine/element_clipboard.h"
#include "engine/engine_init.h"
#include "engine/model_editing.h"
#include "engine/tests/model_test_support.h"

namespace vn3d {
namespace {

using testing::AddMesh;

class ClipboardAdapter : public ::testing::Test {
protected:
    void SetUp() override {
        engine::Init();
        QGuiApplication::clipboard()->clear();
    }
    void TearDown() override { QGuiApplication::clipboard()->clear(); }
};

TEST_F(ClipboardAdapter, CopiedElementsPasteIntoAnotherModel) {
    TModelPtr source{NewModel()};
    TElementRecord* e = AddMesh(source.get(), {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {3, 0, 0});
    SetElementName(e, u"Wing");
    // Entries are positions in the element list, not element ids.
    const int selected[] = {0};
    ASSERT_TRUE(CopyElementsToClipboard(source.get(), selected));

    // The block sits under the format's name, as other programs see it.
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    ASSERT_NE(data, nullptr);
    ASSERT_TRUE(data->hasFormat("st_DXFProcCBF"));
    const QByteArray bytes = data->data("st_DXFProcCBF");
    const std::vector<std::uint8_t> expected = BuildElementClipboardBlock(source.get(), selected);
    EXPECT_EQ(std::vector<std::uint8_t>(bytes.begin(), bytes.end()), expected);

    TModelPtr target{NewModel()};
    ASSERT_TRUE(PasteElementsFromClipboard(target.get()));
    ASSERT_EQ(target->Elements->Count(), 1);
    EXPECT_EQ(GetElementName(target->Elements->Get(0)), u"Wing01");
    EXPECT_EQ(target->Elements->Get(0)->FaceCount(), 1);
    // The clipboard keeps the block: a second paste adds another copy.
    ASSERT_TRUE(PasteElementsFromClipboard(target.get()));
    EXPECT_EQ(GetElementName(target->Elements->Get(1)), u"Wing02");
}

TEST_F(ClipboardAdapter, PasteWithoutTheFormatDoesNothing) {
    TModelPtr target{NewModel()};
    // SetUp emptied the clipboard, so this attempt finds no data at all, while the next one finds
    // data of another format.
    EXPECT_FALSE(PasteElementsFromClipboard(target.get()));
    QGuiApplication::clipboard()->setText("Wing");
    EXPECT_FALSE(PasteElementsFromClipboard(target.get()));
    EXPECT_EQ(target->Elements->Count(), 0);
    EXPECT_FALSE(PasteElementsFromClipboard(nullptr));
}

TEST_F(ClipboardAdapter, ABlockFromAnotherProgramIsChecked) {
    // The clipboard takes ownership in setMimeData, so the test must not delete this object.
    auto* data = new QMimeData();
    // Version 2 and garbage behind it.
    data->setData("st_DXFProcCBF", QByteArray::fromHex("0c00000002000000010000000900000001ffffff7f"));
    QGuiApplication::clipboard()->setMimeData(data);
    TModelPtr target{NewModel()};
    EXPECT_FALSE(PasteElementsFromClipboard(target.get()));
    EXPECT_EQ(target->Elements->Count(), 0);
}

}  // namespace
}  // namespace vn3d
