#include "app/Controls.h"

#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QKeySequence>
#include <QListWidget>
#include <QPainter>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QStyleOptionFrame>
#include <QStyleOptionTab>
#include <QTabBar>
#include <QToolTip>
#include <algorithm>
#include <cmath>
#include <utility>

namespace quillset {

bool ItemChecked(const QListWidget& list, int row) {
    const QListWidgetItem* item = list.item(row);
    return item && item->checkState() == Qt::Checked;
}

void SetItemChecked(QListWidget& list, int row, bool checked) {
    if (QListWidgetItem* item = list.item(row)) {
        // Only the list's own signals are held back, until this block ends; its model still
        // reports the change, so the row is redrawn.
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
    // With three items, 0 to 2 are selected as given, while 3 becomes -1, which clears the
    // selection.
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
        // The blanks left of the cursor must be counted before they are removed: in "192.168.
        // 0.20" with the cursor at 10, two of them go and the cursor moves to 8, still in front of
        // the 0.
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
    // Reading the flag also resets it, so one edit excuses one change and a later setText is again
    // shown from its start.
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
    // In any echo mode but the normal one, the mask character is measured instead, once for each
    // character of the text.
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

// The minimum follows the fitted text too; with the preferred size alone, a crowded layout could
// still squeeze the field below it.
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

QSize TStatusLabel::minimumSizeHint() const {
    return {0, QLabel::minimumSizeHint().height()};
}

QString TStatusLabel::Shown() const {
    return fontMetrics().elidedText(text(), Qt::ElideRight, contentsRect().width());
}

bool TStatusLabel::Elided() const {
    return Shown() != text();
}

void TStatusLabel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    style()->drawItemText(&painter, contentsRect(), static_cast<int>(alignment()), palette(), isEnabled(),
                          Shown(), foregroundRole());
}

bool TStatusLabel::event(QEvent* event) {
    if (event->type() == QEvent::ToolTip && toolTip().isEmpty() && Elided()) {
        QToolTip::showText(static_cast<QHelpEvent*>(event)->globalPos(), text(), this);
        return true;
    }
    return QLabel::event(event);
}

namespace {

// Where a caption's mnemonic stands, kept with its tab.
class TPageTabBar : public QTabBar {
public:
    using QTabBar::QTabBar;

protected:
    void initStyleOption(QStyleOptionTab* option, int index) const override {
        QTabBar::initStyleOption(option, index);
        option->text = MarkedCaption(index);
    }

public:
    QString MarkedCaption(int index) const {
        QString caption = tabText(index);
        bool known = false;
        const int position = tabData(index).toInt(&known);
        if (known && position >= 0 && position < caption.size())
            caption.insert(position, QLatin1Char('&'));
        return caption;
    }
};

} // namespace

TPageTabs::TPageTabs(QWidget* parent) : QTabWidget(parent) {
    setTabBar(new TPageTabBar(this));
    qApp->installEventFilter(this);
}

void TPageTabs::SetMnemonic(QWidget* page, int position) {
    tabBar()->setTabData(indexOf(page), position);
}

QString TPageTabs::CaptionWithMnemonic(int index) const {
    return static_cast<const TPageTabBar*>(tabBar())->MarkedCaption(index);
}

bool TPageTabs::TurnToMnemonic(QChar letter) {
    for (int index = 0; index < count(); ++index) {
        const QKeySequence key = QKeySequence::mnemonic(CaptionWithMnemonic(index));
        if (!key.isEmpty() && key[0].key() == QChar(letter).toUpper().unicode() && isTabVisible(index) &&
            isTabEnabled(index)) {
            setCurrentIndex(index);
            return true;
        }
    }
    return false;
}

// Alt and a letter that no shortcut took (a control's own letter is taken first) reach here as a
// key press, before the control with the focus could make it a search or a character.
bool TPageTabs::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress)
        return false;
    const auto* widget = qobject_cast<QWidget*>(watched);
    const auto* key = static_cast<QKeyEvent*>(event);
    if (!widget || widget->window() != window() || key->modifiers() != Qt::AltModifier ||
        key->key() < Qt::Key_A || key->key() > Qt::Key_Z)
        return false;
    return TurnToMnemonic(QChar(key->key()));
}

namespace {

double Luminance(const QColor& colour) {
    const auto linear = [](double channel) {
        return channel <= 0.03928 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear(colour.redF()) + 0.7152 * linear(colour.greenF()) +
           0.0722 * linear(colour.blueF());
}

} // namespace

double Contrast(const QColor& first, const QColor& second) {
    const double a = Luminance(first);
    const double b = Luminance(second);
    return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05);
}

QColor ReadableOn(const QColor& background) {
    const QColor white(Qt::white);
    const QColor black(Qt::black);
    return Contrast(background, white) >= Contrast(background, black) ? white : black;
}

void PaintWholeFrame(QAbstractScrollArea& area) {
    QPainter painter(&area);
    const QRect whole = area.rect();
    painter.fillRect(whole, area.palette().brush(area.backgroundRole()));
    if (area.frameShape() == QFrame::NoFrame)
        return;
    const QColor line = area.palette().color(QPalette::Mid);
    const int width = area.frameWidth();
    // The bottom and right of a QRect are its last pixels inside, hence the + 1: in an area 100
    // high with a frame 2 wide, bottom is 99 and the strip starts at 98, covering 98 and 99.
    for (const QRect& side : {QRect(whole.left(), whole.top(), whole.width(), width),
                              QRect(whole.left(), whole.bottom() - width + 1, whole.width(), width),
                              QRect(whole.left(), whole.top(), width, whole.height()),
                              QRect(whole.right() - width + 1, whole.top(), width, whole.height())})
        painter.fillRect(side, line);
}

} // namespace quillset
