#pragma once
// The editor's small modal dialogs: scale (three numbers), element
// properties (the element's name), the link dialog, the progress dialog of
// long loads and the image properties (load log, element report and the
// model's user-defined properties). Each closes with Cancel on Escape and
// has "&Ok" (default) and "&Cancel" buttons unless said otherwise.

#include <QDialog>

#include <array>
#include <functional>

#include "editor/number_text.h"
#include "engine/model_records.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QTabWidget;
class QTableWidget;

namespace vn3d {
class TZarvoEdit;
}

namespace vantor {

// Three numbers: callers set the caption, the texts and what each field
// takes, and read the values on OK. OK closes the dialog only when every
// field takes its text; otherwise an error box names the field and the
// dialog stays open with what was typed.
class TScaleForm : public QDialog {
    Q_OBJECT
public:
    explicit TScaleForm(QWidget* parent = nullptr);
    // The fields named prefix + " X", " Y" and " Z" ("Scale factor X"),
    // each taking the range.
    void SetFields(const QString& prefix, const TNumberRange& range);

    QLineEdit* eX;
    QLineEdit* eY;
    QLineEdit* eZ;
    QPushButton* bOk;
    QPushButton* bCancel;
    // The three values once OK closed the dialog.
    vn3d::TVector3 Values() const { return {values_[0], values_[1], values_[2]}; }

public slots:
    void bOkClick();

private:
    // The fields' names and range (any number unless set).
    QString fieldPrefix_ = QStringLiteral("Value");
    TNumberRange range_;
    std::array<float, 3> values_{};
};

class TElementPropertiesForm : public QDialog {
    Q_OBJECT
public:
    explicit TElementPropertiesForm(QWidget* parent = nullptr);
    // Shows the element's name; on OK an edited name becomes the element's
    // name. True for OK (edited or not), false for Cancel.
    bool Execute(vn3d::TModelRecord* model, vn3d::TElementRecord* element);

    vn3d::TZarvoEdit* eName;
    QPushButton* bOk;
    QPushButton* bCancel;

private slots:
    void eNameChange();
};

class TLinkElementForm : public QDialog {
    Q_OBJECT
public:
    explicit TLinkElementForm(QWidget* parent = nullptr);
    // Links the chosen child below the chosen parent; the indices are
    // stored back. False (with an error box) for a link to itself or a
    // circular one, for Cancel, and when either index is -1.
    bool Execute(vn3d::TModelRecord* model, int& parentIndex, int& childIndex);

    QComboBox* cbParent;
    QComboBox* cbChild;
    QPushButton* bOk;
    QPushButton* bCancel;
};

// Shown (not modal) while a long file loads; Cancel calls OnCancel.
class TProgressForm : public QDialog {
    Q_OBJECT
public:
    explicit TProgressForm(QWidget* parent = nullptr);

    QLabel* stLoading;
    QProgressBar* Pb;
    QPushButton* bCancel;
    std::function<void()> OnCancel;

private slots:
    void bCancelClick();
};

class TImagePropertiesForm : public QDialog {
    Q_OBJECT
public:
    explicit TImagePropertiesForm(QWidget* parent = nullptr);

    QTabWidget* PageControl;
    QPlainTextEdit* Memo;
    QTableWidget* sgu;
    QPushButton* bOk;
    QPushButton* bCancel;
};

}  // namespace vantor
