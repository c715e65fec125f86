// The texture palette: start-up with the swatches, thumbnails and their
// layout, drops and alpha masks, the popup menu's commands (new, edit in the
// paint program, rename, paste, export), reloading edited textures, and the
// palette unit that plugs the palette and the texture attribute dialog into
// the main window.

#include "editor/texture_palette.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QDrag>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QScreen>
#include <QTemporaryDir>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>
#include <cstring>

#include "editor/editor_units.h"
#include "editor/file_failure.h"
#include "editor/main_form.h"
#include "editor/number_text.h"
#include "editor/texture_dialogs.h"
#include "platform/text.h"
#include "platform/ui_prompts.h"

namespace vantor {

namespace {

// Side of a thumbnail in pixels, and also the step between thumbnails in PlaceThumbnail and the
// size of the picture shown during a drag.
constexpr int kThumbnailSize = 40;
// Starting width of the palette. PlaceThumbnail breaks its rows by the current width, so this sets
// how many swatches stand in a row at start-up.
constexpr int kPaletteWidth = 210;
// GL_CLAMP: textures are not tiled when "&Tile" is unchecked.
constexpr std::int32_t kWrapClamp = 10496;

std::u16string Wide(const QString& s) { return s.toStdU16String(); }

std::filesystem::path PathOf(const QString& s) { return std::filesystem::path(s.toStdString()); }

// The edit file's last-write time; nothing when it cannot be read.
std::optional<std::filesystem::file_time_type> LastWriteTimeOf(const QString& path) {
    // The overload with an error code reports a missing or locked file through ec instead of
    // throwing, which matters because a paint program may replace the file while it is being
    // checked.
    std::error_code ec;
    const auto t = std::filesystem::last_write_time(PathOf(path), ec);
    if (ec) return std::nullopt;
    return t;
}

// A file name made from a texture name: characters that would lead out of
// the palette's folder or cannot be in a file name become "_".
QString FileNameOf(const QString& hint) {
    // "wall/old" becomes "wall_old". An empty name, "." and ".." get a leading "_", so ".."
    // becomes "_.." and names a file instead of the parent folder.
    QString name = hint;
    for (QChar& c : name)
        if (c == '/' || c == '\\' || c == QChar(0)) c = '_';
    if (name.isEmpty() || name == "." || name == "..") name = "_" + name;
    return name;
}

}  // namespace

// ============================================================================
// Thumbnails
// ============================================================================

TMyImage::TMyImage(TTextureForm* form, QWidget* parent) : QLabel(parent), form_(form) {
    setFixedSize(kThumbnailSize, kThumbnailSize);
    // Pictures of any size are stretched to the fixed square for display; no scaled copy has to be
    // kept.
    setScaledContents(true);
    // Lets the background colour that AddSwatch puts into the widget's palette be painted.
    setAutoFillBackground(true);
}

// Keeps the image itself beside the pixmap, since mouseMoveEvent draws the drag picture from
// picture_. A null image clears the label.
void TMyImage::SetPicture(const QImage& picture) {
    picture_ = picture;
    setPixmap(picture.isNull() ? QPixmap() : QPixmap::fromImage(picture));
}

void TMyImage::mousePressEvent(QMouseEvent* e) {
    if (e->button() == Qt::LeftButton) {
        pressed_ = true;
        // Remembered so that mouseMoveEvent can measure how far the mouse has moved since the
        // press.
        pressPos_ = e->position().toPoint();
    }
    QLabel::mousePressEvent(e);
}

void TMyImage::mouseMoveEvent(QMouseEvent* e) {
    // A thumbnail dragged away from where it was pressed starts a drag that
    // the view takes to texture the element under the drop.
    if (!pressed_ || !(e->buttons() & Qt::LeftButton) ||
        (e->position().toPoint() - pressPos_).manhattanLength() < QApplication::startDragDistance()) {
        QLabel::mouseMoveEvent(e);
        return;
    }
    // Cleared before exec, which blocks until the drop and takes over the mouse. With the flag
    // still set, a later move could start a second drag from the same press.
    pressed_ = false;
    auto* drag = new QDrag(this);
    auto* data = new QMimeData;
    // The data names the texture as text, for the case that the receiver cannot use the drag's
    // source object; DraggedTexture reads both forms.
    data->setData(QString::fromLatin1(kTextureDragFormat), form_->DragData(this));
    drag->setMimeData(data);
    if (!picture_.isNull()) drag->setPixmap(QPixmap::fromImage(picture_).scaled(kThumbnailSize, kThumbnailSize));
    // Only copying is offered: a drop leaves the thumbnail in the palette.
    drag->exec(Qt::CopyAction);
}

void TMyImage::mouseDoubleClickEvent(QMouseEvent* e) {
    // The second press of a double-click arrives here and not in mousePressEvent. Clearing the
    // flag keeps a slight movement afterwards from starting a drag.
    pressed_ = false;
    if (OnDoubleClick) OnDoubleClick(this);
    else QLabel::mouseDoubleClickEvent(e);
}

// ============================================================================
// Start-up and shutdown
// ============================================================================

TTextureForm::TTextureForm(QWidget* parent) : QWidget(parent), table_(std::make_unique<vn3d::TTextureTable>()) {
    setObjectName(QStringLiteral("TextureForm"));
    setWindowTitle(QStringLiteral("Textures"));
    resize(kPaletteWidth, 400);
    // A palette taller than the screen ends at the screen's bottom.
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect avail = screen->availableGeometry();
        if (avail.height() > 0 && height() > avail.height()) resize(width(), avail.height());
    }
    // Remembers the table that was current, so that the destructor can put it back, and makes this
    // palette's table the one reached through CurrentTextureTable.
    previousTable_ = vn3d::CurrentTextureTable;
    vn3d::CurrentTextureTable = table_.get();

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    ThumbnailPanel = new QWidget(this);
    ThumbnailPanel->setObjectName(QStringLiteral("ThumbnailPanel"));
    // The stretch of 1 gives all spare height to the thumbnails, while the controls below keep
    // their own height.
    layout->addWidget(ThumbnailPanel, 1);
    auto* controls = new QWidget(this);
    auto* row = new QHBoxLayout(controls);
    cbUseTransparency = new QCheckBox(QStringLiteral("&Use Transparency"), controls);
    cbUseTransparency->setObjectName(QStringLiteral("cbUseTransparency"));
    auto* rgb = new QHBoxLayout;
    // Builds one labelled component field. The text starts at 0 and is checked only in DropFiles,
    // and only while "&Use Transparency" is checked.
    auto colourEdit = [controls, rgb](const char* label, const char* name) {
        auto* edit = new QLineEdit(QStringLiteral("0"), controls);
        edit->setObjectName(QString::fromLatin1(name));
        edit->setMaximumWidth(32);
        auto* l = new QLabel(QString::fromLatin1(label), controls);
        l->setBuddy(edit);
        rgb->addWidget(l);
        rgb->addWidget(edit);
        return edit;
    };
    eR = colourEdit("&R:", "eR");
    eG = colourEdit("&G:", "eG");
    eB = colourEdit("&B:", "eB");
    cbTile = new QCheckBox(QStringLiteral("&Tile"), controls);
    cbTile->setObjectName(QStringLiteral("cbTile"));
    cbTile->setChecked(true);
    auto* column = new QVBoxLayout;
    column->addWidget(cbUseTransparency);
    column->addLayout(rgb);
    column->addWidget(cbTile);
    row->addLayout(column);
    layout->addWidget(controls);

    TexturesPopupMenu = new QMenu(this);
    TexturesPopupMenu->setObjectName(QStringLiteral("TexturesPopupMenu"));
    miNew = TexturesPopupMenu->addAction(QStringLiteral("&New..."), this, &TTextureForm::miNewClick);
    miEdit = TexturesPopupMenu->addAction(QStringLiteral("&Edit"), this, &TTextureForm::miEditClick);
    miRename = TexturesPopupMenu->addAction(QStringLiteral("&Rename..."), this, &TTextureForm::miRenameClick);
    miPaste = TexturesPopupMenu->addAction(QStringLiteral("&Paste"), this, &TTextureForm::miPasteClick);
    miPaste->setShortcut(QKeySequence(QStringLiteral("Ctrl+V")));
    miExport = TexturesPopupMenu->addAction(QStringLiteral("E&xport..."), this, &TTextureForm::miExportClick);

    // The seven swatches are the first textures of the table, in this
    // order: the engine draws the selection wire with position 2, dummies
    // with 3 and bones with 6.
    struct TSwatch {
        const char* Name;
        std::uint8_t Rgba[4];
        std::uint8_t Thumbnail[3];
    };
    // Counted from 0, entry 2 is Red, 3 is Green and 6 is Yellow; reordering the list changes the
    // colours the engine draws with. Rgba fills the texture and Thumbnail the widget's background,
    // and the two differ for Green (255 against 128) and Purple.
    static const TSwatch kSwatches[7] = {
        {"Black", {0, 0, 0, 255}, {0, 0, 0}},         {"White", {255, 255, 255, 255}, {255, 255, 255}},
        {"Red", {255, 0, 0, 255}, {255, 0, 0}},       {"Green", {0, 255, 0, 255}, {0, 128, 0}},
        {"Blue", {0, 0, 255, 255}, {0, 0, 255}},      {"Purple", {255, 0, 255, 255}, {128, 0, 128}},
        {"Yellow", {255, 255, 0, 255}, {255, 255, 0}}};
    // Must run while the table is still empty, before a drop or a menu command can add a texture,
    // or the positions above would shift.
    for (const TSwatch& s : kSwatches) AddSwatch(s.Name, s.Rgba, s.Thumbnail);

    setAcceptDrops(true);

    // The temporary folder: a new folder of its own under the system's
    // temporary folder + "Vantor".
    const QString parentFolder = QDir::tempPath() + QStringLiteral("/Vantor");
    // mkpath also succeeds when the folder is already there. If this or the next step fails,
    // folder_ stays empty: EditThumbnail then does nothing, while the rest of the palette works.
    if (QDir().mkpath(parentFolder)) {
        // The trailing XXXXXX is replaced by random characters, so several running programs each
        // get a folder of their own.
        QTemporaryDir dir(parentFolder + QStringLiteral("/VanXXXXXX"));
        if (dir.isValid()) {
            // dir is a local object and would delete the new folder at the end of this block. With
            // that switched off, the folder lasts until the destructor removes it.
            dir.setAutoRemove(false);
            folder_ = dir.path();
        }
    }
    // Edited files are watched one by one (a folder watch misses a file
    // written in place); the folder watch sees files saved under a new name
    // and renamed over the old one.
    Watcher = new QFileSystemWatcher(this);
    if (!folder_.isEmpty()) Watcher->addPath(folder_);
    // Both signals run the same scan. It compares write times, so two signals for one save lead to
    // one reload.
    connect(Watcher, &QFileSystemWatcher::directoryChanged, this, [this] { TextureFolderChanged(); });
    connect(Watcher, &QFileSystemWatcher::fileChanged, this, [this] { TextureFolderChanged(); });

    // A replaceable hook that EditThumbnail calls with the saved file; by default the system opens
    // the file with the program registered for its type.
    StartPaintProgram = [](const QString& path) { return QDesktopServices::openUrl(QUrl::fromLocalFile(path)); };
}

// The order matters. The watcher goes first, so that deleting the folder cannot set off
// TextureFolderChanged during destruction, and the table goes last, after the thumbnails that
// point into it.
TTextureForm::~TTextureForm() {
    delete Watcher;
    Watcher = nullptr;
    if (!folder_.isEmpty()) QDir(folder_).removeRecursively();
    // Thumbnails refer to the table's textures: they go first.
    for (TMyImage* image : thumbnails_) delete image;
    thumbnails_.clear();
    // Restored only while this table is still the current one; a table made current later by
    // someone else is left in place. Without a previous table the default one is used.
    if (vn3d::CurrentTextureTable == table_.get())
        vn3d::CurrentTextureTable = previousTable_ ? previousTable_ : vn3d::DefaultTextureTable;
    table_.reset();
}

// Adds a 4 by 4 texture of one colour with its thumbnail. 16 pixels of 4 bytes give the 64 bytes
// filled below.
void TTextureForm::AddSwatch(const char* name, const std::uint8_t rgba[4], const std::uint8_t thumbnail[3]) {
    vn3d::TTextureClass* texture = table_->AddTexture(4, 4, Wide(QString::fromLatin1(name)));
    {
        // The pixels are written under the table's lock, and RGBAToDIB runs after they are
        // complete and before the lock is released.
        auto lock = table_->Lock();
        texture->Pixels.resize(64);
        for (std::size_t i = 0; i < 64; i += 4) std::memcpy(&texture->Pixels[i], rgba, 4);
        texture->RGBAToDIB();
    }
    TMyImage* image = AddThumbnail(TexturePicture(texture), QString::fromLatin1(name), texture);
    QPalette pal = image->palette();
    pal.setColor(QPalette::Window, QColor(thumbnail[0], thumbnail[1], thumbnail[2]));
    image->setPalette(pal);
    // A double-click hands the clicked swatch to EditThumbnail directly, so it does not depend on
    // ChosenThumbnail, which only the popup menu sets.
    image->OnDoubleClick = [this](TMyImage* swatch) { EditThumbnail(swatch); };
}

// ============================================================================
// Thumbnails and names
// ============================================================================

QImage TTextureForm::TexturePicture(const vn3d::TBaseTextureClass* texture) {
    // No texture or an empty size gives a null image, which SetPicture shows as a blank thumbnail.
    if (!texture || texture->Width <= 0 || texture->Height <= 0) return {};
    // A texture without a table gets an empty lock that guards nothing. The mutex is recursive, so
    // a caller that already holds it can still call this.
    auto lock = texture->Table ? texture->Table->Lock() : std::unique_lock<std::recursive_mutex>();
    const std::size_t w = static_cast<std::size_t>(texture->Width);
    const std::size_t h = static_cast<std::size_t>(texture->Height);
    // The loop trusts width and height, so the buffer must match them exactly: a 4 by 4 texture
    // needs 64 bytes. Any other length would lead to reads past the end or skewed rows.
    if (texture->Pixels.size() != w * h * 4) return {};
    QImage image(texture->Width, texture->Height, QImage::Format_RGB888);
    // Pixel rows are stored bottom-up; the picture's rows run top-down.
    for (std::size_t y = 0; y < h; ++y) {
        // For a height of 4, picture row 0 reads stored row 3 and picture row 3 reads stored row
        // 0.
        const std::uint8_t* src = texture->Pixels.data() + (h - 1 - y) * w * 4;
        // The row address is asked for each time because QImage pads rows to a multiple of 4
        // bytes: 3 pixels of 3 bytes fill 9 bytes, but the next row starts at 12.
        std::uint8_t* dst = image.scanLine(static_cast<int>(y));
        for (std::size_t x = 0; x < w; ++x) {
            // Red, green and blue are copied and the fourth byte is left out, so alpha does not
            // show in the thumbnail.
            dst[x * 3] = src[x * 4];
            dst[x * 3 + 1] = src[x * 4 + 1];
            dst[x * 3 + 2] = src[x * 4 + 2];
        }
    }
    return image;
}

QString TTextureForm::TextureNameFromFile(const QString& path) {
    // The file's own name first, so a dot in a folder name is not taken for
    // the extension.
    QString name = path;
    // Takes the later of the two kinds of separator, so paths in either style work:
    // "pics.old/wall.bmp" gives "wall.bmp" here and "wall" after the extension is cut.
    const qsizetype slash = std::max(name.lastIndexOf('\\'), name.lastIndexOf('/'));
    if (slash >= 0) name = name.mid(slash + 1);
    const qsizetype dot = name.lastIndexOf('.');
    if (dot >= 0) name.truncate(dot);
    // A name of 39 characters stays whole; one of 40 or more is cut to 38 plus "~", so no result
    // is longer than 39.
    if (name.size() >= 40) name = name.left(38) + QStringLiteral("~");
    return name;
}

// Adds a thumbnail for a texture the table already holds; the thumbnail only points to it. The
// hint later becomes the name of the file that EditThumbnail writes.
TMyImage* TTextureForm::AddThumbnail(const QImage& picture, const QString& hint, vn3d::TTextureClass* texture) {
    auto* image = new TMyImage(this, ThumbnailPanel);
    image->SetPicture(picture);
    image->SetHint(hint);
    image->Texture = texture;
    thumbnails_.push_back(image);
    PlaceThumbnail(image);
    // Needed because a child widget added to a window that is already visible stays hidden until
    // it is shown.
    image->show();
    return image;
}

// Puts the thumbnail at NextThumbnailPos and moves that position on for the next one, so calls
// must come in display order. Thumbnails already placed are not moved again.
void TTextureForm::PlaceThumbnail(TMyImage* image) {
    image->setGeometry(NextThumbnailPos.x(), NextThumbnailPos.y(), kThumbnailSize, kThumbnailSize);
    NextThumbnailPos.rx() += kThumbnailSize;
    // Starts a new row when another thumbnail would pass the right edge. At a width of 210, a row
    // starting at 8 takes places 8, 48, 88, 128 and 168; the next would end at 248, so x returns
    // to 8 one row lower.
    if (width() < NextThumbnailPos.x() + kThumbnailSize) {
        NextThumbnailPos.setX(8);
        NextThumbnailPos.ry() += kThumbnailSize;
    }
}

TMyImage* TTextureForm::ThumbnailOf(const vn3d::TBaseTextureClass* texture) const {
    for (TMyImage* image : thumbnails_)
        if (image->Texture == texture) return image;
    return nullptr;
}

// The position is mapped into each thumbnail's own coordinates, so callers pass screen positions
// and need not know where the panel lies. Null means that no visible thumbnail is there.
TMyImage* TTextureForm::ThumbnailAt(const QPoint& globalPos) const {
    for (TMyImage* image : thumbnails_)
        if (!image->isHidden() && image->rect().contains(image->mapFromGlobal(globalPos))) return image;
    return nullptr;
}

// ============================================================================
// Thumbnail drags
// ============================================================================

QByteArray TTextureForm::DragData(const TMyImage* image) const {
    // Writes process id, palette address and table position as in "4711:94210:5". DraggedTexture
    // splits the text at the colons and compares the first two parts, so both methods must agree
    // on the format.
    return QStringLiteral("%1:%2:%3")
        .arg(QCoreApplication::applicationPid())
        .arg(reinterpret_cast<quintptr>(this))
        .arg(table_->IndexOf(image ? image->Texture : nullptr))
        .toLatin1();
}

vn3d::TBaseTextureClass* TTextureForm::DraggedTexture(const QObject* source, const QMimeData* data) const {
    // A drag that started at one of this palette's thumbnails.
    if (const auto* image = qobject_cast<const TMyImage*>(source)) {
        // The thumbnail must be one of this palette's own; one that belongs to another palette
        // gives null.
        for (TMyImage* own : thumbnails_)
            if (own == image) return own->Texture;
        return nullptr;
    }
    // Without the source at hand, the drag's data names this palette (the
    // process and the palette) and the texture's position in the table.
    if (source || !data || !data->hasFormat(QString::fromLatin1(kTextureDragFormat))) return nullptr;
    const QStringList parts = QString::fromLatin1(data->data(QString::fromLatin1(kTextureDragFormat))).split(':');
    // An address means something only within its own process, so the process id has to match as
    // well as the palette.
    if (parts.size() != 3 || parts[0] != QString::number(QCoreApplication::applicationPid()) ||
        parts[1] != QString::number(reinterpret_cast<quintptr>(this)))
        return nullptr;
    bool ok = false;
    const int index = parts[2].toInt(&ok);
    vn3d::TBaseTextureClass* texture = ok ? table_->Get(index) : nullptr;
    // The table also holds textures without a thumbnail, such as loaded alpha masks; a position
    // that leads to one of those is refused.
    return texture && ThumbnailOf(texture) ? texture : nullptr;
}

// ============================================================================
// Drops
// ============================================================================

void TTextureForm::dragEnterEvent(QDragEnterEvent* e) {
    // Only drags that carry URLs are accepted. A thumbnail drag carries none, so a texture cannot
    // be dropped back onto the palette.
    if (e->mimeData()->hasUrls()) e->acceptProposedAction();
}

void TTextureForm::dropEvent(QDropEvent* e) {
    QStringList files;
    // URLs that are not local files are left out. If none remain, the drop is not accepted.
    for (const QUrl& url : e->mimeData()->urls())
        if (url.isLocalFile()) files << url.toLocalFile();
    if (files.isEmpty()) return;
    e->acceptProposedAction();
    // DropFiles looks for the thumbnail in screen coordinates, because the palette unit calls it
    // with a screen position too.
    DropFiles(files, mapToGlobal(e->position().toPoint()));
}

// Settles everything that can stop the drop before any texture is added: first the transparency
// numbers, then the question about the mask.
void TTextureForm::DropFiles(const QStringList& files, const QPoint& globalPos) {
    if (files.isEmpty()) return;
    if (cbUseTransparency->isChecked()) {
        // A component that is no whole number from 0 to 255 stops the drop.
        const TFieldEdit edits[3] = {{eR, {QStringLiteral("Transparency R"), ranges::kColourComponent}},
                                     {eG, {QStringLiteral("Transparency G"), ranges::kColourComponent}},
                                     {eB, {QStringLiteral("Transparency B"), ranges::kColourComponent}}};
        const std::optional<std::vector<float>> rgb = TakeFieldEdits(BoxOwner(), edits);
        if (!rgb) return;
        // The three are stored only after all have passed, so one bad field leaves the earlier
        // colour complete. Whole numbers from 0 to 255 are exact in a float, so the casts lose
        // nothing.
        TransparencyR = static_cast<std::int32_t>((*rgb)[0]);
        TransparencyG = static_cast<std::int32_t>((*rgb)[1]);
        TransparencyB = static_cast<std::int32_t>((*rgb)[2]);
    }
    TMyImage* target = ThumbnailAt(globalPos);
    bool asMask = false;
    // Asked only when the drop landed on a thumbnail. Yes makes the file a mask, No loads the
    // files as new textures, and any other answer ends the drop with nothing changed.
    if (target) {
        switch (platform::Prompts().MessageDlg(BoxOwner(), QStringLiteral("Use dropped file as Alpha Mask?"),
                                               platform::PromptIcon::Confirmation,
                                               platform::PromptButtons::YesNoCancel)) {
            case platform::PromptResult::Yes: asMask = true; break;
            case platform::PromptResult::No: break;
            default: return;
        }
    }
    if (asMask) {
        // A mask comes from a single file; further files of the same drop are not used.
        AddAlphaMask(files.first(), target);
        return;
    }
    // A file that fails to load shows its own box, and the loop goes on with the next one.
    for (const QString& file : files) AddTextureFromFile(file);
}

// Creates the texture with no size, sets its wrap mode and then lets the loader fill it. The
// thumbnail comes last, as its picture is made from the loaded pixels.
bool TTextureForm::AddTextureFromFile(const QString& path) {
    const QString name = TextureNameFromFile(path);
    vn3d::TTextureClass* texture = table_->AddTexture(0, 0, Wide(name));
    {
        // Held only while the wrap mode is set and released before loading, so the lock taken here
        // is not held while a failure box waits for the user.
        auto lock = table_->Lock();
        texture->WrapMode = cbTile->isChecked() ? vn3d::kTextureWrapRepeat : kWrapClamp;
    }
    if (!texture->LoadTextureFile(Wide(path))) {
        ShowLoadFailure(path, *texture);
        return false;
    }
    AddThumbnail(TexturePicture(texture), name, texture);
    return true;
}

void TTextureForm::ShowLoadFailure(const QString& path, const vn3d::TTextureClass& texture) {
    // A file the loader could not open is explained in the system's words;
    // a file it read and refused, in the loader's own ("Bad Size! Use power
    // of 2").
    QString reason;
    // FileOpenFailure may give no text; the check below then falls back to the loader's message,
    // so this case still shows a reason where there is one.
    if (texture.Message == vn3d::kMsgCannotOpen) reason = FileOpenFailure(PathOf(path));
    // The loader's message is a byte string in code page 1252 and has to be converted before Qt
    // can show it.
    if (reason.isEmpty()) reason = QString::fromStdU16String(platform::Cp1252ToUtf16(texture.Message));
    ShowFileFailure(BoxOwner(), QStringLiteral("Cannot open"), path, reason);
}

// The palette unit sets MainWindow, so boxes then belong to the main window; a palette used alone
// owns its boxes itself.
QWidget* TTextureForm::BoxOwner() { return MainWindow ? MainWindow : this; }

// Loads the mask as a texture of the table, without a thumbnail, and turns its brightness into the
// target's alpha. The target's colours are not touched.
void TTextureForm::AddAlphaMask(const QString& path, TMyImage* target) {
    vn3d::TTextureClass* mask = table_->AddTexture(0, 0, Wide(TextureNameFromFile(path)));
    if (!mask->LoadTextureFile(Wide(path))) {
        ShowLoadFailure(path, *mask);
        return;
    }
    if (!mask->HasPixels()) return;
    if (!target || !target->Texture) return;
    auto lock = table_->Lock();
    std::vector<std::uint8_t>& pixels = target->Texture->Pixels;
    // The shorter buffer sets the end, rounded down to whole pixels. Pixels are matched by their
    // place in the buffer: a 4 by 4 mask on an 8 by 8 texture changes the first 16 pixels, and the
    // other 48 keep their alpha.
    const std::size_t n = std::min(pixels.size(), mask->Pixels.size()) / 4 * 4;
    for (std::size_t i = 0; i < n; i += 4) {
        // Added as int, since three bytes can reach 765. A mask pixel of 255, 128, 0 sums to 383
        // and gives an alpha of 127.
        const int sum = mask->Pixels[i] + mask->Pixels[i + 1] + mask->Pixels[i + 2];
        pixels[i + 3] = static_cast<std::uint8_t>(sum / 3);
    }
    // Both marks are set under the same lock as the pixels, so a reader that takes the lock sees
    // the new alpha and the marks together.
    target->Texture->ReUpload = 1;
    table_->Changed = 1;
}

// ============================================================================
// Popup menu
// ============================================================================

void TTextureForm::contextMenuEvent(QContextMenuEvent* e) {
    // Chooses the thumbnail and sets the menu entries before the menu appears. popup returns at
    // once, so the choice has to last in ChosenThumbnail until a command runs.
    TexturesPopupMenuPopup(e->globalPos());
    TexturesPopupMenu->popup(e->globalPos());
}

void TTextureForm::TexturesPopupMenuPopup(const QPoint& globalPos) {
    // Null when the click was on empty space. Edit and Rename are then disabled, while Export
    // stays enabled and checks for itself.
    ChosenThumbnail = ThumbnailAt(globalPos);
    miEdit->setEnabled(ChosenThumbnail != nullptr);
    miRename->setEnabled(ChosenThumbnail != nullptr);
    const QClipboard* clipboard = QGuiApplication::clipboard();
    const QMimeData* data = clipboard ? clipboard->mimeData() : nullptr;
    // Only asks whether the clipboard offers an image; its size is checked in miPasteClick.
    miPaste->setEnabled(data && data->hasImage());
}

void TTextureForm::miNewClick() {
    // The dialog is made on first use and kept, so its name and both sizes are reset below before
    // each run.
    if (!NewTextureForm) NewTextureForm = new TNewTextureForm(this);
    NewTextureForm->eName->setText(QString::fromStdString(table_->UniqueName()));
    NewTextureForm->cbWidth->setCurrentIndex(0);
    NewTextureForm->cbHeight->setCurrentIndex(0);
    if (NewTextureForm->exec() != QDialog::Accepted) return;
    const QString name = NewTextureForm->eName->text();
    const std::int32_t w = NewTextureForm->TextureWidth();
    const std::int32_t h = NewTextureForm->TextureHeight();
    // This image becomes the thumbnail's picture; the texture in the table is created from the
    // size and name alone.
    QImage white(w, h, QImage::Format_RGB888);
    white.fill(Qt::white);
    vn3d::TTextureClass* texture = table_->AddTexture(w, h, Wide(name));
    AddThumbnail(white, name, texture);
}

void TTextureForm::miEditClick() { EditThumbnail(ChosenThumbnail); }

void TTextureForm::EditThumbnail(TMyImage* image) {
    // folder_ is empty when start-up could not make the temporary folder; there is then nowhere to
    // save the file.
    if (!image || folder_.isEmpty()) return;
    const QString path = folder_ + QStringLiteral("/") + FileNameOf(image->Hint()) + QStringLiteral(".bmp");
    QImage picture = image->Picture();
    // A thumbnail without a picture is edited as a white image of the texture's size. If the
    // texture has no size either, the picture stays null and the check below ends the command.
    if (picture.isNull() && image->Texture && image->Texture->Width > 0 && image->Texture->Height > 0) {
        picture = QImage(image->Texture->Width, image->Texture->Height, QImage::Format_RGB888);
        picture.fill(Qt::white);
    }
    if (picture.isNull() || !picture.convertToFormat(QImage::Format_RGB888).save(path, "BMP")) return;
    // Marks the thumbnail as edited: TextureFolderChanged skips those without an EditFile. Set
    // only after a successful save.
    image->EditFile = path;
    // The palette's own save is no edit: only later writes reload.
    image->LastWriteTime = LastWriteTimeOf(path);
    // Watching begins before the paint program starts, so that even its first save is noticed.
    WatchFile(path);
    if (StartPaintProgram) StartPaintProgram(path);
}

void TTextureForm::miRenameClick() {
    TMyImage* image = ChosenThumbnail;
    if (!image || !image->Texture) return;
    if (!TextureRenameForm) TextureRenameForm = new TTextureRenameForm(this);
    std::u16string current;
    {
        // Held only to copy the name. The dialog below waits for the user, and holding the lock
        // that long would stall other threads that need the table.
        auto lock = table_->Lock();
        current = image->Texture->Name;
    }
    std::optional<std::u16string> name = TextureRenameForm->Execute(current);
    if (!name) return;
    // The next edit uses a file named after the new hint. A file already being edited keeps its
    // old name in EditFile, so its saves still reach this thumbnail.
    image->SetHint(QString::fromStdU16String(*name));
    auto lock = table_->Lock();
    image->Texture->Name = *name;
}

void TTextureForm::miPasteClick() {
    const QClipboard* clipboard = QGuiApplication::clipboard();
    const QMimeData* data = clipboard ? clipboard->mimeData() : nullptr;
    QImage picture;
    // Checked again although the menu did so, because the clipboard can change in between. Without
    // an image the picture stays null and gets the same message as a bad size.
    if (data && data->hasImage()) picture = qvariant_cast<QImage>(data->imageData());
    // One side a power of two is enough.
    if (picture.isNull() || !(vn3d::IsPowerOfTwo(picture.width()) || vn3d::IsPowerOfTwo(picture.height()))) {
        platform::Prompts().MessageDlg(BoxOwner(), QString::fromLatin1(vn3d::kMsgBadSize), platform::PromptIcon::Error,
                                       platform::PromptButtons::Ok);
        return;
    }
    // Clipboard images come in many formats; the loop below relies on exactly 3 bytes per pixel in
    // the order red, green, blue.
    picture = picture.convertToFormat(QImage::Format_RGB888);
    const std::int32_t w = picture.width();
    const std::int32_t h = picture.height();
    const QString name = QString::fromStdString(table_->UniqueName());
    // RGBA rows bottom-up, alpha 255.
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4);
    for (int y = 0; y < h; ++y) {
        // With a height of 4, stored row 0 is read from picture row 3. This is the reverse of the
        // flip in TexturePicture, so the pasted picture can serve unchanged as the thumbnail.
        const std::uint8_t* src = picture.constScanLine(h - 1 - y);
        std::uint8_t* dst = pixels.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(w) * 4;
        for (int x = 0; x < w; ++x) {
            dst[x * 4] = src[x * 3];
            dst[x * 4 + 1] = src[x * 3 + 1];
            dst[x * 4 + 2] = src[x * 3 + 2];
            dst[x * 4 + 3] = 255;
        }
    }
    vn3d::TTextureClass* texture = table_->AddTexture(w, h, Wide(name));
    {
        // The pixels were prepared without the lock, so it covers only the move, the conversion
        // and the mark.
        auto lock = table_->Lock();
        texture->Pixels = std::move(pixels);
        texture->RGBAToDIB();
        table_->Changed = 1;
    }
    AddThumbnail(picture, name, texture);
}

void TTextureForm::miExportClick() {
    TMyImage* image = ChosenThumbnail;
    // Does nothing when the menu was opened over empty space, since Export is not disabled there.
    if (!image || !image->Texture) return;
    platform::FileDialogRequest request;
    request.Title = QStringLiteral("Save");
    request.Filters = {{QStringLiteral("Raw Image Data"), QStringLiteral("*.img")}};
    request.FilterIndex = 1;
    request.DefaultExtension = QStringLiteral("img");
    std::optional<QString> file = platform::Prompts().SaveFileName(this, request);
    // Nothing comes back when the save dialog is cancelled.
    if (!file) return;
    image->Texture->SaveRawImage(Wide(*file));
}

// ============================================================================
// Reloading edited textures
// ============================================================================

void TTextureForm::WatchFile(const QString& path) {
    // QFileSystemWatcher drops a file once it is deleted or replaced, so a path may have to be
    // added again after each save. The test avoids adding it twice, and a missing file waits for a
    // later folder signal.
    if (Watcher && !Watcher->files().contains(path) && QFileInfo::exists(path)) Watcher->addPath(path);
}

// Runs for every watcher signal without knowing which file changed, so it goes through all
// thumbnails and lets the write times decide.
void TTextureForm::TextureFolderChanged() {
    for (TMyImage* image : thumbnails_) {
        if (image->EditFile.isEmpty() || !image->Texture) continue;
        // A file that cannot be read is not reloaded.
        const std::optional<std::filesystem::file_time_type> t = LastWriteTimeOf(image->EditFile);
        if (!t) continue;
        // Comes before the time check, so a file that was renamed into place is watched again even
        // when it needs no reload.
        WatchFile(image->EditFile);
        // The save made by EditThumbnail has exactly the stored time and is skipped here. With no
        // stored time the file is loaded.
        if (image->LastWriteTime && *t <= *image->LastWriteTime) continue;
        // Stored before loading, so a file that fails to load is not tried again on each signal
        // but only after a newer write.
        image->LastWriteTime = t;
        // Loads into the same texture object, so pointers to it stay valid. On failure the
        // thumbnail keeps its old picture.
        if (image->Texture->LoadTextureFile(Wide(image->EditFile))) image->SetPicture(TexturePicture(image->Texture));
    }
}

// ============================================================================
// The palette unit
// ============================================================================

namespace {

class TTexturePaletteUnitImpl : public TTexturePaletteUnit {
public:
    // The palette has no Qt parent and belongs to the unique_ptr, while the attribute dialog is a
    // child of the main form, which deletes it; hence the plain pointer.
    explicit TTexturePaletteUnitImpl(TMainForm& form)
        : palette_(std::make_unique<TTextureForm>()), attributes_(new TTextureAttributeForm(&form)) {
        palette_->MainWindow = &form;
    }

    QWidget* PaletteWindow() override { return palette_.get(); }
    void DropFiles(const QStringList& files, const QPoint& globalPos) override {
        palette_->DropFiles(files, globalPos);
    }
    vn3d::TBaseTextureClass* DraggedTexture(const QDropEvent* e) override {
        // The event's source is null for a drag from another program; DraggedTexture then goes by
        // the data alone.
        return e ? palette_->DraggedTexture(e->source(), e->mimeData()) : nullptr;
    }
    // Execute's result is dropped here, so the caller does not learn whether the user changed the
    // element.
    void ExecuteTextureAttributes(vn3d::TElementRecord* element) override { attributes_->Execute(element); }

private:
    std::unique_ptr<TTextureForm> palette_;
    TTextureAttributeForm* attributes_;
};

std::unique_ptr<TTexturePaletteUnit> MakeTexturePaletteUnit(TMainForm& form) {
    return std::make_unique<TTexturePaletteUnitImpl>(form);
}

}  // namespace

// Only stores the factory in the hook; the palette and its dialog are built when the hook is
// called with the main form. The factory is local to this file, so the hook is the way to reach it
// from outside.
void InitTexturePaletteUnit() { CreateTexturePaletteUnit = &MakeTexturePaletteUnit; }

}  // namespace vantor
