#pragma once

#include <QPoint>
#include <QRect>
#include <QString>

class QFileDialog;
class QWidget;

namespace quillset {

// Where a window that belongs beside the main window goes: at its right when there is room on
// the main window's screen, else at its left; else narrower, down to its minimum width, on the
// side with more room; else where it covers the main window least. Always within the screen,
// made smaller if it would not fit. In frame coordinates, the frames included; without a minimum
// width the window keeps its width.
QRect PlaceBeside(const QRect& mainFrame, const QRect& screen, QSize frameSize, int minimumWidth = 0);

// Places the window beside the main window on the main window's screen, now.
void MoveBeside(QWidget& window, const QWidget& main);

// Whether a window at this frame position would show its title bar on one of the screens.
bool OnAScreen(const QPoint& framePosition, QSize frameSize);

// The file dialogs of the program open in the folder the operator last chose a file in (the
// documents folder at first), proposing a name where one fits, at a size that shows their
// columns, and leave no completer behind them when they close.
QString FileDialogFolder();
void SetFileDialogFolder(const QString& folder);
void PrepareFileDialog(QFileDialog& dialog, const QString& proposedName = {});
// After the dialog closed: its completer hidden, and the folder of a chosen file kept.
void FinishFileDialog(QFileDialog& dialog, bool accepted);
// Prepare, run and finish; true when a file was chosen.
bool RunFileDialog(QFileDialog& dialog, const QString& proposedName = {});

} // namespace quillset
