/*
 * Builds small dialogs in code and, for the element name and the link, also runs them. The two
 * Execute methods fill the widgets from the model, block in exec, and change the model only after
 * Ok was accepted. The scale dialog checks its fields when Ok is clicked and keeps the values for
 * its caller, while the progress and image dialogs expose their widgets for callers to fill.
 */
#include "editor/small_dialogs.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

#include "editor/dialog_parts.h"
#include "editor/number_text.h"
#include "engine/model_editing.h"
#include "engine/qt/unicode_edit.h"
#include "platform/ui_prompts.h"

namespace vantor {

namespace {

// The buttons of a dialog whose OK only closes it.
void AddClosingOkCancel(QDialog* d, QBoxLayout* layout, QPushButton*& ok, QPushButton*& cancel) {
    AddOkCancel(d, layout, ok, cancel);
    QObject::connect(ok, &QPushButton::clicked, d, &QDialog::accept);
}

}  // namespace

// ----------------------------------------------------------------------------
// Scale
// ----------------------------------------------------------------------------

TScaleForm::TScaleForm(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("Scale..."));
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    eX = AddLabelledEdit(this, form, QStringLiteral("&X:"), "eX", QStringLiteral("0"));
    eY = AddLabelledEdit(this, form, QStringLiteral("&Y:"), "eY", QStringLiteral("0"));
    eZ = AddLabelledEdit(this, form, QStringLiteral("&Z:"), "eZ", QStringLiteral("0"));
    layout->addLayout(form);
    // Ok is not tied to accept here: bOkClick decides whether the dialog may close.
    AddOkCancel(this, layout, bOk, bCancel);
    connect(bOk, &QPushButton::clicked, this, &TScaleForm::bOkClick);
}

// Only stores the names and the range; they are used when Ok is clicked, so a call made while the
// dialog is open counts too.
void TScaleForm::SetFields(const QString& prefix, const TNumberRange& range) {
    fieldPrefix_ = prefix;
    range_ = range;
}

// Reads the three edits against the stored range. The values are zeros until an Ok fills them, so
// Values has a meaning only after an accepted dialog.
void TScaleForm::bOkClick() { AcceptFieldEdits(this, XyzFieldEdits(eX, eY, eZ, fieldPrefix_, range_), values_); }

// ----------------------------------------------------------------------------
// Element properties
// ----------------------------------------------------------------------------

TElementPropertiesForm::TElementPropertiesForm(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("Element Properties"));
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    eName = new vn3d::TZarvoEdit(this);
    eName->setObjectName(QStringLiteral("eName"));
    auto* l = new QLabel(QStringLiteral("&Name:"), this);
    l->setBuddy(eName);
    form->addRow(l, eName);
    layout->addLayout(form);
    AddClosingOkCancel(this, layout, bOk, bCancel);
    connect(eName, &QLineEdit::textChanged, this, &TElementPropertiesForm::eNameChange);
    // Enter in the name box closes with OK, as the default button would.
    eName->OnNotify = [this](vn3d::TZarvoEdit&, std::uint32_t message, std::uint32_t key, std::int32_t) {
        // Ok is disabled for an empty name, and Enter then doesn't close the dialog; the answer is
        // 1 in both cases.
        if (message == vn3d::kCnKeyDown && key == vn3d::kVkReturn) {
            if (bOk->isEnabled()) accept();
            return 1;
        }
        return 0;
    };
}

// A name of blanks alone still enables Ok, as only the empty text counts.
void TElementPropertiesForm::eNameChange() { bOk->setEnabled(!eName->text().isEmpty()); }

bool TElementPropertiesForm::Execute(vn3d::TModelRecord* model, vn3d::TElementRecord* element) {
    if (!model || !element) return false;
    eName->SetText(vn3d::GetElementName(element));
    // Filling the box must not count as an edit. The flag is cleared here and read after Ok, so an
    // untouched name is not written back.
    eName->setModified(false);
    // Called directly because textChanged stays silent when the new text equals the old one, as
    // with an unnamed element in a fresh dialog; Ok would then stay enabled.
    eNameChange();
    eName->setFocus();
    eName->selectAll();
    if (exec() != QDialog::Accepted) return false;
    if (eName->isModified()) vn3d::SetElementName(element, eName->GetText());
    return true;
}

// ----------------------------------------------------------------------------
// Link
// ----------------------------------------------------------------------------

TLinkElementForm::TLinkElementForm(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("Edit Link"));
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    cbParent = new QComboBox(this);
    cbChild = new QComboBox(this);
    cbParent->setObjectName(QStringLiteral("cbParent"));
    cbChild->setObjectName(QStringLiteral("cbChild"));
    auto* lp = new QLabel(QStringLiteral("&Parent:"), this);
    auto* lc = new QLabel(QStringLiteral("&Child:"), this);
    lp->setBuddy(cbParent);
    lc->setBuddy(cbChild);
    form->addRow(lp, cbParent);
    form->addRow(lc, cbChild);
    layout->addLayout(form);
    AddClosingOkCancel(this, layout, bOk, bCancel);
}

bool TLinkElementForm::Execute(vn3d::TModelRecord* model, int& parentIndex, int& childIndex) {
    if (!model || parentIndex == -1 || childIndex == -1) return false;
    const QStringList lines =
        QString::fromStdU16String(vn3d::GetElementNamesText(model)).split(QStringLiteral("\r\n"));
    cbParent->clear();
    cbChild->clear();
    // Splitting an empty text still gives one empty line, so without this test an empty model
    // could offer a blank choice.
    if (model->Elements->Count() > 0) {
        cbParent->addItems(lines);
        cbChild->addItems(lines);
    }
    cbParent->setCurrentIndex(parentIndex);
    cbChild->setCurrentIndex(childIndex);
    if (exec() != QDialog::Accepted) return false;
    // The lines stand in the order of the model's element list, so a box index serves directly as
    // an element index.
    const int p = cbParent->currentIndex();
    const int c = cbChild->currentIndex();
    if (p == c) {
        platform::Prompts().MessageDlg(this, QStringLiteral("Cannot link an object to itself"),
                                       platform::PromptIcon::Error, platform::PromptButtons::Ok);
        return false;
    }
    // From here on the caller sees the chosen indices, even when a later check refuses the link.
    // Cancel and a link to itself return before this and leave them as they were.
    parentIndex = p;
    childIndex = c;
    // Linking an element below its own descendant would close a ring in the hierarchy. With B
    // below A, choosing B as parent and A as child stops here.
    if (vn3d::IsElementDescendant(model, p, c)) {
        platform::Prompts().MessageDlg(this, QStringLiteral("Error: Circular reference"), platform::PromptIcon::Error,
                                       platform::PromptButtons::Ok);
        return false;
    }
    vn3d::TElementRecord* parent = model->Elements->Get(p);
    vn3d::TElementRecord* child = model->Elements->Get(c);
    if (!parent || !child) return false;
    // The child keeps its place in the model, so its position under the
    // parent is the difference of the two places, which a float may not
    // hold.
    if (!vn3d::LinkedPosition(parent, child)) {
        ShowOutOfRange(this,
                       QStringLiteral("Cannot link %1 to %2").arg(cbChild->currentText(), cbParent->currentText()));
        return false;
    }
    // The link itself can still fail, and its answer becomes the result.
    return vn3d::LinkElement(parent, child);
}

// ----------------------------------------------------------------------------
// Progress
// ----------------------------------------------------------------------------

TProgressForm::TProgressForm(QWidget* parent) : QDialog(parent, Qt::Dialog | Qt::WindowStaysOnTopHint) {
    auto* layout = new QVBoxLayout(this);
    stLoading = new QLabel(QStringLiteral("Loading file..."), this);
    stLoading->setObjectName(QStringLiteral("stLoading"));
    Pb = new QProgressBar(this);
    Pb->setObjectName(QStringLiteral("Pb"));
    Pb->setRange(0, 100);
    Pb->setValue(0);
    bCancel = new QPushButton(QStringLiteral("&Cancel"), this);
    bCancel->setObjectName(QStringLiteral("bCancel"));
    bCancel->setDefault(true);
    layout->addWidget(stLoading);
    layout->addWidget(Pb);
    layout->addWidget(bCancel, 0, Qt::AlignHCenter);
    connect(bCancel, &QPushButton::clicked, this, &TProgressForm::bCancelClick);
}

void TProgressForm::bCancelClick() {
    // Calling an empty std::function throws, so an unset handler is skipped. The click itself
    // doesn't close the dialog; that is left to the handler.
    if (OnCancel) OnCancel();
}

// ----------------------------------------------------------------------------
// Image properties
// ----------------------------------------------------------------------------

TImagePropertiesForm::TImagePropertiesForm(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("Image Properties"));
    auto* layout = new QVBoxLayout(this);
    PageControl = new QTabWidget(this);
    Memo = new QPlainTextEdit(this);
    Memo->setObjectName(QStringLiteral("Memo"));
    Memo->setReadOnly(true);
    // TDPropertiesTable::ToGrid keeps a grid of this size for up to 25 entries and makes it 27
    // rows for 26.
    sgu = new QTableWidget(25, 2, this);
    sgu->setObjectName(QStringLiteral("sgu"));
    sgu->horizontalHeader()->hide();
    sgu->verticalHeader()->hide();
    sgu->horizontalHeader()->setDefaultSectionSize(128);
    sgu->verticalHeader()->setDefaultSectionSize(16);
    PageControl->addTab(Memo, QStringLiteral("&General"));
    PageControl->addTab(sgu, QStringLiteral("&User Defined"));
    layout->addWidget(PageControl);
    AddClosingOkCancel(this, layout, bOk, bCancel);
    resize(320, 480);
}

}  // namespace vantor
