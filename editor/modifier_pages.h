#pragma once
// The modifier side panel: the modifier combo lists the modifiers of the
// single selected element (the last one first), "New..." adds one, and the
// chosen modifier shows its settings page: the UVW map page (mapping kind
// and orientation) or the skin page (its bones, their envelope radii, and
// collecting the vertices no bone has). The modifiers are the engine's; a
// page never owns the modifier it shows.
//
// A page checks before every action that its modifier still belongs to the
// main window's model, so a page left showing a modifier whose element was
// deleted, or a model that was closed, does nothing instead of touching
// freed memory. Structural changes of a skin (bones added or removed,
// influences rebuilt) run while the view is paused, since its threads draw
// the shown bone and deform with the bone list.
//
// GUI thread only.

#include <QDialog>
#include <QObject>
#include <QWidget>

#include <memory>

#include "editor/editor_units.h"
#include "engine/modifier_skin.h"
#include "engine/modifier_uvw.h"
#include "engine/modifiers.h"

class QButtonGroup;
class QGroupBox;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QPushButton;
class QRadioButton;

namespace vantor {

class TMainForm;

// ============================================================================
// Pages
// ============================================================================

// The base of the settings pages: the modifier shown and its model.
class TModifierForm : public QWidget {
    Q_OBJECT
public:
    TModifierForm(TMainForm& mainForm, QWidget* parent);

    // The modifier shown (nullptr for none).
    virtual vn3d::TVN_ModifierObject* GetModifier() const { return Modifier; }
    // Shows a modifier; nullptr detaches.
    virtual void SetModifier(vn3d::TVN_ModifierObject* modifier) { Modifier = modifier; }
    // Finishes editing before the page is hidden.
    virtual void Commit() {}
    // Forgets the modifier without touching it (the model may be gone).
    virtual void Detach() {}

    vn3d::TVN_ModifierObject* Modifier = nullptr;
    // Set by the main window's side before the page is shown.
    vn3d::TModelRecord* Model = nullptr;

protected:
    // Whether the modifier shown still belongs to the open model.
    bool ModifierAlive() const;
    // wm_ViewNotify 8: the model is modified.
    void NotifyModified();

    TMainForm& mainForm_;
};

// The UVW map page: mapping kind (Box, Plane, Sphere, Cylinder) and
// orientation (xy, xz, yz).
class TModForm_UVWMap : public TModifierForm {
    Q_OBJECT
public:
    TModForm_UVWMap(TMainForm& mainForm, QWidget* parent);

    void SetModifier(vn3d::TVN_ModifierObject* modifier) override;
    void Detach() override;

    // The UVW modifier shown.
    vn3d::TUVWModifierObject* UVWModifier = nullptr;
    // Set while the page fills its controls: no change is applied then.
    std::uint8_t Updating = 0;

    QGroupBox* rgMapping;
    QGroupBox* rgOrientation;
    QButtonGroup* MappingButtons;
    QButtonGroup* OrientationButtons;
    QRadioButton* rbMapping[4];
    QRadioButton* rbOrientation[3];

public slots:
    // A click on either radio group: the modifier takes both settings and
    // the texture coordinates are computed again.
    void DoMappingChange();
};

// The skin page: the skin's explicitly added bones and their radii.
class TModForm_SkinMap : public TModifierForm {
    Q_OBJECT
public:
    TModForm_SkinMap(TMainForm& mainForm, QWidget* parent);

    void SetModifier(vn3d::TVN_ModifierObject* modifier) override;
    void Commit() override;
    void Detach() override;

    // The bone of a line of lbBones (nullptr when it is no longer the
    // skin's).
    vn3d::TVN3D_Bone* BoneOf(const QListWidgetItem* item) const;
    // Whether an element may become one of the skin's bones: a bone element
    // away from its parent's origin, whose parent is a bone too, without a
    // bone in the skin yet.
    bool EligibleBone(const vn3d::TElementRecord* element) const;

    vn3d::TSkinModifierObject* Skin = nullptr;

    QListWidget* lbBones;
    QPushButton* bAdd;
    QPushButton* bRemove;
    QGroupBox* gbBoneParameters;
    QLineEdit* eBaseRadius;
    QLineEdit* eTipRadius;
    QPushButton* bCollectExtraneous;

public slots:
    void lbBonesClick(QListWidgetItem* item);
    void eBaseRadiusExit();
    void eTipRadiusExit();
    void bAddClick();
    void bRemoveClick();
    void bCollectExtraneousClick();

private:
    // The skin when it still belongs to the open model, else nullptr.
    vn3d::TSkinModifierObject* LiveSkin() const;
    void RadiusExit(QLineEdit* edit, bool baseRadius);
    void AddBoneLine(const QString& name, vn3d::TVN3D_Bone* bone);
    void ShowNoBone();
};

// "Select Modifier": the types a new modifier may have.
class TSelectModifierForm : public QDialog {
    Q_OBJECT
public:
    explicit TSelectModifierForm(QWidget* parent = nullptr);

    QListWidget* lbList;
    QPushButton* bOk;
    QPushButton* bCancel;
};

// ============================================================================
// The main window's side
// ============================================================================

class TModifierPages : public QObject, public TModifierPagesUnit {
    Q_OBJECT
public:
    explicit TModifierPages(TMainForm& form);
    ~TModifierPages() override;

    void FillModifierList() override;
    void CommitAndHidePages() override;
    void DetachModifierPages() override;

    TModForm_UVWMap* UVWPage;
    TModForm_SkinMap* SkinPage;
    TSelectModifierForm* SelectModifierForm;

public slots:
    // The combo's choice changed: the chosen modifier becomes the active one
    // and shows its page.
    void evChangeModifierSelection();
    void bNewModifierClick();

private:
    // The selected element when exactly one is selected, else nullptr.
    vn3d::TElementRecord* SingleSelected() const;

    TMainForm& form_;
};

// Installs the modifier pages into the main window.
void InitModifierPagesUnit();

}  // namespace vantor
