#pragma once

// The front ends' face of the text helpers. The core includes tally/base/text.h itself; this
// header only lets a front end reach it, from beside tally_run.h.
#include "base/text.h"
