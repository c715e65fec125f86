// The modifier pages (UVW map and skin), the modifier type chooser, and the
// main window's side: the modifier combo, "New..." and showing the page of
// the chosen modifier.

#include "editor/modifier_pages.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <algorithm>

#include "editor/dialog_parts.h"
#include "editor/main_form.h"
#include "editor/number_text.h"
#include "editor/select_element_form.h"
#include "editor/window_messages.h"
#include "engine/vector_math.h"

namespace vantor {

namespace {

// A pause of the view for the length of a scope (when the view runs).
class TPausedView {
public:
    // Keeps what PauseRendering returned, so the destructor resumes only a view that this object
    // paused.
    explicit TPausedView(TMainForm& form) : form_(form), paused_(form.View().PauseRendering()) {}
    ~TPausedView() {
        if (paused_) form_.View().ResumeRendering();
    }
    // A copy would resume the view a second time, and too early.
    TPausedView(const TPausedView&) = delete;
    TPausedView& operator=(const TPausedView&) = delete;

private:
    TMainForm& form_;
    bool paused_;
};

// Whether the modifier is one of the model's (an element's list holds it).
bool ModelHasModifier(const vn3d::TModelRecord* model, const vn3d::TVN_ModifierObject* modifier) {
    // The modifier's address is only compared, never followed, so a page may ask about a modifier
    // that was deleted together with its model.
    if (!model || !modifier) return false;
    for (const auto& e : *model->Elements) {
        const vn3d::TBaseModifierList* list = e->Modifiers.get();
        if (!list) continue;
        for (int i = 0; i < list->Count(); ++i)
            if (list->Get(i) == modifier) return true;
    }
    return false;
}

}  // namespace

// ============================================================================
// TModifierForm
// ============================================================================

TModifierForm::TModifierForm(TMainForm& mainForm, QWidget* parent) : QWidget(parent), mainForm_(mainForm) {}

// The order matters: the remembered Model is compared with the open one before its elements are
// walked, because it may point at a model that has been closed.
bool TModifierForm::ModifierAlive() const {
    return Modifier && Model && Model == mainForm_.Model() && ModelHasModifier(Model, Modifier);
}

// Goes through the main window's message handler, so the page never sets the modified state
// itself.
void TModifierForm::NotifyModified() {
    SendWindowMessage(&mainForm_, wm_ViewNotify, vnModified, 0, nullptr);
}

// ============================================================================
// UVW map page
// ============================================================================

TModForm_UVWMap::TModForm_UVWMap(TMainForm& mainForm, QWidget* parent) : TModifierForm(mainForm, parent) {
    setObjectName(QStringLiteral("ModForm_UVWMap"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // Builds one captioned box of radio buttons. Each button's id is its index in the items, and
    // DoMappingChange stores that id as Kind or Orientation, so the order of the captions is part
    // of the model data and must not be changed.
    auto group = [this, layout](const QString& caption, const char* name, const QStringList& items,
                                QButtonGroup*& buttons, QRadioButton** radios) {
        auto* box = new QGroupBox(caption, this);
        box->setObjectName(QString::fromLatin1(name));
        auto* column = new QVBoxLayout(box);
        buttons = new QButtonGroup(box);
        for (int i = 0; i < items.size(); ++i) {
            radios[i] = new QRadioButton(items[i], box);
            buttons->addButton(radios[i], i);
            column->addWidget(radios[i]);
        }
        layout->addWidget(box);
        return box;
    };
    rgMapping = group(QStringLiteral("&Mapping:"), "rgMapping", {"Box", "Plane", "Sphere", "Cylinder"},
                      MappingButtons, rbMapping);
    rgOrientation =
        group(QStringLiteral("&Orientation:"), "rgOrientation", {"xy", "xz", "yz"}, OrientationButtons, rbOrientation);
    layout->addStretch();
    // idClicked comes from clicks only, not from the setChecked calls in SetModifier. One handler
    // serves both groups because it reads both choices anyway.
    connect(MappingButtons, &QButtonGroup::idClicked, this, &TModForm_UVWMap::DoMappingChange);
    connect(OrientationButtons, &QButtonGroup::idClicked, this, &TModForm_UVWMap::DoMappingChange);
}

void TModForm_UVWMap::SetModifier(vn3d::TVN_ModifierObject* modifier) {
    Modifier = modifier;
    // The cast gives null for a null modifier or one of another type, and the page then ignores
    // clicks.
    UVWModifier = dynamic_cast<vn3d::TUVWModifierObject*>(modifier);
    if (!UVWModifier) return;
    // DoMappingChange returns at once while this is set, so showing a modifier's settings cannot
    // write them back.
    Updating = 1;
    // Values beyond the known buttons show the first choice without changing the modifier. A Kind
    // of 7 shows as Box and stays 7 until a click in either group, which stores both shown choices
    // and so makes it 0.
    const int kind = UVWModifier->Kind <= 3 ? UVWModifier->Kind : 0;
    const int orientation = UVWModifier->Orientation <= 2 ? UVWModifier->Orientation : 0;
    rbMapping[kind]->setChecked(true);
    rbOrientation[orientation]->setChecked(true);
    Updating = 0;
}

// May run after the model is destroyed, as CloseModel does it in that order, so the modifier must
// not be touched here, only forgotten.
void TModForm_UVWMap::Detach() {
    Modifier = nullptr;
    UVWModifier = nullptr;
}

void TModForm_UVWMap::DoMappingChange() {
    if (Updating || !UVWModifier || !ModifierAlive()) return;
    const int kind = MappingButtons->checkedId();
    const int orientation = OrientationButtons->checkedId();
    // checkedId is -1 when no button is checked; the clamp turns that into 0, where a plain cast
    // to a byte would store 255.
    UVWModifier->Kind = static_cast<std::uint8_t>(std::clamp(kind, 0, 3));
    UVWModifier->Orientation = static_cast<std::uint8_t>(std::clamp(orientation, 0, 2));
    // The new settings take effect on the model only through this call, so it has to follow both
    // assignments.
    vn3d::ApplyModifiers(Model, vn3d::kModUVWSettings);
    NotifyModified();
}

// ============================================================================
// Skin page
// ============================================================================

TModForm_SkinMap::TModForm_SkinMap(TMainForm& mainForm, QWidget* parent) : TModifierForm(mainForm, parent) {
    setObjectName(QStringLiteral("ModForm_SkinMap"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* bonesLabel = new QLabel(QStringLiteral("Bones:"), this);
    lbBones = new QListWidget(this);
    lbBones->setObjectName(QStringLiteral("lbBones"));
    // Sorting by name means a row number says nothing about a bone's index in the skin. Each line
    // therefore carries its bone's address, and BoneOf turns it back into a bone.
    lbBones->setSortingEnabled(true);
    lbBones->setSelectionMode(QAbstractItemView::ExtendedSelection);
    layout->addWidget(bonesLabel);
    layout->addWidget(lbBones, 1);
    auto* buttons = new QHBoxLayout;
    bAdd = new QPushButton(QStringLiteral("&Add..."), this);
    bAdd->setObjectName(QStringLiteral("bAdd"));
    bRemove = new QPushButton(QStringLiteral("&Remove"), this);
    bRemove->setObjectName(QStringLiteral("bRemove"));
    buttons->addWidget(bAdd);
    buttons->addWidget(bRemove);
    layout->addLayout(buttons);
    gbBoneParameters = new QGroupBox(QStringLiteral("Bone &Parameters:"), this);
    gbBoneParameters->setObjectName(QStringLiteral("gbBoneParameters"));
    auto* form = new QFormLayout(gbBoneParameters);
    eBaseRadius = AddLabelledEdit(gbBoneParameters, form, QStringLiteral("&Base Radius:"), "eBaseRadius",
                                  QStringLiteral("0.00"));
    eTipRadius = AddLabelledEdit(gbBoneParameters, form, QStringLiteral("&Tip Radius:"), "eTipRadius",
                                 QStringLiteral("0.00"));
    layout->addWidget(gbBoneParameters);
    bCollectExtraneous = new QPushButton(QStringLiteral("Collect Extraneous Vertices"), this);
    bCollectExtraneous->setObjectName(QStringLiteral("bCollectExtraneous"));
    layout->addWidget(bCollectExtraneous);
    // The radius boxes open only when lbBonesClick has a bone to show.
    eBaseRadius->setEnabled(false);
    eTipRadius->setEnabled(false);

    connect(lbBones, &QListWidget::itemClicked, this, &TModForm_SkinMap::lbBonesClick);
    // editingFinished also comes when the box merely loses the focus, so RadiusExit has to check
    // whether the text was edited.
    connect(eBaseRadius, &QLineEdit::editingFinished, this, &TModForm_SkinMap::eBaseRadiusExit);
    connect(eTipRadius, &QLineEdit::editingFinished, this, &TModForm_SkinMap::eTipRadiusExit);
    connect(bAdd, &QPushButton::clicked, this, &TModForm_SkinMap::bAddClick);
    connect(bRemove, &QPushButton::clicked, this, &TModForm_SkinMap::bRemoveClick);
    connect(bCollectExtraneous, &QPushButton::clicked, this, &TModForm_SkinMap::bCollectExtraneousClick);
}

// The handlers get the skin through here rather than from the Skin field, which can outlive the
// modifier it points to. Null means that there is nothing to edit.
vn3d::TSkinModifierObject* TModForm_SkinMap::LiveSkin() const { return Skin && ModifierAlive() ? Skin : nullptr; }

vn3d::TVN3D_Bone* TModForm_SkinMap::BoneOf(const QListWidgetItem* item) const {
    vn3d::TSkinModifierObject* skin = LiveSkin();
    if (!item || !skin) return nullptr;
    // The address may be stale, so it is only compared by IndexOf before it is given out as a
    // bone.
    auto* bone = reinterpret_cast<vn3d::TVN3D_Bone*>(item->data(Qt::UserRole).value<quintptr>());
    // A line keeps its bone only while the skin still has it.
    return skin->Bones.IndexOf(bone) >= 0 ? bone : nullptr;
}

void TModForm_SkinMap::AddBoneLine(const QString& name, vn3d::TVN3D_Bone* bone) {
    auto* item = new QListWidgetItem(name);
    item->setData(Qt::UserRole, QVariant::fromValue<quintptr>(reinterpret_cast<quintptr>(bone)));
    lbBones->addItem(item);
}

// Leaves both boxes disabled and unmodified, so a late editingFinished finds nothing to store.
void TModForm_SkinMap::ShowNoBone() {
    eBaseRadius->setEnabled(false);
    eTipRadius->setEnabled(false);
    eBaseRadius->setText(QStringLiteral("0.00"));
    eTipRadius->setText(QStringLiteral("0.00"));
    eBaseRadius->setModified(false);
    eTipRadius->setModified(false);
}

void TModForm_SkinMap::SetModifier(vn3d::TVN_ModifierObject* modifier) {
    ShowNoBone();
    lbBones->clear();
    Modifier = modifier;
    Skin = dynamic_cast<vn3d::TSkinModifierObject*>(modifier);
    // Without a skin the page holds no modifier at all, and LiveSkin answers null until the next
    // SetModifier.
    if (!Skin) {
        Modifier = nullptr;
        return;
    }
    // No line is chosen in the refilled list, so the skin must not keep a bone selected from an
    // earlier visit.
    Skin->SelectBone(nullptr);
    // Bones the skin added by itself up the parent chains are not listed.
    for (int i = 0; i < Skin->Bones.Count(); ++i) {
        vn3d::TVN3D_Bone* bone = Skin->Bones.Get(i);
        if (bone->AutoAdded == 0) AddBoneLine(QString::fromStdU16String(vn3d::GetElementName(bone->Element)), bone);
    }
}

// Radii are stored as each box is left, so all that remains is to drop the bone selection.
// LiveSkin guards the case where the modifier is already gone.
void TModForm_SkinMap::Commit() {
    if (vn3d::TSkinModifierObject* skin = LiveSkin()) skin->SelectBone(nullptr);
}

// The pointers are cleared first, so any handler set off by the widget changes below finds no live
// skin. The lines go too, since they hold addresses of bones that may no longer exist.
void TModForm_SkinMap::Detach() {
    Modifier = nullptr;
    Skin = nullptr;
    lbBones->clear();
    ShowNoBone();
}

void TModForm_SkinMap::lbBonesClick(QListWidgetItem* item) {
    vn3d::TSkinModifierObject* skin = LiveSkin();
    if (!skin) return;
    vn3d::TVN3D_Bone* bone = BoneOf(item);
    skin->SelectBone(bone);
    // BoneOf gives null for a line whose bone has left the skin; nothing is shown then, and the
    // radius boxes stay as they were.
    if (!skin->ShownBone) return;
    // The text is rounded to three decimals, so a radius of 1.23456 reads 1.235. Clearing the
    // modified mark below keeps a mere visit to the box from storing the rounded value.
    eBaseRadius->setText(FormatFloat("%0.3f", skin->ShownBone->Radius1));
    eTipRadius->setText(FormatFloat("%0.3f", skin->ShownBone->Radius2));
    eBaseRadius->setModified(false);
    eTipRadius->setModified(false);
    eBaseRadius->setEnabled(true);
    eTipRadius->setEnabled(true);
}

void TModForm_SkinMap::eBaseRadiusExit() { RadiusExit(eBaseRadius, true); }

void TModForm_SkinMap::eTipRadiusExit() { RadiusExit(eTipRadius, false); }

// Stores an edited radius in the shown bone, then has that bone gather its vertices again. Does
// nothing without a live skin, a shown bone or a real edit.
void TModForm_SkinMap::RadiusExit(QLineEdit* edit, bool baseRadius) {
    vn3d::TSkinModifierObject* skin = LiveSkin();
    if (!skin || !skin->ShownBone || !edit->isModified()) return;
    // A radius is a distance: a text that is no number, or one below 0,
    // changes nothing; the box names the field and the edit keeps the text
    // (still marked modified) to be mended.
    const TNumberField field{baseRadius ? QStringLiteral("Base Radius") : QStringLiteral("Tip Radius"),
                             ranges::kZeroOrMore};
    std::optional<float> radius = TakeFloatField(this, field, edit->text());
    if (!radius) return;
    // Cleared once the value is accepted, so a second editingFinished for the same text, such as
    // Enter followed by a loss of focus, does no work.
    edit->setModified(false);
    // The pause starts only after the input was accepted, so the view keeps running while a
    // complaint about the text is on screen. It lasts to the end of the method and covers the
    // notification.
    TPausedView paused(mainForm_);
    vn3d::TVN3D_Bone* bone = skin->ShownBone;
    if (baseRadius) bone->Radius1 = *radius;
    else bone->Radius2 = *radius;
    // Has to follow the new radius, since it gathers the vertices anew for the changed bone. All
    // bones of the skin are then marked for rebuilding, not just this one.
    bone->CollectVertices();
    for (int i = 0; i < skin->Bones.Count(); ++i) skin->Bones.Get(i)->MarkForRebuild();
    NotifyModified();
}

// Offers a bone only if it is offset from a parent that is itself a bone. The topmost bone of a
// chain is therefore left out, as is one at position zero, and so are bones the skin already
// holds.
bool TModForm_SkinMap::EligibleBone(const vn3d::TElementRecord* e) const {
    return e && e->Kind == vn3d::ekBone && vn3d::VectorLength(e->Position) > 0 && e->Parent &&
           e->Parent->Kind == vn3d::ekBone && Skin && !Skin->Bones.FindByElement(e);
}

// Lets the user choose bone elements in the shared chooser and adds each to the skin. The chooser
// hands back lines of text, so the elements are found again by name.
void TModForm_SkinMap::bAddClick() {
    vn3d::TSkinModifierObject* skin = LiveSkin();
    if (!skin) return;
    TSelectElementForm* chooser = mainForm_.SelectElementForm;
    // The chooser belongs to the main window, so its model and filter are set anew before it is
    // run.
    chooser->SetModel(Model);
    chooser->SetFilter([this](const vn3d::TElementRecord* e) { return EligibleBone(e); });
    const bool ok = chooser->Execute() == QDialog::Accepted;
    // The model may have closed while the chooser was up.
    skin = LiveSkin();
    if (ok && skin) {
        TPausedView paused(mainForm_);
        bool added = false;
        for (int row = 0; row < chooser->Lb->count(); ++row) {
            QListWidgetItem* line = chooser->Lb->item(row);
            if (!line->isSelected()) continue;
            const QString name = line->text().trimmed();
            // The search below compares whole names, so blanks around the chooser's text must go
            // first.
            line->setText(name);
            if (name.isEmpty()) continue;
            // The first bone element of that name; a mesh or dummy that
            // shares the name never becomes a bone.
            vn3d::TElementRecord* element = nullptr;
            for (const auto& e : *Model->Elements)
                if (e->Kind == vn3d::ekBone && QString::fromStdU16String(vn3d::GetElementName(e.get())) == name) {
                    element = e.get();
                    break;
                }
            if (!element) continue;
            vn3d::TVN3D_Bone* bone = skin->Bones.FindByElement(element);
            if (bone) {
                // The skin already holds a bone for this element, so a second one must not be
                // added. With AutoAdded at 0 it counts as chosen by the user, and SetModifier will
                // list it from now on.
                bone->AutoAdded = 0;
            } else {
                bone = skin->Bones.Add(std::make_unique<vn3d::TVN3D_Bone>(element));
                // The rest position is the element's origin at the moment of adding, and it is set
                // before the vertices are collected. A bone that was already there keeps the one
                // it has.
                bone->RestPosition = vn3d::GetElementOrigin(element);
            }
            AddBoneLine(name, bone);
            bone->CollectVertices();
            for (int i = 0; i < skin->Bones.Count(); ++i) skin->Bones.Get(i)->MarkForRebuild();
            added = true;
        }
        // One notification covers all the bones added. None is sent if no chosen line led to a
        // bone.
        if (added) NotifyModified();
    }
    // Runs after a cancelled dialog too, so that skin and list both end with nothing selected. The
    // radius boxes are not reset here, but RadiusExit stores nothing without a shown bone.
    if (skin) skin->SelectBone(nullptr);
    lbBones->clearSelection();
    lbBones->setCurrentItem(nullptr);
}

void TModForm_SkinMap::bRemoveClick() {
    vn3d::TSkinModifierObject* skin = LiveSkin();
    if (!skin) return;
    TPausedView paused(mainForm_);
    bool removed = false;
    // Goes from the bottom up because taking a row moves the later ones up. With rows 1 and 2
    // selected, going down would remove row 1, turn row 2 into row 1 and step past it.
    for (int row = lbBones->count() - 1; row >= 0; --row) {
        QListWidgetItem* item = lbBones->item(row);
        if (!item->isSelected()) continue;
        // The bone must be read before the line that carries its address is deleted. BoneOf checks
        // it against the skin each time, so a bone that has already gone gives null and only its
        // line is removed.
        vn3d::TVN3D_Bone* bone = BoneOf(item);
        // takeItem gives up the list's ownership of the line, so it has to be deleted here.
        delete lbBones->takeItem(row);
        if (bone) skin->DeleteBone(skin->Bones.IndexOf(bone));
        removed = true;
    }
    if (removed) {
        ShowNoBone();
        NotifyModified();
    }
}

void TModForm_SkinMap::bCollectExtraneousClick() {
    vn3d::TSkinModifierObject* skin = LiveSkin();
    if (!skin) return;
    TPausedView paused(mainForm_);
    skin->CollectExtraneousVertices();
    // Collecting can change the vertices of more than one bone, so all are marked.
    for (int i = 0; i < skin->Bones.Count(); ++i) skin->Bones.Get(i)->MarkForRebuild();
    // The influences are saved with the model.
    NotifyModified();
}

// ============================================================================
// Select Modifier
// ============================================================================

TSelectModifierForm::TSelectModifierForm(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("SelectModifierForm"));
    setWindowTitle(QStringLiteral("Select Modifier"));
    auto* layout = new QVBoxLayout(this);
    auto* label = new QLabel(QStringLiteral("&Modifier:"), this);
    lbList = new QListWidget(this);
    lbList->setObjectName(QStringLiteral("lbList"));
    label->setBuddy(lbList);
    // The lines show the names from ModifierTypeName, and bNewModifierClick turns the chosen text
    // back into a type with ModifierTypeFromName. A line with any other text would not lead back
    // to its type.
    for (std::int32_t type : {vn3d::kModifierUVW, vn3d::kModifierSkin})
        lbList->addItem(QString::fromStdString(vn3d::ModifierTypeName(type)));
    layout->addWidget(label);
    layout->addWidget(lbList);
    AddOkCancel(this, layout, bOk, bCancel);
    connect(bOk, &QPushButton::clicked, this, &QDialog::accept);
    connect(lbList, &QListWidget::itemDoubleClicked, this, &QDialog::accept);
}

// ============================================================================
// The main window's side
// ============================================================================

TModifierPages::TModifierPages(TMainForm& form) : form_(form) {
    // The pages live in the modifier panel below the combo and "New...".
    UVWPage = new TModForm_UVWMap(form, form.ModifierPanel);
    // Both pages are children of the panel, which deletes them; this object only refers to them.
    SkinPage = new TModForm_SkinMap(form, form.ModifierPanel);
    if (auto* layout = qobject_cast<QBoxLayout*>(form.ModifierPanel->layout())) {
        // Both pages are inserted at the same place, so the one inserted last comes first. With
        // the button at index 1, the skin page goes to 2 and the UVW page then pushes it to 3.
        // Only one page is shown at a time.
        const int at = layout->indexOf(form.bNewModifier) + 1;
        layout->insertWidget(at, SkinPage, 1);
        layout->insertWidget(at, UVWPage, 1);
    } else {
        UVWPage->move(0, 50);
        SkinPage->move(0, 50);
    }
    UVWPage->hide();
    SkinPage->hide();
    SelectModifierForm = new TSelectModifierForm(&form);
    // activated comes only from a choice by the user. Code that changes the combo must call
    // evChangeModifierSelection itself, as FillModifierList does.
    connect(form.ModifierCombo, &QComboBox::activated, this, &TModifierPages::evChangeModifierSelection);
    connect(form.bNewModifier, &QPushButton::clicked, this, &TModifierPages::bNewModifierClick);
}

TModifierPages::~TModifierPages() {
    // The pages belong to the main window's panel; they forget their
    // modifiers before the panel deletes them.
    DetachModifierPages();
}

// The modifier panel works on exactly one element; with none or several selected the answer is
// null.
vn3d::TElementRecord* TModifierPages::SingleSelected() const {
    vn3d::TModelRecord* model = form_.Model();
    if (!model || form_.View().DisplayPanel.SelectedCount != 1) return nullptr;
    for (const auto& e : *model->Elements)
        if (e->Selected) return e.get();
    return nullptr;
}

// Refills the combo from the selected element and shows the page of its newest modifier. Without a
// single selected element the combo stays empty, the pages are hidden and "New..." is disabled.
void TModifierPages::FillModifierList() {
    QComboBox* combo = form_.ModifierCombo;
    combo->clear();
    if (vn3d::TElementRecord* e = SingleSelected()) {
        form_.bNewModifier->setEnabled(true);
        // The last modifier comes first.
        if (vn3d::TBaseModifierList* list = e->Modifiers.get())
            for (int i = list->Count() - 1; i >= 0; --i)
                combo->addItem(QString::fromStdString(vn3d::ModifierTypeName(list->Get(i)->TypeId)));
    } else {
        combo->setCurrentIndex(-1);
        evChangeModifierSelection();
        form_.bNewModifier->setEnabled(false);
    }
    // Setting the index does not emit activated, so the page is switched by the call below.
    combo->setCurrentIndex(combo->count() > 0 ? 0 : -1);
    evChangeModifierSelection();
}

void TModifierPages::evChangeModifierSelection() {
    if (!form_.Model()) return;
    for (TModifierForm* page : {static_cast<TModifierForm*>(UVWPage), static_cast<TModifierForm*>(SkinPage)}) {
        // isHidden asks whether the page itself was hidden. isVisible would also be false while
        // only the panel around it is hidden, and the page would miss its Commit.
        if (page->isHidden()) continue;
        page->Commit();
        page->hide();
    }
    const int item = form_.ModifierCombo->currentIndex();
    vn3d::TElementRecord* e = SingleSelected();
    if (item < 0 || !e || !e->Modifiers) return;
    vn3d::TBaseModifierList* list = e->Modifiers.get();
    // Undoes the reversed order of FillModifierList. With three modifiers, item 0 is index 2 and
    // item 2 is index 0.
    vn3d::TVN_ModifierObject* modifier = list->Get(list->Count() - item - 1);
    if (!modifier) return;
    modifier->Activate();
    TModifierForm* page = nullptr;
    if (modifier->TypeId == vn3d::kModifierUVW) page = UVWPage;
    else if (modifier->TypeId == vn3d::kModifierSkin) page = SkinPage;
    // A modifier of another type has been activated by now but has no page to show.
    if (!page) return;
    // Set together with the modifier, because ModifierAlive refuses a page whose Model is not the
    // open one.
    page->Model = form_.Model();
    page->SetModifier(modifier);
    page->show();
    form_.ModifierPanel->update();
}

// Adds a modifier of the chosen type to the selected element, creating the element's list if this
// is its first.
void TModifierPages::bNewModifierClick() {
    vn3d::TModelRecord* model = form_.Model();
    if (!model) return;
    if (SelectModifierForm->exec() != QDialog::Accepted) return;
    QListWidgetItem* line = SelectModifierForm->lbList->currentItem();
    // A list can have a current line that is not selected, and that does not count as a choice.
    if (!line || !line->isSelected()) return;
    vn3d::TElementRecord* e = nullptr;
    // Takes the first selected element without counting; FillModifierList enables the button only
    // for a single selection.
    for (const auto& el : *model->Elements)
        if (el->Selected) {
            e = el.get();
            break;
        }
    if (!e) return;
    const std::int32_t type = vn3d::ModifierTypeFromName(line->text().toStdString());
    // A negative type means that the name matched no modifier type.
    if (type < 0) return;
    {
        // The view's threads walk the modifier lists.
        TPausedView paused(form_);
        if (!e->Modifiers) e->Modifiers = vn3d::ModifierListFactory(model);
        e->Modifiers->Add(e, type);
    }
    // Runs after the pause has ended. The new modifier, last in its list, becomes the first line
    // of the combo, so its page is the one that opens.
    FillModifierList();
    form_.SetModified(true);
}

void TModifierPages::CommitAndHidePages() {
    for (TModifierForm* page : {static_cast<TModifierForm*>(UVWPage), static_cast<TModifierForm*>(SkinPage)}) {
        if (page->isHidden()) continue;
        // Commit comes first because SetModifier(nullptr) makes the page forget the modifier that
        // Commit works on.
        page->Commit();
        page->SetModifier(nullptr);
        page->hide();
    }
}

// CloseModel calls this when the model has already been deleted, so there is no Commit, which
// would need a live modifier. The pages are emptied but not hidden.
void TModifierPages::DetachModifierPages() {
    form_.ModifierCombo->clear();
    UVWPage->Detach();
    SkinPage->Detach();
}

namespace {

std::unique_ptr<TModifierPagesUnit> MakeModifierPages(TMainForm& form) {
    return std::make_unique<TModifierPages>(form);
}

}  // namespace

// Sets the factory pointer through which the pages are created, so it has to run before that
// pointer is used.
void InitModifierPagesUnit() { CreateModifierPagesUnit = &MakeModifierPages; }

}  // namespace vantor
