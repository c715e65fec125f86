#pragma once
// Small pieces shared by the editor's dialogs: the "&Ok" / "&Cancel" button
// row, a labelled edit, the OK of a dialog of numeric fields, and the text
// of a float in its shortest exact form.

#include <QBoxLayout>
#include <QDialog>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QString>

#include <algorithm>
#include <array>
#include <charconv>
#include <span>

#include "editor/number_text.h"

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

// The OK of a dialog of numeric fields: once every edit takes its text, the
// values go into out and the dialog closes with OK; otherwise the box names
// the refused field and the dialog stays open with what was typed.
template <std::size_t N>
void AcceptFieldEdits(QDialog* d, const std::array<TFieldEdit, N>& edits, std::array<float, N>& out) {
    const std::optional<std::vector<float>> v = TakeFieldEdits(d, edits);
    if (!v) return;
    std::copy(v->begin(), v->end(), out.begin());
    d->accept();
}

// The shortest text that reads back as the same float ("0.1", "1", "1e-05").
inline QString FloatText(float v) {
    char buf[32];
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    return QString::fromLatin1(buf, static_cast<int>(r.ptr - buf));
}

}  // namespace vantor
