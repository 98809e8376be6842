// The window as an operator meets it, at whatever scale the test runs (ctest runs it at 100, 125,
// 150 and 200 %): every input named for a screen reader, mnemonics that lead somewhere, a tab
// order that follows each page's layout, no text cut off by its control, and every frame inside
// the window and drawn whole.
#include "WindowFixture.h"

#include <QAccessible>
#include <QCheckBox>
#include <QLayout>
#include <QPushButton>
#include <QStyleOptionButton>
#include <QStyleOptionComboBox>
#include <QStyleOptionFrame>
#include <QTabBar>
#include <cmath>
#include <map>

using quillset::sim::Model;
using quillset::sim::PrinterConfig;

namespace {

// The fixed client size of the window at 100 %; at any other scale the window keeps it in
// device-independent pixels, so that it grows in proportion.
const QSize ClientSize(613, 532);

// The room QLineEdit and the combo box label keep between their text and the field's edge.
constexpr int LineEditTextMargin = 2;
constexpr int ComboLabelMargin = 1;

QString WithoutMnemonic(QString text) {
    text.replace(QStringLiteral("&&"), QStringLiteral("\x01"));
    text.remove(QLatin1Char('&'));
    text.replace(QStringLiteral("\x01"), QStringLiteral("&"));
    return text;
}

QList<QWidget*> ShownWidgets(QWidget* page) {
    QList<QWidget*> shown;
    for (QWidget* widget : page->findChildren<QWidget*>())
        if (widget->isVisibleTo(page))
            shown << widget;
    return shown;
}

// The controls the Tab key stops at; parts of a control (a spin box's edit, a list's viewport)
// pass their focus on to it and do not count.
bool IsTabStop(const QWidget* widget) {
    return (widget->focusPolicy() & Qt::TabFocus) && !widget->focusProxy() &&
           !qobject_cast<const QTabBar*>(widget);
}

// The label that names the control and takes the operator to it.
const QLabel* BuddyLabel(const QWidget* control) {
    for (const QLabel* label : control->window()->findChildren<QLabel*>())
        if (label->buddy() == control && !label->text().isEmpty())
            return label;
    return nullptr;
}

// A name given to the control itself: an accessible name, a label that names it, its own caption.
// (Without one, a screen reader falls back on whatever holds the control, such as its group's title.)
bool HasOwnName(const QWidget* control) {
    const auto* button = qobject_cast<const QAbstractButton*>(control);
    return !control->accessibleName().isEmpty() || BuddyLabel(control) ||
           (button && !button->text().isEmpty());
}

// What a screen reader announces for the control: its name, or that of the label it is labelled by.
QString ScreenReaderName(QWidget* control) {
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(control);
    if (!accessible)
        return {};
    if (const QString name = accessible->text(QAccessible::Name); !name.isEmpty())
        return name;
    for (const auto& [label, relation] : accessible->relations(QAccessible::Label))
        if (label && !label->text(QAccessible::Name).isEmpty())
            return label->text(QAccessible::Name);
    return {};
}

QString Describe(const QWidget* widget) {
    return QStringLiteral("%1 %2").arg(QLatin1String(widget->metaObject()->className()),
                                       widget->objectName());
}

// Reading order: rows from top to bottom, left to right within a row. Two controls in different
// frames are ordered as their frames are, so that a page reads one group box after another.
bool ReadsBefore(QWidget* first, QWidget* second) {
    QWidget* a = first;
    QWidget* b = second;
    // Climb to the two children of the innermost widget that holds both.
    while (!a->parentWidget()->isAncestorOf(b))
        a = a->parentWidget();
    while (b->parentWidget() != a->parentWidget())
        b = b->parentWidget();
    const QRect ra = a->geometry();
    const QRect rb = b->geometry();
    if (ra.center().y() < rb.top())
        return true;
    if (rb.center().y() < ra.top())
        return false;
    return ra.center().x() < rb.center().x();
}

// The page's tab stops in the order the Tab key visits them.
QList<QWidget*> FocusChain(QWidget* page) {
    QList<QWidget*> chain;
    QWidget* window = page->window();
    for (QWidget* widget = window->nextInFocusChain(); widget != window; widget = widget->nextInFocusChain())
        if (page->isAncestorOf(widget) && widget->isVisibleTo(page) && IsTabStop(widget))
            chain << widget;
    return chain;
}

// The width left for the text of a line edit, inside its frame and margins.
int TextRoom(const QLineEdit* edit) {
    QStyleOptionFrame option;
    option.initFrom(edit);
    option.lineWidth =
        edit->hasFrame() ? edit->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, edit) : 0;
    option.state |= QStyle::State_Sunken;
    const QRect contents = edit->style()->subElementRect(QStyle::SE_LineEditContents, &option, edit);
    return contents.marginsRemoved(edit->textMargins()).width() - 2 * LineEditTextMargin;
}

// The text as the edit draws it: placeholder characters in place of a secret.
QString DrawnText(const QLineEdit* edit, const QString& text) {
    if (edit->echoMode() == QLineEdit::Normal)
        return text;
    const QChar bullet(edit->style()->styleHint(QStyle::SH_LineEdit_PasswordCharacter, nullptr, edit));
    return QString(text.size(), bullet);
}

// Whether the whole text shows in the edit, with the cursor after it.
bool EditShows(const QLineEdit* edit, const QString& text) {
    return edit->fontMetrics().horizontalAdvance(DrawnText(edit, text)) < TextRoom(edit);
}

int ComboTextRoom(const QComboBox* list) {
    QStyleOptionComboBox option;
    option.initFrom(list);
    option.editable = list->isEditable();
    option.frame = list->hasFrame();
    const QRect field =
        list->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, list);
    return field.width() - 2 * ComboLabelMargin;
}

// Every text that a shown control of the page cuts off, as "control: text".
QStringList ClippedTexts(QWidget* page) {
    QStringList clipped;
    for (QWidget* widget : ShownWidgets(page)) {
        const QFontMetrics metrics = widget->fontMetrics();
        auto check = [&](const QString& text, int room) {
            if (metrics.horizontalAdvance(WithoutMnemonic(text)) > room)
                clipped << QStringLiteral("%1: \"%2\"").arg(Describe(widget), text);
        };
        if (auto* label = qobject_cast<QLabel*>(widget);
            label && !label->wordWrap() && label->pixmap().isNull()) {
            check(label->text(), label->contentsRect().width());
        } else if (auto* button = qobject_cast<QPushButton*>(widget)) {
            QStyleOptionButton option;
            option.initFrom(button);
            option.text = button->text();
            check(button->text(),
                  button->style()->subElementRect(QStyle::SE_PushButtonContents, &option, button).width());
        } else if (auto* box = qobject_cast<QCheckBox*>(widget)) {
            QStyleOptionButton option;
            option.initFrom(box);
            option.text = box->text();
            check(box->text(),
                  box->style()->subElementRect(QStyle::SE_CheckBoxContents, &option, box).width());
        } else if (auto* list = qobject_cast<QComboBox*>(widget)) {
            for (const QString& item : Items(list))
                check(item, ComboTextRoom(list));
        } else if (auto* spin = qobject_cast<QSpinBox*>(widget)) {
            const auto* edit = spin->findChild<QLineEdit*>();
            if (!EditShows(edit, spin->prefix() + QString::number(spin->maximum()) + spin->suffix()))
                clipped << QStringLiteral("%1: %2").arg(Describe(widget)).arg(spin->maximum());
        } else if (auto* checkList = qobject_cast<QListWidget*>(widget)) {
            if (checkList->sizeHintForColumn(0) > checkList->viewport()->width())
                clipped << Describe(widget);
        }
    }
    return clipped;
}

// The sides of the frame that are not drawn: no pixel darker than the window's background within
// the device pixels that the side's logical line covers, at a third or at two thirds along it.
QStringList MissingFrameSides(const QImage& image, const QWidget* framed, qreal scale) {
    const QRect frame(framed->mapTo(framed->window(), QPoint(0, 0)), framed->size());
    const int lighterThanLines = qGray(framed->palette().color(QPalette::Window).rgb()) - 10;
    auto drawn = [&](bool horizontal, int edge, int along) {
        const int from = static_cast<int>(std::floor(edge * scale)) - 1;
        const int to = static_cast<int>(std::ceil((edge + 1) * scale));
        const int at = static_cast<int>(along * scale);
        for (int i = from; i <= to; ++i) {
            const QPoint pixel = horizontal ? QPoint(at, i) : QPoint(i, at);
            if (image.valid(pixel) && qGray(image.pixel(pixel)) < lighterThanLines)
                return true;
        }
        return false;
    };
    QStringList missing;
    for (const int third : {1, 2}) {
        const int x = frame.left() + frame.width() * third / 3;
        const int y = frame.top() + frame.height() * third / 3;
        const std::pair<bool, const char*> sides[] = {{drawn(true, frame.top(), x), "top"},
                                                      {drawn(true, frame.bottom(), x), "bottom"},
                                                      {drawn(false, frame.left(), y), "left"},
                                                      {drawn(false, frame.right(), y), "right"}};
        for (const auto& [shown, side] : sides)
            if (!shown)
                missing << QStringLiteral("%1 %2").arg(framed->objectName(), QLatin1String(side));
    }
    missing.removeDuplicates();
    return missing;
}

QChar Mnemonic(const QString& text) {
    const QKeySequence key = QKeySequence::mnemonic(text);
    return key.isEmpty() ? QChar() : QChar(key[0].key());
}

} // namespace

class LayoutTest : public QObject {
    Q_OBJECT

    // A KVD-730 window after Get Information shows every page but the RT-37 setup, which the
    // RT-37 window shows; the Modem page is opened as the operator opens it.
    std::map<Model, std::unique_ptr<SimulatedWindow>> windows_;

    SimulatedWindow& Demo(Model model) {
        std::unique_ptr<SimulatedWindow>& demo = windows_[model];
        if (!demo) {
            demo = std::make_unique<SimulatedWindow>(model);
            demo->window->Click("GetSettings");
            demo->window->Main().Modem().ShowModemPage();
        }
        return *demo;
    }

    // The page on show, laid out as the operator sees it.
    QWidget* ShowPage(const QString& page) {
        const Model model = page == QLatin1String("TabSetupRT37") ? Model::RT37 : Model::KVD730;
        Window& window = *Demo(model).window;
        auto* shown = window.Control(qPrintable(page));
        window.Tabs()->setCurrentWidget(shown);
        QApplication::processEvents();
        if (window.Tabs()->currentWidget() != shown)
            qFatal("page %s is not shown", qPrintable(page));
        return shown;
    }

    static void AddPages() {
        QTest::addColumn<QString>("page");
        for (const char* page : {"TabInfo", "TabSetupKVD730", "TabSetupRT37", "TabMSR", "TabBarcode",
                                 "TabSmartCard", "TabMifare", "TabModem", "TabMisc"})
            QTest::newRow(page) << QString::fromLatin1(page);
    }

private slots:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
    void cleanupTestCase() { windows_.clear(); }

    void windowKeepsItsSizeAndProportion() {
        Window& window = *Demo(Model::KVD730).window;
        QCOMPARE(window.Main().size(), ClientSize);
        const qreal scale = window.Main().devicePixelRatioF();
        const QSize drawn = window.Main().grab().size();
        QVERIFY2(
            std::abs(drawn.width() - ClientSize.width() * scale) < 1 &&
                std::abs(drawn.height() - ClientSize.height() * scale) < 1,
            qPrintable(QStringLiteral("%1 x %2 at %3").arg(drawn.width()).arg(drawn.height()).arg(scale)));
    }

    void everyInputIsNamedForAScreenReader_data() { AddPages(); }
    void everyInputIsNamedForAScreenReader() {
        QFETCH(QString, page);
        QWidget* shown = ShowPage(page);
        QStringList unnamed;
        for (QWidget* control : FocusChain(shown)) {
            if (!HasOwnName(control) || ScreenReaderName(control).isEmpty())
                unnamed << Describe(control);
        }
        QVERIFY2(unnamed.isEmpty(), qPrintable(unnamed.join(QStringLiteral(", "))));
    }

    // A mnemonic on a label takes the operator to its control; two alike on one page would leave
    // one of them unreachable.
    void mnemonicsAreDistinctAndLeadToTheirControls_data() { AddPages(); }
    void mnemonicsAreDistinctAndLeadToTheirControls() {
        QFETCH(QString, page);
        QWidget* shown = ShowPage(page);
        std::map<QChar, QString> taken;
        QStringList faults;
        for (QWidget* widget : ShownWidgets(shown)) {
            QString text;
            if (const auto* label = qobject_cast<QLabel*>(widget)) {
                text = label->text();
                if (!Mnemonic(text).isNull() && (!label->buddy() || !shown->isAncestorOf(label->buddy())))
                    faults << QStringLiteral("%1 leads nowhere").arg(Describe(widget));
            } else if (const auto* button = qobject_cast<QAbstractButton*>(widget)) {
                text = button->text();
            }
            const QChar key = Mnemonic(text).toUpper();
            if (key.isNull())
                continue;
            if (const auto [entry, added] = taken.emplace(key, widget->objectName()); !added)
                faults
                    << QStringLiteral("%1 and %2 both on %3").arg(entry->second, widget->objectName(), key);
        }
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QStringLiteral(", "))));
    }

    void tabOrderFollowsTheLayout_data() { AddPages(); }
    void tabOrderFollowsTheLayout() {
        QFETCH(QString, page);
        const QList<QWidget*> chain = FocusChain(ShowPage(page));
        QVERIFY(chain.size() >= 2);
        for (qsizetype later = 1; later < chain.size(); ++later)
            for (qsizetype earlier = 0; earlier < later; ++earlier)
                QVERIFY2(!ReadsBefore(chain[later], chain[earlier]),
                         qPrintable(QStringLiteral("%1 comes after %2")
                                        .arg(Describe(chain[later]), Describe(chain[earlier]))));
    }

    void logoModesButtonIsNamedAndInTabOrder() {
        Window& window = *Demo(Model::KVD730).window;
        ShowPage(QStringLiteral("TabMisc"));
        QWidget* modes = window.Control("LogoModes");
        QVERIFY(HasOwnName(modes));
        QCOMPARE(window.Control("LogoPrint")->nextInFocusChain(), modes);
    }

    void bluetoothSetSettingsComesAfterItsFields() {
        const QList<QWidget*> chain = FocusChain(ShowPage(QStringLiteral("TabSetupKVD730")));
        QStringList names;
        for (const QWidget* control : chain)
            if (control->parentWidget()->objectName() == QLatin1String("GKVD730BT"))
                names << control->objectName();
        QCOMPARE(names, (QStringList{"KVD730SavePair", "KVD730Pair", "KVD730BTName", "KVD730BTApply"}));
    }

    void noTextIsCutOff_data() { AddPages(); }
    void noTextIsCutOff() {
        QFETCH(QString, page);
        const QStringList clipped = ClippedTexts(ShowPage(page));
        QVERIFY2(clipped.isEmpty(), qPrintable(clipped.join(QStringLiteral(", "))));
    }

    // The longest values these fields hold.
    void fieldsShowTheirWholeValue_data() {
        QTest::addColumn<QString>("page");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("value");
        const QString kvd = QStringLiteral("TabSetupKVD730");
        for (const char* address :
             {"KVD730WFAddress", "KVD730WFMask", "KVD730LANAddress", "KVD730LANMask", "KVD730LANGateway"})
            QTest::newRow(address) << kvd << address << "255.255.255.255";
        QTest::newRow("pairing key of 8") << kvd << "KVD730Pair"
                                          << "ABCD1234";
        QTest::newRow("MAC address") << kvd << "KVD730LANMAC"
                                     << "00:1B:2C:3D:4E:5F";
        QTest::newRow("clock") << "TabInfo"
                               << "RTC"
                               << "2024/06/14 09:30:00";
        QTest::newRow("battery") << "TabInfo"
                                 << "Battery"
                                 << "7.8V, 100% remains";
    }
    void fieldsShowTheirWholeValue() {
        QFETCH(QString, page);
        QFETCH(QString, field);
        QFETCH(QString, value);
        auto* edit = ShowPage(page)->findChild<QLineEdit*>(field);
        QVERIFY(edit);
        QVERIFY2(EditShows(edit, value),
                 qPrintable(QStringLiteral("%1 of %2 shown in %3")
                                .arg(edit->fontMetrics().horizontalAdvance(DrawnText(edit, value)))
                                .arg(value)
                                .arg(TextRoom(edit))));
    }

    // The longer port names show whole in the Port list, whatever names it held when it opened.
    void portListShowsTheLongerPortNames() {
        QComboBox* ports = Demo(Model::KVD730).window->List("Com");
        ShowPage(QStringLiteral("TabInfo"));
        for (const QString& name :
             {QStringLiteral("rfcomm77"), QStringLiteral("ttyUSB10"), QStringLiteral("ttyACM10")})
            QVERIFY2(ports->fontMetrics().horizontalAdvance(name) <= ComboTextRoom(ports),
                     qPrintable(QStringLiteral("%1 in %2").arg(name).arg(ComboTextRoom(ports))));
    }

    // Hiding the feed length leaves its room, so that the buttons of its group stay where they are.
    void feedButtonStaysWhereItIs() {
        Window& window = *Demo(Model::KVD730).window;
        ShowPage(QStringLiteral("TabMisc"));
        const QRect before = window.Control("FeedPaper")->geometry();
        window.Control("FeedLines")->hide();
        QApplication::processEvents();
        const QRect hidden = window.Control("FeedPaper")->geometry();
        window.Control("FeedLines")->show();
        QCOMPARE(hidden, before);
    }

    // What is typed shows as it was typed, and the address check decides when the settings go out.
    void addressShowsAsTyped_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<bool>("sent");
        QTest::newRow("192.168.0.20") << "192.168.0.20"
                                      << "192.168.0.20" << true;
        QTest::newRow("a group above a byte") << "300.1.1.1"
                                              << "300.1.1.1" << false;
        QTest::newRow("three groups") << "192.168.0."
                                      << "192.168.0." << false;
        QTest::newRow("letters and a fifth group are not taken") << "10.0.x0.1.5"
                                                                 << "10.0.0.15" << true;
        QTest::newRow("blanks are dropped") << " 10 .0.0.1"
                                            << "10.0.0.1" << true;
    }
    void addressShowsAsTyped() {
        QFETCH(QString, typed);
        QFETCH(QString, shown);
        QFETCH(bool, sent);
        SimulatedWindow& demo = Demo(Model::KVD730);
        Window& window = *demo.window;
        const MessageLog log;
        auto* address = window.Control<QLineEdit>("KVD730WFAddress");
        address->clear();
        QTest::keyClicks(address, typed);
        QCOMPARE(address->displayText(), shown);
        QCOMPARE(address->text(), shown);
        QVERIFY(EditShows(address, shown));
        demo.simulator->ClearTranscript();
        window.Click("KVD730WFApply");
        QCOMPARE(demo.CommandsNamed("ESC yWAN:").size(), std::size_t{sent ? 1u : 0u});
        QCOMPARE(log.messages, sent ? QStringList{} : QStringList{"IP Address is invalid"});
    }

    // Typed letters turn to upper case where they were typed, not at the start of the field.
    void typedNameKeepsItsOrder() {
        Window& window = *Demo(Model::KVD730).window;
        auto* name = window.Control<QLineEdit>("KVD730BTName");
        name->clear();
        QTest::keyClicks(name, QStringLiteral("counter 2"));
        QCOMPARE(name->text(), QStringLiteral("COUNTER 2"));
        QCOMPARE(name->cursorPosition(), 9);
    }

    // A track longer than its field shows from its start, where the operator begins to read.
    void longTrackShowsItsStart() {
        const std::string track3 = ";" + std::string(104, '9') + "?";
        SimulatedWindow demo(Model::KVD730, [&](PrinterConfig& config) {
            config.peripherals.magnetic.swipes = {{{"%B4000^DEMO?", ";4000=2912?", track3}}, false};
        });
        Window& window = *demo.window;
        window.Click("GetSettings");
        window.Tabs()->setCurrentWidget(window.Control("TabMSR"));
        window.Click("Scan");
        QCOMPARE(window.StatusText(), QStringLiteral("Status: Card successfully read!"));
        auto* edit = window.Control<QLineEdit>("Track3");
        QCOMPARE(edit->text(), QString::fromStdString(track3));
        QVERIFY(!EditShows(edit, edit->text()));
        QCOMPARE(edit->cursorPosition(), 0);
        window.Main().grab();
        QVERIFY(edit->inputMethodQuery(Qt::ImCursorRectangle).toRect().left() <= TextRoom(edit) / 10);
    }

    void printButtonKeepsItsSizeWithThe2DSizeList() {
        Window& window = *Demo(Model::KVD730).window;
        ShowPage(QStringLiteral("TabBarcode"));
        const QSize before = window.Control("PrintBarcode")->size();
        QComboBox* type = window.List("PrintBarType");
        for (const char* symbology : {"PDF-417", "QR Code", "UPC-A"}) {
            const int index = type->findText(QLatin1String(symbology));
            type->setCurrentIndex(index);
            emit type->activated(index);
            QApplication::processEvents();
            QCOMPARE(window.Shown("PrintBarSize"), QLatin1String(symbology) != QLatin1String("UPC-A"));
            QCOMPARE(window.Control("PrintBarcode")->size(), before);
        }
    }

    // Nothing of a page lies outside the window, and no control outside the frame that holds it.
    void everyFrameLiesInsideTheWindow_data() { AddPages(); }
    void everyFrameLiesInsideTheWindow() {
        QFETCH(QString, page);
        QWidget* shown = ShowPage(page);
        QWidget* window = shown->window();
        const QSize room = shown->size();
        const QSize needed = shown->layout()->minimumSize();
        QVERIFY2(needed.width() <= room.width() && needed.height() <= room.height(),
                 qPrintable(QStringLiteral("needs %1 x %2 in %3 x %4")
                                .arg(needed.width())
                                .arg(needed.height())
                                .arg(room.width())
                                .arg(room.height())));
        QStringList outside;
        for (QWidget* widget : ShownWidgets(shown)) {
            const QRect inWindow(widget->mapTo(window, QPoint(0, 0)), widget->size());
            if (!window->rect().contains(inWindow) ||
                !widget->parentWidget()->rect().contains(widget->geometry()))
                outside << Describe(widget);
        }
        QVERIFY2(outside.isEmpty(), qPrintable(outside.join(QStringLiteral(", "))));
    }

    // At a fractional scale a frame line of one pixel went missing: the feature list looked cut
    // off. (Group boxes draw their frames from a picture, which comes out whole at any scale.)
    void frameLinesAreDrawnWhole_data() {
        QTest::addColumn<QString>("page");
        QTest::addColumn<QString>("area");
        QTest::newRow("features") << "TabInfo"
                                  << "Support";
        QTest::newRow("KVD switches") << "TabSetupKVD730"
                                      << "KVD730Setup";
        QTest::newRow("RT-37 options") << "TabSetupRT37"
                                       << "RT37Setup";
        QTest::newRow("memo") << "TabMisc"
                              << "Memo";
        QTest::newRow("modem text to send") << "TabModem"
                                            << "GPRSSend";
        QTest::newRow("modem received text") << "TabModem"
                                             << "GPRSRcv";
    }
    void frameLinesAreDrawnWhole() {
        QFETCH(QString, page);
        QFETCH(QString, area);
        QWidget* shown = ShowPage(page);
        QWidget* window = shown->window();
        const QImage image = window->grab().toImage();
        const QStringList missing =
            MissingFrameSides(image, shown->findChild<QWidget*>(area), window->devicePixelRatioF());
        QVERIFY2(missing.isEmpty(), qPrintable(missing.join(QStringLiteral(", "))));
    }
};

QTEST_MAIN(LayoutTest)
#include "LayoutTest.moc"
