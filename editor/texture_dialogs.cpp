/*
 * Builds three modal dialogs and the lists of OpenGL constant names that the first of them offers.
 * In the attribute dialog, ShowElement copies an element record into the controls, a click on OK
 * turns the text fields into numbers held in values_, and StoreElement copies those numbers and
 * the state of the boxes back into the record. Execute keeps these steps in order, so the record
 * stays untouched unless OK was accepted. The other two dialogs keep nothing but their widgets:
 * the new-texture dialog is run and read by its caller, while the rename dialog returns its text
 * from its own Execute.
 */
#include "editor/texture_dialogs.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "editor/dialog_parts.h"
#include "editor/number_text.h"
#include "engine/qt/unicode_edit.h"

namespace vantor {

// ============================================================================
// OpenGL constants by name
// ============================================================================

const TGLConstantName kAlphaFunctionNames[8] = {
    {"GL_NEVER", 512},   {"GL_LESS", 513},     {"GL_EQUAL", 514},  {"GL_LEQUAL", 515},
    {"GL_GREATER", 516}, {"GL_NOTEQUAL", 517}, {"GL_GEQUAL", 518}, {"GL_ALWAYS", 519}};

// The source list has the GL_DST_COLOR pair and GL_SRC_ALPHA_SATURATE, which the destination list
// lacks. A combo box has to be filled, shown and read with the same list.
const TGLConstantName kBlendSourceNames[9] = {
    {"GL_ZERO", 0},          {"GL_ONE", 1},
    {"GL_DST_COLOR", 774},   {"GL_ONE_MINUS_DST_COLOR", 775},
    {"GL_SRC_ALPHA", 770},   {"GL_ONE_MINUS_SRC_ALPHA", 771},
    {"GL_DST_ALPHA", 772},   {"GL_ONE_MINUS_DST_ALPHA", 773},
    {"GL_SRC_ALPHA_SATURATE", 776}};

// Here the GL_SRC_COLOR pair takes the place of the GL_DST_COLOR pair, so a stored destination of
// 774 finds no name in this list although the source list has one.
const TGLConstantName kBlendDestinationNames[8] = {
    {"GL_ZERO", 0},        {"GL_ONE", 1},
    {"GL_SRC_COLOR", 768}, {"GL_ONE_MINUS_SRC_COLOR", 769},
    {"GL_SRC_ALPHA", 770}, {"GL_ONE_MINUS_SRC_ALPHA", 771},
    {"GL_DST_ALPHA", 772}, {"GL_ONE_MINUS_DST_ALPHA", 773}};

// The scan returns the first entry with the value: 515 in kAlphaFunctionNames gives GL_LEQUAL.
// Values must stay distinct within a list for a name to survive the way there and back through
// GLConstantValue.
QString GLConstantName(std::span<const TGLConstantName> names, std::int32_t value) {
    for (const TGLConstantName& n : names)
        if (n.Value == value) return QString::fromLatin1(n.Name);
    return {};
}

// Only the case of the input is evened out: "gl_less" gives 513, but a name with a space in front
// matches nothing. The optional is needed because 0 is a real value here, that of GL_ZERO.
std::optional<std::int32_t> GLConstantValue(std::span<const TGLConstantName> names, const QString& name) {
    const QString upper = name.toUpper();
    for (const TGLConstantName& n : names)
        if (upper == QLatin1String(n.Name)) return n.Value;
    return std::nullopt;
}

namespace {

// An editable combo box offering the names, its text preset.
QComboBox* NameCombo(QWidget* owner, std::span<const TGLConstantName> names, const char* objectName,
                     const char* text) {
    auto* combo = new QComboBox(owner);
    combo->setObjectName(QString::fromLatin1(objectName));
    combo->setEditable(true);
    // Without NoInsert, pressing Enter on typed text would add that text to the list of offered
    // names.
    combo->setInsertPolicy(QComboBox::NoInsert);
    for (const TGLConstantName& n : names) combo->addItem(QString::fromLatin1(n.Name));
    // Set after the items are added, because the first item put into an empty combo box becomes
    // current and fills the edit text.
    combo->setEditText(QString::fromLatin1(text));
    return combo;
}

// The combo shows the value's name; a value without a name leaves the text
// as it was.
void ShowName(QComboBox* combo, std::span<const TGLConstantName> names, std::int32_t value) {
    const QString name = GLConstantName(names, value);
    if (!name.isEmpty()) combo->setEditText(name);
}

}  // namespace

// ============================================================================
// Texture attributes
// ============================================================================

TTextureAttributeForm::TTextureAttributeForm(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("TextureAttributeForm"));
    setWindowTitle(QStringLiteral("Texture Attributes"));
    auto* layout = new QVBoxLayout(this);

    auto* coords = new QGroupBox(QStringLiteral("Texture Coordinates"), this);
    auto* coordsForm = new QFormLayout(coords);
    eOffsetX = AddLabelledEdit(coords, coordsForm, QStringLiteral("X:"), "eOffsetX");
    eOffsetY = AddLabelledEdit(coords, coordsForm, QStringLiteral("Y:"), "eOffsetY");
    eOffsetZ = AddLabelledEdit(coords, coordsForm, QStringLiteral("Z:"), "eOffsetZ");
    auto* scale = new QGroupBox(QStringLiteral("Texture Scale"), this);
    auto* scaleForm = new QFormLayout(scale);
    eScaleX = AddLabelledEdit(scale, scaleForm, QStringLiteral("X:"), "eScaleX");
    eScaleY = AddLabelledEdit(scale, scaleForm, QStringLiteral("Y:"), "eScaleY");
    eScaleZ = AddLabelledEdit(scale, scaleForm, QStringLiteral("Z:"), "eScaleZ");
    // The row is created without a parent; addLayout below hands it to the dialog's layout, which
    // then owns it and places the two groups side by side.
    auto* row = new QHBoxLayout;
    row->addWidget(coords);
    row->addWidget(scale);
    layout->addLayout(row);

    auto* alpha = new QGroupBox(this);
    auto* alphaForm = new QFormLayout(alpha);
    cbAlphaTest = new QCheckBox(QStringLiteral("Enable &Alpha Testing"), alpha);
    cbAlphaTest->setObjectName(QStringLiteral("cbAlphaTest"));
    alphaForm->addRow(cbAlphaTest);
    cbAlphaFunction = NameCombo(alpha, kAlphaFunctionNames, "cbAlphaFunction", "GL_ALWAYS");
    auto* functionLabel = new QLabel(QStringLiteral("&Function:"), alpha);
    // The buddy makes the label's shortcut, Alt+F, move the focus to the combo box.
    functionLabel->setBuddy(cbAlphaFunction);
    alphaForm->addRow(functionLabel, cbAlphaFunction);
    // Preset only: Execute goes through ShowElement, which replaces this text before the dialog
    // opens.
    eAlphaValue = AddLabelledEdit(alpha, alphaForm, QStringLiteral("&Value:"), "eAlphaValue", QStringLiteral("0.7"));
    layout->addWidget(alpha);

    auto* blend = new QGroupBox(this);
    auto* blendForm = new QFormLayout(blend);
    cbBlend = new QCheckBox(QStringLiteral("Enable &Blending"), blend);
    cbBlend->setObjectName(QStringLiteral("cbBlend"));
    blendForm->addRow(cbBlend);
    cbSFactor = NameCombo(blend, kBlendSourceNames, "cbSFactor", "GL_ZERO");
    auto* sLabel = new QLabel(QStringLiteral("&SFactor:"), blend);
    sLabel->setBuddy(cbSFactor);
    blendForm->addRow(sLabel, cbSFactor);
    cbDFactor = NameCombo(blend, kBlendDestinationNames, "cbDFactor", "GL_ZERO");
    auto* dLabel = new QLabel(QStringLiteral("&DFactor:"), blend);
    dLabel->setBuddy(cbDFactor);
    blendForm->addRow(dLabel, cbDFactor);
    layout->addWidget(blend);

    AddOkCancel(this, layout, bOk, bCancel);
    // OK leads to bOkClick instead of straight to accept, so that the number check decides whether
    // the dialog closes.
    connect(bOk, &QPushButton::clicked, this, &TTextureAttributeForm::bOkClick);
}

// Pairs each text field with the label and range it is checked against and passes all seven on
// together with values_. The order of the list is the layout of values_: 0 to 2 offset, 3 to 5
// scale, 6 alpha reference. StoreElement reads by these positions, so the two must change
// together.
void TTextureAttributeForm::bOkClick() {
    // A scale of 0 would shrink the texture to one texel, which no texture
    // drag could scale back.
    const auto o =
        XyzFieldEdits(eOffsetX, eOffsetY, eOffsetZ, QStringLiteral("Texture Coordinates"), ranges::kAnyNumber);
    const auto s = XyzFieldEdits(eScaleX, eScaleY, eScaleZ, QStringLiteral("Texture Scale"), ranges::kNotZero);
    const TFieldEdit alpha{eAlphaValue, {QStringLiteral("Alpha test value"), ranges::kAlphaReference}};
    AcceptFieldEdits<7>(this, {o[0], o[1], o[2], s[0], s[1], s[2], alpha}, values_);
}

// Fills the controls only; values_ is left alone until OK is clicked. The flag bits become check
// marks and the stored numbers become names, so an AlphaFunc of 516 shows as GL_GREATER.
void TTextureAttributeForm::ShowElement(const vn3d::TElementRecord& e) {
    eOffsetX->setText(FloatText(e.TextureOffset.x));
    eOffsetY->setText(FloatText(e.TextureOffset.y));
    eOffsetZ->setText(FloatText(e.TextureOffset.z));
    eScaleX->setText(FloatText(e.TextureScale.x));
    eScaleY->setText(FloatText(e.TextureScale.y));
    eScaleZ->setText(FloatText(e.TextureScale.z));
    cbAlphaTest->setChecked((e.Flags & vn3d::kElementAlphaTest) != 0);
    ShowName(cbAlphaFunction, kAlphaFunctionNames, e.AlphaFunc);
    eAlphaValue->setText(FloatText(e.AlphaRef));
    cbBlend->setChecked((e.Flags & vn3d::kElementBlend) != 0);
    ShowName(cbSFactor, kBlendSourceNames, e.BlendSrc);
    ShowName(cbDFactor, kBlendDestinationNames, e.BlendDst);
}

// Takes the numbers from values_, not from the text fields, so it must follow an accepted OK.
// Before the first one values_ holds zeros, and the element would get a scale of 0.
void TTextureAttributeForm::StoreElement(vn3d::TElementRecord& e) const {
    e.TextureOffset = {values_[0], values_[1], values_[2]};
    e.TextureScale = {values_[3], values_[4], values_[5]};
    // Written whether or not alpha testing is on, unlike the function below, which is written only
    // when its box is checked.
    e.AlphaRef = values_[6];
    // The two boxes decide the alpha-test and blend bits; the element's other
    // flags (culling) stay as they were.
    std::int32_t flags = e.Flags & ~(vn3d::kElementAlphaTest | vn3d::kElementBlend);
    // Both bits were cleared by the mask above, so an unchecked box needs no branch of its own to
    // switch its bit off.
    if (cbAlphaTest->isChecked()) flags |= vn3d::kElementAlphaTest;
    if (cbBlend->isChecked()) flags |= vn3d::kElementBlend;
    e.Flags = flags;
    // Names that are not offered keep the element's previous values.
    if (cbAlphaTest->isChecked())
        if (auto v = GLConstantValue(kAlphaFunctionNames, cbAlphaFunction->currentText())) e.AlphaFunc = *v;
    // With blending off both stored factors are kept and are shown again the next time. The
    // factors are looked up separately, so an unknown name in one does not hold back the other.
    if (cbBlend->isChecked()) {
        if (auto v = GLConstantValue(kBlendSourceNames, cbSFactor->currentText())) e.BlendSrc = *v;
        if (auto v = GLConstantValue(kBlendDestinationNames, cbDFactor->currentText())) e.BlendDst = *v;
    }
}

// Returns false without opening for a null element, and false with the element unchanged when the
// dialog is cancelled.
bool TTextureAttributeForm::Execute(vn3d::TElementRecord* element) {
    if (!element) return false;
    ShowElement(*element);
    // OK closes the dialog only once every number is one its field takes.
    if (exec() != QDialog::Accepted) return false;
    StoreElement(*element);
    return true;
}

// ============================================================================
// New texture
// ============================================================================

TNewTextureForm::TNewTextureForm(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("NewTextureForm"));
    setWindowTitle(QStringLiteral("New Texture"));
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    eName = AddLabelledEdit(this, form, QStringLiteral("&Texture Name:"), "eName");
    // TextureWidth and TextureHeight parse these texts, so each entry has to be a plain decimal
    // number.
    const QStringList sizes = {"16", "32", "64", "96", "128", "160", "192", "224", "256"};
    // Captures sizes by reference, which holds because the lambda is called only inside this
    // constructor.
    auto sizeList = [this, form, &sizes](const QString& label, const char* name) {
        auto* combo = new QComboBox(this);
        combo->setObjectName(QString::fromLatin1(name));
        combo->addItems(sizes);
        combo->setCurrentIndex(0);
        auto* l = new QLabel(label, this);
        l->setBuddy(combo);
        form->addRow(l, combo);
        return combo;
    };
    cbWidth = sizeList(QStringLiteral("Texture &Width:"), "cbWidth");
    cbHeight = sizeList(QStringLiteral("Texture &Height:"), "cbHeight");
    layout->addLayout(form);
    AddOkCancel(this, layout, bOk, bCancel);
    // OK closes at once; the caller reads the name and the size from the widgets after exec
    // returns.
    connect(bOk, &QPushButton::clicked, this, &QDialog::accept);
}

// The combo box is not editable, so the text is one of the listed sizes and the conversion cannot
// fail.
std::int32_t TNewTextureForm::TextureWidth() const { return cbWidth->currentText().toInt(); }

std::int32_t TNewTextureForm::TextureHeight() const { return cbHeight->currentText().toInt(); }

// ============================================================================
// Rename
// ============================================================================

TTextureRenameForm::TTextureRenameForm(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("TextureRenameForm"));
    setWindowTitle(QStringLiteral("Rename Texture"));
    auto* layout = new QVBoxLayout(this);
    auto* label = new QLabel(QStringLiteral("Enter new name for texture"), this);
    // This edit takes and returns std::u16string, the type Execute passes in and out, so no
    // conversion is needed here.
    eName = new vn3d::TZarvoEdit(this);
    eName->setObjectName(QStringLiteral("eName"));
    label->setBuddy(eName);
    layout->addWidget(label);
    layout->addWidget(eName);
    AddOkCancel(this, layout, bOk, bCancel);
    connect(bOk, &QPushButton::clicked, this, &QDialog::accept);
}

// The form can be run again and again, since the text is replaced on each call. Focus and
// selection are set before exec so that typing overwrites the old name. Nothing is returned only
// when the dialog was not accepted; after OK the text comes back unchecked.
std::optional<std::u16string> TTextureRenameForm::Execute(const std::u16string& name) {
    eName->SetText(name);
    eName->setFocus();
    eName->selectAll();
    if (exec() != QDialog::Accepted) return std::nullopt;
    return eName->GetText();
}

}  // namespace vantor
