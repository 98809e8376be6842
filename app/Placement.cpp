#include "app/Placement.h"

#include <QAbstractItemView>
#include <QCompleter>
#include <QDialog>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHeaderView>
#include <QScreen>
#include <QSplitter>
#include <QStandardPaths>
#include <QTreeView>
#include <QWidget>
#include <algorithm>

namespace quillset {

namespace {

constexpr int Gap = 8;
// Room for the name, size, type and date columns and the folder list beside them.
constexpr QSize FileDialogSize{820, 520};

QString& Folder() {
    static QString folder;
    return folder;
}

// The part of the first rectangle the second covers.
int Overlap(const QRect& first, const QRect& second) {
    const QRect common = first.intersected(second);
    return common.isEmpty() ? 0 : common.width() * common.height();
}

QRect AvailableAround(const QWidget& widget) {
    const QScreen* screen = widget.screen() ? widget.screen() : QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect();
}

} // namespace

QRect PlaceBeside(const QRect& mainFrame, const QRect& screen, QSize frameSize, int minimumWidth) {
    const QSize size = frameSize.boundedTo(screen.size());
    const int top = std::clamp(mainFrame.top(), screen.top(), screen.bottom() + 1 - size.height());
    const QRect right(QPoint(mainFrame.right() + 1 + Gap, top), size);
    if (screen.contains(right))
        return right;
    const QRect left(QPoint(mainFrame.left() - Gap - size.width(), top), size);
    if (screen.contains(left))
        return left;
    const int narrowest = minimumWidth > 0 ? std::min(minimumWidth, size.width()) : size.width();
    const int roomRight = screen.right() - mainFrame.right() - Gap;
    const int roomLeft = mainFrame.left() - Gap - screen.left();
    if (std::max(roomRight, roomLeft) >= narrowest) {
        if (roomRight >= roomLeft)
            return {QPoint(mainFrame.right() + 1 + Gap, top), QSize(roomRight, size.height())};
        return {QPoint(screen.left(), top), QSize(roomLeft, size.height())};
    }
    // Pushed inside the screen from whichever side leaves more of the main window in view.
    const auto inside = [&screen, &size](QRect placed) {
        placed.moveLeft(std::clamp(placed.left(), screen.left(), screen.right() + 1 - size.width()));
        return placed;
    };
    const QRect fromRight = inside(right);
    const QRect fromLeft = inside(left);
    return Overlap(fromRight, mainFrame) <= Overlap(fromLeft, mainFrame) ? fromRight : fromLeft;
}

namespace {

// The main window and the other windows that stand beside it already (the paper panel).
QRect Anchor(const QWidget& window, const QWidget& main) {
    QRect anchor = main.frameGeometry();
    for (const QWidget* other : main.findChildren<QWidget*>())
        if (other != &window && other->isWindow() && other->isVisible() &&
            !qobject_cast<const QDialog*>(other))
            anchor = anchor.united(other->frameGeometry());
    return anchor;
}

} // namespace

void MoveBeside(QWidget& window, const QWidget& main) {
    // Before the window manager has framed it, the window's frame is taken to be the main window's.
    const QRect mainFrame = Anchor(window, main);
    const QSize frameMargins = main.frameGeometry().size() - main.geometry().size();
    const QSize frame = window.isVisible() ? window.frameGeometry().size() : window.size() + frameMargins;
    const QSize chrome = frame - window.size();
    const int minimumWidth =
        std::max(window.minimumWidth(), window.minimumSizeHint().width()) + chrome.width();
    const QRect placed = PlaceBeside(mainFrame, AvailableAround(main), frame, minimumWidth);
    if (placed.size() != frame)
        window.resize(placed.size() - (frame - window.size()));
    window.move(placed.topLeft());
}

bool OnAScreen(const QPoint& framePosition, QSize frameSize) {
    // The title bar's middle, where the operator takes hold of the window.
    const QPoint titleBar = framePosition + QPoint(frameSize.width() / 2, Gap);
    const QList<QScreen*> screens = QGuiApplication::screens();
    return std::any_of(screens.begin(), screens.end(),
                       [&](const QScreen* screen) { return screen->availableGeometry().contains(titleBar); });
}

// Not the program's working folder, which is nobody's choice: the home folder when the
// documents folder is not there.
QString FileDialogFolder() {
    if (!Folder().isEmpty() && QFileInfo(Folder()).isDir())
        return Folder();
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    return QFileInfo(documents).isDir() ? documents : QDir::homePath();
}

void SetFileDialogFolder(const QString& folder) {
    Folder() = folder;
}

void PrepareFileDialog(QFileDialog& dialog, const QString& proposedName) {
    dialog.setDirectory(FileDialogFolder());
    if (!proposedName.isEmpty())
        dialog.selectFile(proposedName);
    const QWidget* over = dialog.parentWidget() ? dialog.parentWidget()->window() : nullptr;
    const QRect screen = over ? AvailableAround(*over) : QRect();
    dialog.resize(screen.isValid() ? FileDialogSize.boundedTo(screen.size() * 9 / 10) : FileDialogSize);
    // Qt's own dialog (where the desktop offers none) gives its list of places a sliver.
    if (auto* splitter = dialog.findChild<QSplitter*>(QStringLiteral("splitter"));
        splitter && splitter->count() == 2)
        splitter->setSizes({dialog.width() / 5, dialog.width() * 4 / 5});
    // And cuts its size, type and date columns short: they take what they need, the name the rest.
    if (auto* files = dialog.findChild<QTreeView*>(QStringLiteral("treeView"))) {
        QHeaderView* header = files->header();
        header->setStretchLastSection(false);
        header->setSectionResizeMode(QHeaderView::ResizeToContents);
        header->setSectionResizeMode(0, QHeaderView::Stretch);
    }
}

void FinishFileDialog(QFileDialog& dialog, bool accepted) {
    // Accepted with Enter while it completed a name, the dialog leaves its completer's list open.
    for (const QCompleter* completer : dialog.findChildren<QCompleter*>())
        if (completer->popup())
            completer->popup()->hide();
    if (accepted && !dialog.selectedFiles().isEmpty())
        SetFileDialogFolder(QFileInfo(dialog.selectedFiles().constFirst()).absolutePath());
}

bool RunFileDialog(QFileDialog& dialog, const QString& proposedName) {
    PrepareFileDialog(dialog, proposedName);
    const bool accepted = dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty();
    FinishFileDialog(dialog, accepted);
    return accepted;
}

} // namespace quillset
