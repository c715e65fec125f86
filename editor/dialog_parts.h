#pragma once
// Small pieces shared by the dialogs of the palette, modifier and animation
// units: the "&Ok" / "&Cancel" button row, a labelled edit, and the text of
// a float in its shortest exact form.

#include <QBoxLayout>
#include <QDialog>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QString>

#include <charconv>

namespace vantor {

// "&Ok" (default, accepts) and "&Cancel" (rejects) in a row at the bottom
// of the layout; Escape rejects the dialog as Cancel does.
inline void AddOkCancel(QDialog* d, QBoxLayout* layout, QPushButton*& ok, QPushButton*& cancel) {
    auto* row = new QHBoxLayout;
    row->addStretch();
    ok = new QPushButton(QStringLiteral("&Ok"), d);
    cancel = new QPushButton(QStringLiteral("&Cancel"), d);
    ok->setObjectName(QStringLiteral("bOk"));
    cancel->setObjectName(QStringLiteral("bCancel"));
    ok->setDefault(true);
    row->addWidget(ok);
    row->addWidget(cancel);
    layout->addLayout(row);
    QObject::connect(cancel, &QPushButton::clicked, d, &QDialog::reject);
}

// A line edit with its label (the label's "&" key focuses the edit).
inline QLineEdit* AddLabelledEdit(QWidget* owner, QFormLayout* form, const QString& label, const char* name,
                                  const QString& text = {}) {
    auto* edit = new QLineEdit(text, owner);
    edit->setObjectName(QString::fromLatin1(name));
    auto* l = new QLabel(label, owner);
    l->setBuddy(edit);
    form->addRow(l, edit);
    return edit;
}

// The shortest text that reads back as the same float ("0.1", "1", "1e-05").
inline QString FloatText(float v) {
    char buf[32];
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    return QString::fromLatin1(buf, static_cast<int>(r.ptr - buf));
}

}  // namespace vantor
