#pragma once

// The front ends' face of the error type. The core includes tally/base/error.h itself; this header
// only lets a front end reach it, from beside tally_run.h.
#include "base/error.h"
