/*
 * Carries name and value pairs between a model string and a two-column table widget. The two lists
 * share their indices, so entries are added to both or cleared from both together. Loading a
 * string or reading a grid replaces the entries, while filling a grid and saving leave them as
 * they are.
 */
#include "editor/properties_table.h"

#include <QTableWidget>

#include "engine/model_editing.h"

namespace vantor {

void TDPropertiesTable::Clear() {
    Names.clear();
    Values.clear();
}

void TDPropertiesTable::LoadFromModel(const vn3d::TModelRecord* model, std::int32_t stringId) {
    Clear();
    if (!model) return;
    QString text = QString::fromStdU16String(vn3d::GetModelString(model, stringId));
    const QStringList lines = text.split(QStringLiteral("\r\n"));
    // A text that ends in CR LF leaves an empty last piece, which has no TAB and so adds no entry.
    for (const QString& line : lines) {
        qsizetype tab = line.indexOf('\t');
        if (tab < 0) continue;
        Names << line.left(tab);
        Values << line.mid(tab + 1);
    }
}

void TDPropertiesTable::ToGrid(QTableWidget* grid) const {
    if (!grid) return;
    if (grid->columnCount() < 2) grid->setColumnCount(2);
    if (grid->rowCount() < Count()) grid->setRowCount(Count() + 1);
    // Both columns get fresh items first, so that the item calls below never meet a null, and old
    // rows past the last entry come out blank.
    for (int r = 0; r < grid->rowCount(); ++r)
        for (int c = 0; c < 2; ++c) grid->setItem(r, c, new QTableWidgetItem(QString()));
    for (int i = 0; i < Count(); ++i) {
        grid->item(i, 0)->setText(Names[i]);
        grid->item(i, 1)->setText(Values[i]);
    }
}

void TDPropertiesTable::FromGrid(const QTableWidget* grid) {
    Clear();
    if (!grid) return;
    for (int r = 0; r < grid->rowCount(); ++r) {
        const QTableWidgetItem* name = grid->item(r, 0);
        const QTableWidgetItem* value = grid->columnCount() > 1 ? grid->item(r, 1) : nullptr;
        Names << (name ? name->text() : QString());
        Values << (value ? value->text() : QString());
    }
}

std::u16string TDPropertiesTable::Text() const {
    QString text;
    for (int i = 0; i < Count(); ++i) text += Names[i] + '\t' + Values[i] + QStringLiteral("\r\n");
    return text.toStdU16String();
}

void TDPropertiesTable::SaveToModel(vn3d::TModelRecord* model, std::int32_t& stringId) const {
    if (!model) return;
    stringId = vn3d::AddModelString(model, Text());
}

}  // namespace vantor
