#pragma once

#include "app/pages/Page.h"
#include "logo/LogoImage.h"

#include <cstdint>
#include <optional>

class QFileDialog;
class QLabel;
class QMenu;

namespace quillset {

// The Misc page's logo functions: an image file made into the printer's logo and printed at once
// as raster bands or stored in the printer; the stored logo printed in one of its four modes, or
// erased.
class TLogoFunctions : public TPage {
public:
    TLogoFunctions(TMainF& window, Ui::TMainF& form, TDPrinter& printer);

    void LogoBrowseClick();
    void LogoPreviewClick();
    void LogoLoadClick();
    void LogoPrintClick();
    void Normal203x203DPI1Click();
    void DoubleWidth101x203DPI1Click();
    void DoubleHeight203x101DPI1Click();
    void Doubled101x101DPI1Click();
    void LogoEraseClick();
    // A picture on show drawn again for the printer just identified.
    void RedrawLogoPicture();

private:
    void SetUpNonVisualParts();
    void AddLogoControls();
    void LogoFileEdited();
    // The chosen file as the printer last identified would take it, shown before anything is sent.
    void PreviewChosenLogo();
    void ShowLogoPicture(const std::optional<ConvertedLogo>& logo);
    void ReportLogo(LogoMessage message);
    void PrintStoredLogo(std::uint8_t mode);
    // Whether the conversion's outcome goes to the status line.
    enum class LogoOutcome { Reported, Unreported };
    // The chosen file for the connected printer; what the conversion said becomes the outcome's
    // message, its failure the outcome's failure.
    std::optional<ConvertedLogo> ConvertForPrinter(const TDPrinter& printer, Outcome& outcome,
                                                   LogoBitOrder order);
    std::optional<ConvertedLogo> ConvertLogoFile(const LogoLimits& limits, LogoBitOrder order,
                                                 LogoOutcome outcome = LogoOutcome::Reported);

    QMenu* logoMenu_ = nullptr;
    QFileDialog* openDialog_ = nullptr;
    QLabel* logoPicture_ = nullptr;
};

} // namespace quillset
