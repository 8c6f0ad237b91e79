#pragma once

// Which instructions the scanner's kernels use. The build assumes no more than SSE2 of an x86-64
// processor; AVX2 is used where the processor has it, chosen once at run time, as are the kernels
// of every other instruction set: the hot loops only read the choice.

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#define DONATION_TALLY_SSE2 1
#endif
#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
#include <immintrin.h>
#define DONATION_TALLY_AVX2 1
#endif

namespace tally::detail {

// The kernels, from the plain C++ one, which runs anywhere, to the best.
enum class Kernel { Plain, Sse2, Avx2 };

// The environment variable that forces a kernel: "plain", "sse2" or "avx2". Tests run the scanner
// with each, whatever the processor would choose; a kernel the processor or the build cannot run
// gives way to the best one below it.
inline constexpr const char* kKernelVariable = "DONATION_TALLY_KERNEL";

// The kernel of this process: the best the processor and the build can run, or the one the
// environment variable names. Chosen at the first call, the same from then on.
Kernel activeKernel();

// "plain", "sse2" or "avx2".
const char* kernelName(Kernel kernel);

#ifdef DONATION_TALLY_AVX2
// Whether the processor has AVX2.
bool processorHasAvx2();
#endif

} // namespace tally::detail
