#pragma once
// TDPropertiesTable: the model's user-defined properties moved between the
// model's property text (lines of name TAB value CR LF, kept as a model
// string) and the two-column grid of File > Properties.

#include <QStringList>

#include <cstdint>

#include "engine/model_records.h"

class QTableWidget;

namespace vantor {

class TDPropertiesTable {
public:
    // Names and values at the same indices.
    QStringList Names;
    QStringList Values;

    int Count() const { return static_cast<int>(Names.size()); }
    void Clear();
    // The text of that model string split at CR LF; each line with a TAB
    // gives a name (before the first TAB) and a value (after it); other
    // lines are skipped. Emptied first.
    void LoadFromModel(const vn3d::TModelRecord* model, std::int32_t stringId);
    // At least 2 columns; entries + 1 rows when it has fewer rows than
    // entries; columns 0 and 1 emptied; entry i in row i.
    void ToGrid(QTableWidget* grid) const;
    // Every row of the grid (empty ones too): name = column 0, value =
    // column 1.
    void FromGrid(const QTableWidget* grid);
    // All entries as name TAB value CR LF, stored as a new model string
    // whose id goes into stringId.
    void SaveToModel(vn3d::TModelRecord* model, std::int32_t& stringId) const;
    // The text SaveToModel stores.
    std::u16string Text() const;
};

}  // namespace vantor
