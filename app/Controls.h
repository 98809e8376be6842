#pragma once

#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QValidator>

class QAbstractScrollArea;
class QComboBox;
class QSpinBox;

namespace quillset {

// Check lists: an item the operator cannot toggle is drawn grey but stays selectable, so that
// F1 can still explain it, and keeps its check state.
bool ItemChecked(const QListWidget& list, int row);
// Changes made by the program fire no signal, so no operator handler runs for them.
void SetItemChecked(QListWidget& list, int row, bool checked);
void SetItemEnabled(QListWidget& list, int row, bool enabled);

// Selects an item, or none for an index outside the list.
void SelectItem(QComboBox& list, int index);

// A check list row whose value was asked of the printer and did not come: neither checked nor
// unchecked, so it is not read as either.
void SetItemNotRead(QListWidget& list, int row);
bool ItemNotRead(const QListWidget& list, int row);

// A number asked of the printer that did not come shows "(not read)" and is one below the
// field's range, where no write can take it for a value; a value shown again gives the field its
// range back.
void ShowNotRead(QSpinBox& field);
void ShowNumber(QSpinBox& field, int value);
bool NumberNotRead(const QSpinBox& field);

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

// A line edit that shows the start of a text the program puts in it, where the operator begins to
// read (a track longer than the field showed its end). With a fitted text its size hints make
// room for that text, so that a layout keeps it wide enough to show a whole value.
class TLineEdit : public QLineEdit {
    Q_OBJECT
    Q_PROPERTY(QString fittedText READ FittedText WRITE setFittedText)

public:
    explicit TLineEdit(QWidget* parent = nullptr);

    QString FittedText() const { return fittedText_; }
    void setFittedText(const QString& text);
    // The width that shows the whole of the text as the edit draws it (its echo mode included).
    int WidthShowing(const QString& text) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

private:
    QString fittedText_;
    bool operatorEditing_ = false;
};

// A network address typed as it reads, four groups of up to three digits: no fixed places that
// showed 192.168.0.20 as "192.168.0  .20". Whether the address is valid stays the check's
// decision when the settings are sent.
class TAddressEdit : public TLineEdit {
    Q_OBJECT

public:
    explicit TAddressEdit(QWidget* parent = nullptr);
};

// The status line: the whole message when it fits, else as much as fits and an ellipsis, the
// whole of it then in the tip unless a tip of its own tells more. It never widens the window.
class TStatusLabel : public QLabel {
public:
    using QLabel::QLabel;

    QSize minimumSizeHint() const override;
    // Whether the text is cut to fit.
    bool Elided() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;

private:
    QString Shown() const;
};

// The window's pages. Each caption may have a mnemonic: Alt and its letter turn to the page, unless
// a control of the page in front has the same letter, which then wins (the operator sees its
// letter underlined where he works). The captions keep their own text: the letter is drawn
// underlined, not written into the caption.
class TPageTabs : public QTabWidget {
public:
    explicit TPageTabs(QWidget* parent = nullptr);

    // The caption's letter at this position of the caption.
    void SetMnemonic(QWidget* page, int position);
    // The shown page whose caption has the letter in front; false when none has.
    bool TurnToMnemonic(QChar letter);
    // The caption as drawn, its mnemonic marked with "&".
    QString CaptionWithMnemonic(int index) const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

// Black or white, whichever reads better on the colour: 4.5:1 or more on any colour.
QColor ReadableOn(const QColor& background);
// The contrast of two colours as the accessibility guidelines measure it, 1 to 21.
double Contrast(const QColor& first, const QColor& second);

// Draws a scroll area's frame and base itself. At a fractional scale (125 %, 150 %) the style's
// one-pixel pen falls half outside the area, and the viewport, rounded out to whole device
// pixels, paints over the frame's last row: a side of the frame went missing, and the list looked
// cut off. Frame lines of whole pixels inside the area, under a viewport that paints no base of
// its own, stay whole at every scale.
void PaintWholeFrame(QAbstractScrollArea& area);

template <class ScrollArea> class TWholeFrame : public ScrollArea {
public:
    explicit TWholeFrame(QWidget* parent = nullptr) : ScrollArea(parent) {
        this->setBackgroundRole(QPalette::Base);
        this->viewport()->setAutoFillBackground(false);
    }

protected:
    bool event(QEvent* event) override {
        if (event->type() != QEvent::Paint)
            return ScrollArea::event(event);
        PaintWholeFrame(*this);
        return true;
    }
};

// The check lists of the General and Setup pages.
using TCheckList = TWholeFrame<QListWidget>;
// The multi-line texts of the Misc and Modem pages; a background other than the base is chosen
// by the area's background role.
using TMemo = TWholeFrame<QPlainTextEdit>;

} // namespace quillset
