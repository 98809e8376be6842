#pragma once

#include <QStyledItemDelegate>
#include <QValidator>

class QComboBox;
class QListWidget;

namespace quillset {

// Check lists: an item the operator cannot toggle is drawn grey but stays selectable, so that
// F1 can still explain it, and keeps its check state.
bool ItemChecked(const QListWidget& list, int row);
// Changes made by the program fire no signal, so no operator handler runs for them.
void SetItemChecked(QListWidget& list, int row, bool checked);
void SetItemEnabled(QListWidget& list, int row, bool enabled);

// Selects an item, or none for an index outside the list.
void SelectItem(QComboBox& list, int index);

// Draws the items that the operator cannot toggle as disabled.
class TCheckListDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;
};

// Turns typed letters to upper case as they are entered.
class TUpperCaseValidator : public QValidator {
public:
    using QValidator::QValidator;
    State validate(QString& input, int& position) const override;
};

} // namespace quillset
