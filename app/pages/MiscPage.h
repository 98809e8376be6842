#pragma once

#include "app/pages/Page.h"

namespace quillset {

// The Misc page: printing through an installed printer driver, test prints, paper and power.
class TMiscPage : public TPage {
public:
    TMiscPage(TMainF& window, Ui::TMainF& form, TDPrinter& printer);

    void RefreshPrintersClick();
    void WinPrintClick();
    void PrintShortTestClick();
    void PrintLongTestClick();
    void LineFeedClick();
    void BeepClick();
    void TotalResetClick();
    void TurnOffClick();
    void FeedPaperClick();

private:
    void ShowFeedDirection(int direction);
};

} // namespace quillset
