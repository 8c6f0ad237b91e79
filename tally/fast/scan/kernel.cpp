/*
 * Picks the scanner's kernel once per process: the best that build and processor allow, or a lower
 * one named in the environment.
 */
#include "tally/fast/scan/kernel.h"

#include <cstdlib>
#include <string_view>

namespace tally::detail {

namespace {

Kernel bestKernel()
{
#ifdef DONATION_TALLY_AVX2
    if (processorHasAvx2()) {
        return Kernel::Avx2;
    }
#endif
#ifdef DONATION_TALLY_SSE2
    return Kernel::Sse2;
#else
    return Kernel::Plain;
#endif
}

Kernel chooseKernel()
{
    const Kernel best = bestKernel();
    const char* setting = std::getenv(kKernelVariable);
    if (setting == nullptr) {
        return best;
    }
    for (const Kernel kernel : { Kernel::Plain, Kernel::Sse2, Kernel::Avx2 }) {
        if (std::string_view(setting) == kernelName(kernel)) {
            // The enumerators rise from plain to best, so the smaller wins: "avx2" where only SSE2
            // runs gives Sse2.
            return kernel < best ? kernel : best;
        }
    }
    return best; // a name of no kernel changes nothing
}

} // namespace

Kernel activeKernel()
{
    // A static local is initialised once, even if several threads arrive together, so the
    // environment is read a single time.
    static const Kernel kernel = chooseKernel();
    return kernel;
}

const char* kernelName(Kernel kernel)
{
    switch (kernel) {
    case Kernel::Avx2:
        return "avx2";
    case Kernel::Sse2:
        return "sse2";
    case Kernel::Plain:
        break;
    }
    return "plain";
}

#ifdef DONATION_TALLY_AVX2
bool processorHasAvx2() { return __builtin_cpu_supports("avx2"); }
#endif

} // namespace tally::detail
