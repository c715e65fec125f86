/*
 * Moves element blocks between the model and Qt's clipboard as raw bytes under one registered
 * format name. Copying builds the block and wraps it in a QMimeData; pasting checks for the
 * format, fetches the bytes and hands them on, returning the decoder's answer.
 */
#include "engine/qt/clipboard_adapter.h"

#include <QByteArray>
#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QString>

#include "engine/element_clipboard.h"

namespace vn3d {

namespace {

QClipboard* SystemClipboard() {
    // clipboard() needs the application object, and an empty name could not tell the block from
    // other data.
    if (!QGuiApplication::instance() || ElementClipboardFormat.empty()) return nullptr;
    return QGuiApplication::clipboard();
}

}  // namespace

bool CopyElementsToClipboard(const TModelRecord* model, std::span<const int> selected) {
    QClipboard* clipboard = SystemClipboard();
    if (!clipboard || !model) return false;
    std::vector<std::uint8_t> block = BuildElementClipboardBlock(model, selected);
    auto* data = new QMimeData();
    data->setData(QString::fromStdString(ElementClipboardFormat),
                  QByteArray(reinterpret_cast<const char*>(block.data()), static_cast<qsizetype>(block.size())));
    // The clipboard takes ownership of data, so it is not deleted here.
    clipboard->setMimeData(data);
    return true;
}

bool PasteElementsFromClipboard(TModelRecord* model) {
    QClipboard* clipboard = SystemClipboard();
    if (!clipboard || !model) return false;
    const QMimeData* data = clipboard->mimeData();
    const QString format = QString::fromStdString(ElementClipboardFormat);
    if (!data || !data->hasFormat(format)) return false;
    const QByteArray bytes = data->data(format);
    // The span only borrows bytes, which lives until the call returns.
    return PasteElementClipboardBlock(
        model, std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(bytes.constData()),
                                             static_cast<std::size_t>(bytes.size())));
}

}  // namespace vn3d
