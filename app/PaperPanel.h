#pragma once

#include "paper/PaperRenderer.h"

#include <QDockWidget>
#include <QImage>

class QComboBox;
class QFileDialog;
class QLabel;
class QMainWindow;
class QScrollArea;
class QTimer;

namespace quillset {

namespace sim {
class PrinterSimulator;
}

// The demonstration printer's paper beside the window: the roll grows as the simulated
// printer prints, at the zoom the operator picks, and can be saved as a picture.
class TPaperPanel : public QDockWidget {
    Q_OBJECT

public:
    TPaperPanel(const sim::PrinterSimulator& simulator, QWidget* parent = nullptr);

    // The roll as drawn at its own size, one pixel per dot.
    const QImage& Roll() const { return roll_; }
    // Draws the paper again when the printer has printed since the last look.
    void LookAtPaper();
    // Shows the panel beside the window once the window manager has put the window in its place:
    // when the window is first activated, or a second after it is shown.
    void ShowBesideWhenPlaced(QMainWindow& window);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void ShowBeside();
    int PaperWidth() const;
    void ShowRoll();
    void AskWhereToSave();
    void Save(const QString& path);

    const sim::PrinterSimulator& simulator_;
    paper::PrintHead head_;
    std::size_t linesShown_ = 0;
    QImage roll_;
    QComboBox* zoom_ = nullptr;
    QScrollArea* scroll_ = nullptr;
    QLabel* view_ = nullptr;
    QFileDialog* saveDialog_ = nullptr;
    QTimer* watch_ = nullptr;
    QMainWindow* beside_ = nullptr;
    bool placed_ = false;
};

// The panel docked at the window's right, shown and hidden with F11.
TPaperPanel* AttachPaperPanel(QMainWindow& window, const sim::PrinterSimulator& simulator);

} // namespace quillset
