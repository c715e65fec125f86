#pragma once
// The texture palette ("Textures"): the editor's textures as 40 x 40
// thumbnails. It owns the editor's one texture table, which it makes the
// engine's current table while it lives; the table starts with seven solid
// colour swatches whose positions the engine's overlays rely on (2 "Red" for
// the selection wire, 3 "Green" for dummies, 6 "Yellow" for bones).
//
// The user fills the palette by dropping picture files (on a thumbnail they
// may become its alpha mask), pasting a picture, or making blank textures;
// drags a thumbnail onto an element in the view to texture it; edits a
// texture in the desktop's paint program (its changes are picked up when
// the file in the palette's temporary folder changes); renames and exports
// textures.
//
// GUI thread only. The texture table is shared with the view's render
// thread, which uploads what the palette loads; texture fields are changed
// under the table's lock.

#include <QImage>
#include <QLabel>
#include <QPoint>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "engine/textures.h"

class QAction;
class QCheckBox;
class QFileSystemWatcher;
class QLineEdit;
class QMenu;
class QMimeData;
class QTemporaryDir;

namespace vantor {

class TNewTextureForm;
class TTextureForm;
class TTextureRenameForm;

// The format of a thumbnail drag: "process id:palette:texture index".
inline constexpr const char* kTextureDragFormat = "application/x-vantor-texture";

// One thumbnail: its picture stretched to 40 x 40, its hint (the texture's
// name, shown as a tooltip), the file it is being edited in and the texture.
class TMyImage : public QLabel {
    Q_OBJECT
public:
    TMyImage(TTextureForm* form, QWidget* parent);

    QString Hint() const { return toolTip(); }
    void SetHint(const QString& hint) { setToolTip(hint); }
    void SetPicture(const QImage& picture);
    const QImage& Picture() const { return picture_; }

    // The last-write time seen for the edit file (none until it is read).
    std::optional<std::filesystem::file_time_type> LastWriteTime;
    // The file the picture is edited in; empty until Edit is used.
    QString EditFile;
    vn3d::TTextureClass* Texture = nullptr;
    // Runs on a double click (the swatches edit themselves).
    std::function<void(TMyImage*)> OnDoubleClick;

protected:
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;

private:
    TTextureForm* form_;
    QImage picture_;
    QPoint pressPos_;
    bool pressed_ = false;
};

class TTextureForm : public QWidget {
    Q_OBJECT
public:
    // Makes the texture table with its swatches and installs it as the
    // current table; makes the temporary folder and starts watching it.
    explicit TTextureForm(QWidget* parent = nullptr);
    // Stops watching, deletes the temporary folder with its files, frees the
    // table and gives the engine back the table it had before.
    ~TTextureForm() override;

    vn3d::TTextureTable* Table() const { return table_.get(); }
    // The palette's temporary folder (empty when it could not be made).
    const QString& Folder() const { return folder_; }
    const std::vector<TMyImage*>& Thumbnails() const { return thumbnails_; }
    // The thumbnail of the texture, or nullptr.
    TMyImage* ThumbnailOf(const vn3d::TBaseTextureClass* texture) const;
    // The thumbnail under the point (global coordinates), or nullptr.
    TMyImage* ThumbnailAt(const QPoint& globalPos) const;

    // A texture name from a file path: the file's name without folder and
    // extension; 40 characters or more keep their first 38 and get "~".
    static QString TextureNameFromFile(const QString& path);
    // The picture of a texture's pixels (RGBA rows bottom-up); a null image
    // without pixels.
    static QImage TexturePicture(const vn3d::TBaseTextureClass* texture);

    // The data a thumbnail's drag carries.
    QByteArray DragData(const TMyImage* image) const;
    // The texture a drag carries: the texture of its source thumbnail, or,
    // without a source, of the thumbnail its data names; nullptr for a drag
    // that did not start at one of this palette's thumbnails.
    vn3d::TBaseTextureClass* DraggedTexture(const QObject* source, const QMimeData* data) const;

    // ---- Operations (also the handlers of drops and the popup menu) ----
    // Dropped picture files; the thumbnail under the drop point may take the
    // first as its alpha mask.
    void DropFiles(const QStringList& files, const QPoint& globalPos);
    // A new texture loaded from the file, with its thumbnail; when it fails,
    // an error box over the editor's window naming the file and why (the
    // texture stays in the table without a thumbnail).
    bool AddTextureFromFile(const QString& path);
    // The file loaded as a new texture whose brightness becomes the target
    // texture's alpha; a file that does not load is named in the same box.
    void AddAlphaMask(const QString& path, TMyImage* target);
    // The popup menu opens at the point: the thumbnail under it is chosen,
    // and the items are enabled for it and for the clipboard.
    void TexturesPopupMenuPopup(const QPoint& globalPos);
    // Reloads every thumbnail whose edit file was written since it was last
    // seen (wm_TextureFolderChanged).
    void TextureFolderChanged();

    // The transparency colour read at drops with "&Use Transparency".
    std::int32_t TransparencyR = 0;
    std::int32_t TransparencyG = 0;
    std::int32_t TransparencyB = 0;
    // Where the next thumbnail goes.
    QPoint NextThumbnailPos{8, 8};
    // The thumbnail under the cursor when the popup menu last opened.
    TMyImage* ChosenThumbnail = nullptr;
    // Opens a file in the desktop's paint program; false when it cannot be
    // started (nothing is reported). Tests replace it.
    std::function<bool(const QString& path)> StartPaintProgram;
    // The editor's window, over which the palette's boxes stand (the palette
    // itself may be hidden, or a window of its own).
    QWidget* MainWindow = nullptr;

    // ---- Controls ----
    QWidget* ThumbnailPanel;
    QCheckBox* cbUseTransparency;
    QLineEdit* eR;
    QLineEdit* eG;
    QLineEdit* eB;
    QCheckBox* cbTile;
    QMenu* TexturesPopupMenu;
    QAction* miNew;
    QAction* miEdit;
    QAction* miRename;
    QAction* miPaste;
    QAction* miExport;
    QFileSystemWatcher* Watcher = nullptr;
    // Made on first use.
    TNewTextureForm* NewTextureForm = nullptr;
    TTextureRenameForm* TextureRenameForm = nullptr;

public slots:
    void miNewClick();
    void miEditClick();
    void miRenameClick();
    void miPasteClick();
    void miExportClick();

protected:
    void contextMenuEvent(QContextMenuEvent* e) override;
    void dragEnterEvent(QDragEnterEvent* e) override;
    void dropEvent(QDropEvent* e) override;

private:
    void AddSwatch(const char* name, const std::uint8_t rgba[4], const std::uint8_t thumbnail[3]);
    TMyImage* AddThumbnail(const QImage& picture, const QString& hint, vn3d::TTextureClass* texture);
    void PlaceThumbnail(TMyImage* image);
    void EditThumbnail(TMyImage* image);
    // The error box of a picture the loader refused: the file's name and why.
    void ShowLoadFailure(const QString& path, const vn3d::TTextureClass& texture);
    // The window the palette's boxes stand over.
    QWidget* BoxOwner();
    // Watches the edit file again after a save replaced it.
    void WatchFile(const QString& path);

    std::unique_ptr<vn3d::TTextureTable> table_;
    vn3d::TBaseTextureTable* previousTable_ = nullptr;
    std::vector<TMyImage*> thumbnails_;
    QString folder_;
};

// Installs the palette unit (the palette window and the texture attribute
// dialog) into the main window.
void InitTexturePaletteUnit();

}  // namespace vantor
