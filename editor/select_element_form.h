#pragma once
// TSelectElementForm: the element chooser ("Select..."): a multi-select
// list of element names, alphabetically or as the link hierarchy, of the
// elements a filter accepts. Used by select, hide and lock by name and by
// the skin page's bone chooser.

#include <QDialog>
#include <QStringList>

#include <functional>

#include "engine/model_records.h"

class QListWidget;
class QPushButton;
class QRadioButton;
class QGroupBox;

namespace vantor {

class TSelectElementForm : public QDialog {
    Q_OBJECT
public:
    using Filter = std::function<bool(const vn3d::TElementRecord*)>;

    explicit TSelectElementForm(QWidget* parent = nullptr);

    // Before each use; a filter may be installed right before Execute.
    void SetModel(vn3d::TModelRecord* model) { model_ = model; }
    void SetFilter(Filter filter) { filter_ = std::move(filter); }
    // Fill, show modally, then forget the model and restore the default
    // filter; answers the dialog's result.
    int Execute();
    // The list from the model: alphabetically (sorted, unnamed elements give
    // empty lines) or as the hierarchy (each level indented by three
    // blanks); lines of selected elements are pre-selected.
    void Fill();
    // The chosen lines, in list order.
    QStringList SelectedLines() const;

    QListWidget* Lb;
    QGroupBox* rgDisplay;
    QRadioButton* rbAlphabetically;
    QRadioButton* rbHierarchy;
    QPushButton* bOk;
    QPushButton* bCancel;

private:
    void AddSubtree(vn3d::TElementRecord* element, const QString& prefix, std::vector<bool>& visited);

    vn3d::TModelRecord* model_ = nullptr;
    Filter filter_;
};

}  // namespace vantor
