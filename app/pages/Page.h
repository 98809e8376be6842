#pragma once

#include "app/Mainform.h"

#include <QCoreApplication>
#include <QObject>

namespace quillset {

// What every page's controller stands on: the window's form, whose controls it takes by their
// names, the window's printer, and the shell's operation frame and status line.
class TPage : public QObject {
    // The pages speak in the window's words: one translation context for the whole form, the one
    // the driver's outcomes are translated in as well.
    Q_DECLARE_TR_FUNCTIONS(quillset::TMainF)

protected:
    TPage(TMainF& window, Ui::TMainF& form, TDPrinter& printer)
        : QObject(&window), window_(window), m_ui(&form), printer_(printer) {}

    bool WithPrinter(const QString& operation, const TMainF::PrinterCommands& commands,
                     StatusKind failureKind = StatusKind::Error) {
        return window_.WithPrinter(operation, commands, failureKind);
    }
    void ShowStatus(const QString& message, StatusKind kind) { window_.ShowStatus(message, kind); }
    void ShowRefusal(const QString& message) { window_.ShowRefusal(message); }
    void AddToStatus(const QString& more) { window_.AddToStatus(more); }

    // The page's handler, run for the operator's own action as TMainF::OnUserAction tells.
    template <class Page, class Sender, class Signal>
    void OnUserAction(Sender* sender, Signal signal, void (Page::*handler)()) {
        window_.OnUserAction(sender, signal, static_cast<Page*>(this), handler);
    }

    TMainF& window_;
    Ui::TMainF* const m_ui;
    TDPrinter& printer_;
};

} // namespace quillset
