#include "app/PaperPanel.h"

#include "app/MessageBox.h"
#include "app/Placement.h"
#include "logo/ImageFile.h"
#include "sim/PrinterSimulator.h"

#include <QComboBox>
#include <QEvent>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QMainWindow>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>
#include <utility>

namespace quillset {

namespace {

// Often enough that the roll seems to grow as the printer prints.
constexpr int WatchMs = 200;
constexpr int Zooms[] = {50, 100, 200, 300};
constexpr int FirstZoom = 1;
// A panel narrower than the paper scrolls it, down to this width.
constexpr int NarrowestPaperView = 160;
// A window manager that does not activate the window has placed it by then.
constexpr int PlacedWithinMs = 1000;

} // namespace

TPaperPanel::TPaperPanel(const sim::PrinterSimulator& simulator, QWidget* parent)
    : QDockWidget(tr("Paper"), parent), simulator_(simulator),
      head_(paper::PrintHeadOf(simulator.Config().model)) {
    setObjectName(QStringLiteral("PaperPanel"));
    auto* body = new QWidget(this);
    auto* layout = new QVBoxLayout(body);
    auto* tools = new QHBoxLayout;
    auto* zoomLabel = new QLabel(tr("&Zoom:"), body);
    zoom_ = new QComboBox(body);
    zoom_->setObjectName(QStringLiteral("PaperZoom"));
    for (const int percent : Zooms)
        zoom_->addItem(tr("%1 %").arg(percent), percent);
    zoom_->setCurrentIndex(FirstZoom);
    zoomLabel->setBuddy(zoom_);
    auto* save = new QPushButton(tr("&Save as PNG"), body);
    save->setObjectName(QStringLiteral("PaperSave"));
    tools->addWidget(zoomLabel);
    tools->addWidget(zoom_);
    tools->addStretch();
    tools->addWidget(save);
    layout->addLayout(tools);
    view_ = new QLabel(body);
    view_->setObjectName(QStringLiteral("PaperView"));
    view_->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    scroll_ = new QScrollArea(body);
    scroll_->setObjectName(QStringLiteral("PaperScroll"));
    scroll_->setWidget(view_);
    scroll_->setWidgetResizable(false);
    scroll_->setMinimumWidth(NarrowestPaperView);
    scroll_->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    layout->addWidget(scroll_);
    setWidget(body);

    saveDialog_ = new QFileDialog(this, tr("Save the paper as PNG"), QString(), tr("PNG pictures (*.png)"));
    saveDialog_->setAcceptMode(QFileDialog::AcceptSave);
    saveDialog_->setDefaultSuffix(QStringLiteral("png"));
    saveDialog_->setOption(QFileDialog::DontUseNativeDialog);
    connect(saveDialog_, &QFileDialog::finished, this,
            [this](int result) { FinishFileDialog(*saveDialog_, result == QDialog::Accepted); });

    watch_ = new QTimer(this);
    watch_->setInterval(WatchMs);
    connect(watch_, &QTimer::timeout, this, &TPaperPanel::LookAtPaper);
    connect(zoom_, &QComboBox::activated, this, &TPaperPanel::ShowRoll);
    connect(save, &QPushButton::clicked, this, &TPaperPanel::AskWhereToSave);
    connect(saveDialog_, &QFileDialog::fileSelected, this, &TPaperPanel::Save);
    roll_ = paper::RenderPaper({}, head_);
    ShowRoll();
    watch_->start();
}

// Compares line counts only, so an idle printer costs no rendering and the operator's scroll
// position stays put between prints.
void TPaperPanel::LookAtPaper() {
    const std::vector<sim::PaperLine> paper = simulator_.Paper();
    if (paper.size() == linesShown_)
        return;
    linesShown_ = paper.size();
    roll_ = paper::RenderPaper(paper, head_);
    ShowRoll();
    // The newest line is where the operator looks, as on the printer.
    scroll_->verticalScrollBar()->setValue(scroll_->verticalScrollBar()->maximum());
}

void TPaperPanel::ShowRoll() {
    if (roll_.isNull()) {
        view_->setText(
            tr("Cannot draw the paper: %1").arg(QString::fromStdString(paper::PaperProblem().value_or(""))));
        view_->adjustSize();
        return;
    }
    const int percent = zoom_->currentData().toInt();
    const QSize size(roll_.width() * percent / 100, roll_.height() * percent / 100);
    view_->setPixmap(QPixmap::fromImage(roll_.scaled(size, Qt::IgnoreAspectRatio, Qt::FastTransformation)));
    view_->resize(size);
}

// The whole width of the paper, where the screen has room for it beside the window; a narrower
// panel scrolls it.
int TPaperPanel::PaperWidth() const {
    const int percent = zoom_->currentData().toInt();
    const QMargins margins = widget()->layout()->contentsMargins();
    return std::min(roll_.width() * percent / 100, roll_.width()) +
           scroll_->verticalScrollBar()->sizeHint().width() + 2 * scroll_->frameWidth() + margins.left() +
           margins.right();
}

void TPaperPanel::AskWhereToSave() {
    PrepareFileDialog(*saveDialog_, tr("paper.png"));
    saveDialog_->open();
}

void TPaperPanel::ShowBesideWhenPlaced(QMainWindow& window) {
    beside_ = &window;
    if (window.isVisible()) {
        QTimer::singleShot(0, this, &TPaperPanel::ShowBeside);
        return;
    }
    window.installEventFilter(this);
}

bool TPaperPanel::eventFilter(QObject* watched, QEvent* event) {
    if (watched == beside_ && event->type() == QEvent::Show)
        QTimer::singleShot(PlacedWithinMs, this, &TPaperPanel::ShowBeside);
    if (watched == beside_ && event->type() == QEvent::WindowActivate)
        ShowBeside();
    return false;
}

void TPaperPanel::ShowBeside() {
    // A window closed before its panel was due (a signal at start) takes the panel with it: shown
    // then, the panel alone would keep the program running without its window.
    if (std::exchange(placed_, true) || !beside_ || !beside_->isVisible())
        return;
    beside_->removeEventFilter(this);
    resize(PaperWidth(), beside_->height());
    MoveBeside(*this, *beside_);
    show();
}

void TPaperPanel::Save(const QString& path) {
    std::string error;
    if (!WriteImageWhole(roll_, path.toStdString(), "PNG", error))
        ShowMessage(this, tr("Could not save the paper: %1").arg(QString::fromStdString(error)),
                    MessageKind::Error);
}

// The window keeps a fixed size for its pages, so the panel floats beside it rather than take
// their room.
TPaperPanel* AttachPaperPanel(QMainWindow& window, const sim::PrinterSimulator& simulator) {
    auto* panel = new TPaperPanel(simulator, &window);
    panel->setAllowedAreas(Qt::NoDockWidgetArea);
    panel->setFeatures(QDockWidget::DockWidgetClosable | QDockWidget::DockWidgetFloatable);
    window.addDockWidget(Qt::RightDockWidgetArea, panel);
    panel->setFloating(true);
    panel->hide();
    panel->ShowBesideWhenPlaced(window);
    QAction* toggle = panel->toggleViewAction();
    toggle->setShortcut(QKeySequence(Qt::Key_F11));
    toggle->setShortcutContext(Qt::ApplicationShortcut);
    window.addAction(toggle);
    return panel;
}

} // namespace quillset
