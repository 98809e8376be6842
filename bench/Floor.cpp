/*
 * Adds up the least time a sequence of printer exchanges can take at a given line speed, and
 * supplies the wall and processor clocks for measuring. ExchangesOf joins a model's table entries
 * into one sequence, FloorOf plays that sequence against two running times, and ExchangesText
 * prints it. No state is kept between calls.
 */
#include "bench/Floor.h"

#include <algorithm>
#include <chrono>
#include <sys/resource.h>

namespace quillset::bench {

Micros NowUs() {
    using namespace std::chrono;
    // The steady clock's epoch is arbitrary, so just the difference between two readings means
    // anything.
    return duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
}

const char* ExchangesName(Exchanges exchanges) {
    switch (exchanges) {
    case Exchanges::Identify:
        return "identify";
    case Exchanges::Info:
        return "info";
    case Exchanges::GetInformation:
        return "Get Information";
    }
    return "";
}

std::vector<Exchange> ExchangesOf(const ModelFloor& model, Exchanges exchanges) {
    std::vector<Exchange> all(model.connect.begin(), model.connect.end());
    if (exchanges != Exchanges::Identify)
        all.insert(all.end(), model.readings.begin(), model.readings.end());
    if (exchanges == Exchanges::Info)
        all.insert(all.end(), model.infoExtra.begin(), model.infoExtra.end());
    all.insert(all.end(), model.disconnect.begin(), model.disconnect.end());
    return all;
}

Floor FloorOf(const std::vector<Exchange>& exchanges, std::uint32_t bps) {
    Floor floor{bps, 0, 0, 0};
    const double byteMs = floor.ByteMs();
    double now = 0;      // where the program is
    double lineFree = 0; // when the bytes written so far have all crossed to the printer
    for (const Exchange& exchange : exchanges) {
        // Example at 10000 bps, 1 ms a byte, from time 0: unanswered writes of 28 and 12 bytes
        // move lineFree to 40 and leave now at 0; a 2-byte command then has crossed at 42, and its
        // 2-byte reply brings now to 44.
        lineFree = std::max(lineFree, now) + static_cast<double>(exchange.out) * byteMs;
        if (exchange.in > 0)
            now = std::max(now, lineFree) + static_cast<double>(exchange.in) * byteMs;
        now += exchange.waitMs;
        floor.waitMs += exchange.waitMs;
        floor.bytes += exchange.out + exchange.in;
    }
    floor.ms = now;
    return floor;
}

std::string ExchangesText(const std::vector<Exchange>& exchanges) {
    std::string text;
    for (const Exchange& exchange : exchanges) {
        if (!text.empty())
            text += "; ";
        text += std::string(exchange.what);
        if (exchange.out + exchange.in > 0)
            text += " " + std::to_string(exchange.out) + "/" + std::to_string(exchange.in);
        if (exchange.waitMs > 0)
            text += " " + std::to_string(exchange.waitMs) + " ms";
    }
    return text;
}

double ProcessCpuSeconds() {
    // RUSAGE_SELF sums the threads of this process, user and system time alike, but not its child
    // processes.
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

} // namespace quillset::bench
