/*
 * Shows a model's elements in a multi-select list and reports the chosen lines as text. The caller
 * sets the model and perhaps a filter, runs Execute and then reads SelectedLines, which still
 * works because the list outlives the model pointer that Execute clears. Fill rebuilds the list in
 * either display order, taking the selection from the model's own flags, and a change of radio
 * button runs it too.
 */
#include "editor/select_element_form.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>
#include <vector>

namespace vantor {

TSelectElementForm::TSelectElementForm(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("Select..."));
    auto* layout = new QVBoxLayout(this);
    Lb = new QListWidget(this);
    Lb->setObjectName(QStringLiteral("Lb"));
    Lb->setSelectionMode(QAbstractItemView::ExtendedSelection);
    layout->addWidget(Lb);
    rgDisplay = new QGroupBox(QStringLiteral("Display"), this);
    rgDisplay->setObjectName(QStringLiteral("rgDisplay"));
    auto* radios = new QHBoxLayout(rgDisplay);
    rbAlphabetically = new QRadioButton(QStringLiteral("Alphabetically"), rgDisplay);
    rbHierarchy = new QRadioButton(QStringLiteral("Hierarchy"), rgDisplay);
    rbAlphabetically->setChecked(true);
    radios->addWidget(rbAlphabetically);
    radios->addWidget(rbHierarchy);
    layout->addWidget(rgDisplay);
    auto* row = new QHBoxLayout;
    row->addStretch();
    bOk = new QPushButton(QStringLiteral("&Ok"), this);
    bCancel = new QPushButton(QStringLiteral("&Cancel"), this);
    bOk->setDefault(true);
    row->addWidget(bOk);
    row->addWidget(bCancel);
    layout->addLayout(row);
    connect(bOk, &QPushButton::clicked, this, &QDialog::accept);
    connect(bCancel, &QPushButton::clicked, this, &QDialog::reject);
    // The two radio buttons exclude each other, so this one toggles on a change in either
    // direction and one connection is enough. Refilling drops what the user had picked in the
    // list.
    connect(rbAlphabetically, &QRadioButton::toggled, this, [this] { Fill(); });
    resize(260, 360);
}

int TSelectElementForm::Execute() {
    Fill();
    int result = exec();
    model_ = nullptr;
    filter_ = nullptr;
    return result;
}

void TSelectElementForm::Fill() {
    Lb->clear();
    if (!model_) return;
    if (rbAlphabetically->isChecked()) {
        std::vector<std::pair<QString, bool>> lines;
        for (const auto& e : *model_->Elements) {
            if (filter_ && !filter_(e.get())) continue;
            lines.emplace_back(QString::fromStdU16String(vn3d::GetElementName(e.get())), e->Selected != 0);
        }
        // Names that differ only in case compare equal, and the stable sort then keeps their model
        // order.
        std::stable_sort(lines.begin(), lines.end(), [](const auto& a, const auto& b) {
            return a.first.compare(b.first, Qt::CaseInsensitive) < 0;
        });
        for (const auto& [text, selected] : lines) {
            auto* item = new QListWidgetItem(text, Lb);
            item->setSelected(selected);
        }
        return;
    }
    std::vector<bool> visited(static_cast<std::size_t>(model_->Elements->Count()), false);
    for (const auto& e : *model_->Elements)
        if (!e->Parent) AddSubtree(e.get(), QString(), visited);
}

void TSelectElementForm::AddSubtree(vn3d::TElementRecord* element, const QString& prefix,
                                    std::vector<bool>& visited) {
    // Each element once, whatever the links say.
    const auto index = static_cast<std::size_t>(element->ListIndex);
    // A negative ListIndex turns into a huge unsigned number and is refused by the same range
    // test.
    if (index >= visited.size() || visited[index]) return;
    visited[index] = true;
    // A filtered-out element gives no line, but its children are still walked and keep their
    // depth: a grandchild of a root has six blanks even when its parent is not listed.
    if (!filter_ || filter_(element)) {
        auto* item = new QListWidgetItem(prefix + QString::fromStdU16String(vn3d::GetElementName(element)), Lb);
        item->setSelected(element->Selected != 0);
    }
    const QString childPrefix = prefix + QStringLiteral("   ");
    for (vn3d::TElementRecord* c = element->FirstChild; c; c = c->NextSibling) {
        const auto ci = static_cast<std::size_t>(c->ListIndex);
        // A sibling already visited ends the walk; a chain that closed on itself would otherwise
        // run for ever.
        if (ci < visited.size() && visited[ci]) break;
        AddSubtree(c, childPrefix, visited);
    }
}

QStringList TSelectElementForm::SelectedLines() const {
    QStringList out;
    for (int i = 0; i < Lb->count(); ++i)
        if (Lb->item(i)->isSelected()) out << Lb->item(i)->text();
    return out;
}

}  // namespace vantor
