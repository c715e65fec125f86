#pragma once
// The editor's small modal dialogs: scale (three numbers), element
// properties (the element's name), the link dialog, the progress dialog of
// long loads and the image properties (load log, element report and the
// model's user-defined properties). Each closes with Cancel on Escape and
// has "&Ok" (default) and "&Cancel" buttons unless said otherwise.

#include <QDialog>

#include <functional>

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

// Three numbers: callers set the caption and the texts and read them back
// on OK.
class TScaleForm : public QDialog {
    Q_OBJECT
public:
    explicit TScaleForm(QWidget* parent = nullptr);

    QLineEdit* eX;
    QLineEdit* eY;
    QLineEdit* eZ;
    QPushButton* bOk;
    QPushButton* bCancel;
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
