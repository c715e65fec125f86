#pragma once
// The parts of the editor that plug into the main window: the DXF reader,
// the texture palette with its dialogs, the modifier pages and the
// animation panel's key-frame views with the animation dialogs.
//
// Each is installed at start-up by its unit's init function (listed in
// VANTOR_UNIT_INITS by editor/panels.cmake; InitEditorUnits calls them in
// that order, before the main window is made). A unit that is not
// installed leaves its place empty: opening a DXF file opens nothing, the
// texture and modifier panels stay empty, the animation panel shows no keys
// and its dialogs do not open; nothing else changes.

#include <QPoint>
#include <QStringList>

#include <memory>
#include <string>

#include "engine/model_records.h"
#include "engine/textures.h"

class QDropEvent;
class QWidget;

namespace vantor {

class TMainForm;

// ----------------------------------------------------------------------------
// DXF reader
// ----------------------------------------------------------------------------

// A new model from an ASCII DXF file, or nil when it cannot be opened. Logs
// with TMainForm::AddLoadLog, shows TMainForm::ProgressForm and polls
// TMainForm::Cancelled.
using TDxfReader = vn3d::TModelPtr (*)(TMainForm& form, const std::u16string& fileName);
extern TDxfReader LoadDxfProc;

// ----------------------------------------------------------------------------
// Texture palette (the TTextureForm window and the texture dialogs)
// ----------------------------------------------------------------------------
class TTexturePaletteUnit {
public:
    virtual ~TTexturePaletteUnit() = default;
    // The palette window; the main window places it borderless at 0, 0 in
    // its texture panel the first time the panel is shown and gives it the
    // client height.
    virtual QWidget* PaletteWindow() = 0;
    // Picture files (".bmp", ".jpg", ".jpeg", ".img", ".imgx") dropped on
    // the main window, with the drop position in global coordinates.
    virtual void DropFiles(const QStringList& files, const QPoint& globalPos) = 0;
    // The texture of the thumbnail a drag over the view carries; nullptr
    // when the drag did not start at a thumbnail.
    virtual vn3d::TBaseTextureClass* DraggedTexture(const QDropEvent* e) = 0;
    // Textures > Adjust...: the texture attribute dialog for the element.
    virtual void ExecuteTextureAttributes(vn3d::TElementRecord* element) = 0;
};

// ----------------------------------------------------------------------------
// Modifier pages
// ----------------------------------------------------------------------------
// The unit works the main window's ModifierCombo and bNewModifier and
// shows its pages in ModifierPanel.
class TModifierPagesUnit {
public:
    virtual ~TModifierPagesUnit() = default;
    // Refills the modifier combo from the selection (FillModifierList).
    virtual void FillModifierList() = 0;
    // The view is about to change the selection: every visible page
    // commits, forgets its modifier and hides.
    virtual void CommitAndHidePages() = 0;
    // The model closes: the combo is emptied and every page detaches.
    virtual void DetachModifierPages() = 0;
};

// ----------------------------------------------------------------------------
// Animation panel: key-frame views and animation dialogs
// ----------------------------------------------------------------------------
// The unit puts its views into the main window's AnimationScrollerPanel
// (quick view left, key-frame view filling the rest beside
// AnimationScrollBar).
class TAnimationUnit {
public:
    virtual ~TAnimationUnit() = default;
    // The first selected element to both views when exactly one is
    // selected, else none (ShowKeyFramesOfSelection).
    virtual void ShowKeyFramesOfSelection() = 0;
    // The current frame changed: repaint the quick view and scroll the
    // key-frame view to the frame.
    virtual void FrameChanged() = 0;
    // "&New Animation..."; keepPose: CTRL was held.
    virtual void NewAnimation(bool keepPose) = 0;
    // "Animation P&roperties...".
    virtual void AnimationProperties() = 0;
};

// Factories of the units, set by their init functions; nullptr leaves the
// place empty.
using TTexturePaletteFactory = std::unique_ptr<TTexturePaletteUnit> (*)(TMainForm& form);
using TModifierPagesFactory = std::unique_ptr<TModifierPagesUnit> (*)(TMainForm& form);
using TAnimationUnitFactory = std::unique_ptr<TAnimationUnit> (*)(TMainForm& form);
extern TTexturePaletteFactory CreateTexturePaletteUnit;
extern TModifierPagesFactory CreateModifierPagesUnit;
extern TAnimationUnitFactory CreateAnimationUnit;

// Runs the init function of every unit the build has (generated).
void InitEditorUnits();

}  // namespace vantor
