/*
 * Waits until the simulator's command count stops moving before taking its paper, and writes paper
 * lines to a PNG by way of RenderPaper.
 */
#include "paper/PaperRoll.h"

#include "link/Clock.h"
#include "logo/ImageFile.h"

namespace quillset::paper {

std::vector<sim::PaperLine> SettledPaper(const sim::PrinterSimulator& simulator, std::uint32_t quietMs,
                                         std::uint32_t limitMs) {
    const Millis start = NowMs();
    std::size_t commands = simulator.Commands().size();
    Millis changed = start;
    // Each new count restarts the quiet time, while limitMs runs from the start, so a printer that
    // never falls quiet still ends the wait.
    while (NowMs() - changed < quietMs && NowMs() - start < limitMs) {
        PlainSleepMs(20);
        const std::size_t now = simulator.Commands().size();
        if (now != commands) {
            commands = now;
            changed = NowMs();
        }
    }
    return simulator.Paper();
}

bool SavePaper(const std::vector<sim::PaperLine>& lines, sim::Model model, const std::string& path,
               std::string& error) {
    // Asked first, since RenderPaper would give only a null picture and no reason.
    if (const std::optional<std::string> problem = PaperProblem()) {
        error = "cannot draw the paper: " + *problem;
        return false;
    }
    return WriteImageWhole(RenderPaper(lines, PrintHeadOf(model)), path, "PNG", error);
}

} // namespace quillset::paper
