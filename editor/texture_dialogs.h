#pragma once
// The texture dialogs: the texture attributes of an element (texture offset
// and scale, alpha testing and blending), a new blank texture, and renaming
// a texture. Each closes with Cancel on Escape and has "&Ok" (default) and
// "&Cancel" buttons.

#include <QDialog>
#include <QString>

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "engine/model_records.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;

namespace vn3d {
class TZarvoEdit;
}

namespace vantor {

// The OpenGL constants the attribute dialog offers by name.
struct TGLConstantName {
    const char* Name;
    std::int32_t Value;
};
// The name of the value in the list; empty when the list has none.
QString GLConstantName(std::span<const TGLConstantName> names, std::int32_t value);
// The value of the name (upper-cased first); nothing when the list has none.
std::optional<std::int32_t> GLConstantValue(std::span<const TGLConstantName> names, const QString& name);
extern const TGLConstantName kAlphaFunctionNames[8];
extern const TGLConstantName kBlendSourceNames[9];
extern const TGLConstantName kBlendDestinationNames[8];

// "Texture Attributes": an element's texture offset and scale, alpha testing
// with its function and reference value, and blending with its two factors.
// OK closes the dialog only when the offsets are numbers, the scales numbers
// other than 0 and the reference value a number from 0 to 1; otherwise an
// error box names the field and the dialog stays open with what was typed.
class TTextureAttributeForm : public QDialog {
    Q_OBJECT
public:
    explicit TTextureAttributeForm(QWidget* parent = nullptr);
    // Shows the element's attributes; on OK writes them back. True when the
    // element was changed.
    bool Execute(vn3d::TElementRecord* element);
    // Fills the controls from the element (part of Execute).
    void ShowElement(const vn3d::TElementRecord& element);
    // Writes what OK took into the element (part of Execute).
    void StoreElement(vn3d::TElementRecord& element) const;

    // "Texture Coordinates" and "Texture Scale".
    QLineEdit* eOffsetX;
    QLineEdit* eOffsetY;
    QLineEdit* eOffsetZ;
    QLineEdit* eScaleX;
    QLineEdit* eScaleY;
    QLineEdit* eScaleZ;
    QCheckBox* cbAlphaTest;
    QComboBox* cbAlphaFunction;
    QLineEdit* eAlphaValue;
    QCheckBox* cbBlend;
    QComboBox* cbSFactor;
    QComboBox* cbDFactor;
    QPushButton* bOk;
    QPushButton* bCancel;

public slots:
    void bOkClick();

private:
    // Offset x, y, z, scale x, y, z and the alpha reference value as OK
    // took them.
    std::array<float, 7> values_{};
};

// "New Texture": a name and a size for a blank texture.
class TNewTextureForm : public QDialog {
    Q_OBJECT
public:
    explicit TNewTextureForm(QWidget* parent = nullptr);
    // The size chosen in the two lists.
    std::int32_t TextureWidth() const;
    std::int32_t TextureHeight() const;

    QLineEdit* eName;
    QComboBox* cbWidth;
    QComboBox* cbHeight;
    QPushButton* bOk;
    QPushButton* bCancel;
};

// "Rename Texture": the new name of a texture.
class TTextureRenameForm : public QDialog {
    Q_OBJECT
public:
    explicit TTextureRenameForm(QWidget* parent = nullptr);
    // Shows the name; the new name on OK, nothing on Cancel.
    std::optional<std::u16string> Execute(const std::u16string& name);

    vn3d::TZarvoEdit* eName;
    QPushButton* bOk;
    QPushButton* bCancel;
};

}  // namespace vantor
