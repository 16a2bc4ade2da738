// CPU time of the Mail watch's looks at the process list over one minute (30 looks, one every
// 2 s), with 300 more processes of this user running: the full scan that reads every process's
// name at each look, beside the scan that reads only processes it has not seen before.
//
//   build/dev/bench/MailScanTable [extra processes]
#include "Corvanelle/linux/ProcNameScan.h"
#include "CorvanelleCore/store/MailProcess.h"
#include "Timing.h"
#include "tests/support/common/ProcessCrowd.h"

#include <cstdio>
#include <cstdlib>
#include <functional>

using namespace corvanelle;

namespace {

constexpr int looksPerMinute = 30;

// CPU seconds that one minute of looks costs (median of 5 minutes' worth, looked at back to back).
double cpuPerMinute(const std::function<void()>& look) {
    return bench::timed(5,
                        [&] {
                            for (int i = 0; i < looksPerMinute; ++i)
                                look();
                        })
               .cpu /
           1000.0;
}

} // namespace

int main(int argc, char** argv) {
    const int extra = argc > 1 ? std::atoi(argv[1]) : 300;
    const testing::ProcessCrowd crowd(extra);

    ProcNameScan scan("Mail");
    scan();
    scan(); // every process present now has been read twice: from here on only new ones are
    const double full = cpuPerMinute([] { (void)MailProcess::userProcessIds("Mail"); });
    const double newOnly = cpuPerMinute([&] { (void)scan(); });

    std::printf("Mail watch, CPU seconds per minute (%d looks) with %zu extra processes\n", looksPerMinute,
                crowd.size());
    std::printf("  %-44s %8.4f s\n", "every process read at each look (before)", full);
    std::printf("  %-44s %8.4f s\n", "only new processes read", newOnly);
}
