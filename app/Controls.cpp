#include "app/Controls.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QListWidget>
#include <QPainter>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QStyleOptionFrame>
#include <utility>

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

void SetItemNotRead(QListWidget& list, int row) {
    if (QListWidgetItem* item = list.item(row)) {
        const QSignalBlocker quiet(list);
        item->setCheckState(Qt::PartiallyChecked);
    }
}

bool ItemNotRead(const QListWidget& list, int row) {
    const QListWidgetItem* item = list.item(row);
    return item && item->checkState() == Qt::PartiallyChecked;
}

namespace {
const char* const ReadMinimum = "readMinimum";
}

void ShowNotRead(QSpinBox& field) {
    if (!NumberNotRead(field)) {
        field.setProperty(ReadMinimum, field.minimum());
        field.setMinimum(field.minimum() - 1);
    }
    field.setSpecialValueText(QCoreApplication::translate("quillset::TMainF", "(not read)"));
    field.setValue(field.minimum());
}

void ShowNumber(QSpinBox& field, int value) {
    if (NumberNotRead(field)) {
        field.setSpecialValueText(QString());
        field.setMinimum(field.property(ReadMinimum).toInt());
        field.setProperty(ReadMinimum, QVariant());
    }
    field.setValue(value);
}

bool NumberNotRead(const QSpinBox& field) {
    return field.property(ReadMinimum).isValid();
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

namespace {

// The room QLineEdit keeps between its text and its frame on either side, and for its cursor.
constexpr int LineEditTextMargin = 2;
constexpr int CursorWidth = 1;

const QString WidestAddress = QStringLiteral("000.000.000.000");

// Four groups of up to three digits, complete or being typed; blanks (pasted with an address)
// are dropped.
class TAddressValidator : public QRegularExpressionValidator {
public:
    explicit TAddressValidator(QObject* parent)
        : QRegularExpressionValidator(QRegularExpression(QStringLiteral("\\d{1,3}(\\.\\d{1,3}){3}")),
                                      parent) {}

    State validate(QString& input, int& position) const override {
        const qsizetype blanksBefore = input.left(position).count(QLatin1Char(' '));
        input.remove(QLatin1Char(' '));
        position -= static_cast<int>(blanksBefore);
        return QRegularExpressionValidator::validate(input, position);
    }
};

} // namespace

TLineEdit::TLineEdit(QWidget* parent) : QLineEdit(parent) {
    // The operator's typing announces itself just before the change; a validator's correction
    // of it clears the modified flag, so only this tells the two apart.
    connect(this, &QLineEdit::textEdited, this, [this] { operatorEditing_ = true; });
    connect(this, &QLineEdit::textChanged, this, [this] {
        if (!std::exchange(operatorEditing_, false))
            home(false);
    });
}

void TLineEdit::setFittedText(const QString& text) {
    fittedText_ = text;
    updateGeometry();
}

int TLineEdit::WidthShowing(const QString& text) const {
    const QString shown =
        echoMode() == QLineEdit::Normal
            ? text
            : QString(text.size(),
                      QChar(style()->styleHint(QStyle::SH_LineEdit_PasswordCharacter, nullptr, this)));
    const QMargins margins = textMargins() + contentsMargins();
    const int contents = fontMetrics().horizontalAdvance(shown) + 2 * LineEditTextMargin + CursorWidth +
                         margins.left() + margins.right();
    QStyleOptionFrame option;
    initStyleOption(&option);
    return style()->sizeFromContents(QStyle::CT_LineEdit, &option, QSize(contents, height()), this).width();
}

QSize TLineEdit::sizeHint() const {
    QSize hint = QLineEdit::sizeHint();
    if (!fittedText_.isEmpty())
        hint.setWidth(WidthShowing(fittedText_));
    return hint;
}

QSize TLineEdit::minimumSizeHint() const {
    QSize hint = QLineEdit::minimumSizeHint();
    if (!fittedText_.isEmpty())
        hint.setWidth(WidthShowing(fittedText_));
    return hint;
}

TAddressEdit::TAddressEdit(QWidget* parent) : TLineEdit(parent) {
    setValidator(new TAddressValidator(this));
    setFittedText(WidestAddress);
}

void PaintWholeFrame(QAbstractScrollArea& area) {
    QPainter painter(&area);
    const QRect whole = area.rect();
    painter.fillRect(whole, area.palette().brush(area.backgroundRole()));
    if (area.frameShape() == QFrame::NoFrame)
        return;
    const QColor line = area.palette().color(QPalette::Mid);
    const int width = area.frameWidth();
    for (const QRect& side : {QRect(whole.left(), whole.top(), whole.width(), width),
                              QRect(whole.left(), whole.bottom() - width + 1, whole.width(), width),
                              QRect(whole.left(), whole.top(), width, whole.height()),
                              QRect(whole.right() - width + 1, whole.top(), width, whole.height())})
        painter.fillRect(side, line);
}

} // namespace quillset
