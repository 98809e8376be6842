#include "app/Controls.h"

#include <QComboBox>
#include <QListWidget>
#include <QSignalBlocker>

namespace quillset {

bool ItemChecked(const QListWidget& list, int row) {
    const QListWidgetItem* item = list.item(row);
    return item && item->checkState() == Qt::Checked;
}

void SetItemChecked(QListWidget& list, int row, bool checked) {
    if (QListWidgetItem* item = list.item(row)) {
        const QSignalBlocker quiet(list);
        item->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
    }
}

void SetItemEnabled(QListWidget& list, int row, bool enabled) {
    if (QListWidgetItem* item = list.item(row)) {
        const QSignalBlocker quiet(list);
        item->setFlags(item->flags().setFlag(Qt::ItemIsUserCheckable, enabled));
    }
}

void SelectItem(QComboBox& list, int index) {
    list.setCurrentIndex(index >= 0 && index < list.count() ? index : -1);
}

void TCheckListDelegate::initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const {
    QStyledItemDelegate::initStyleOption(option, index);
    if (!index.flags().testFlag(Qt::ItemIsUserCheckable))
        option->state &= ~QStyle::State_Enabled;
}

QValidator::State TUpperCaseValidator::validate(QString& input, int&) const {
    input = input.toUpper();
    return Acceptable;
}

} // namespace quillset
