#pragma once

// The front ends' face of the code page setting. The core includes tally/codecs/codepage.h itself;
// this header only lets a front end reach it, from beside tally_run.h.
#include "codecs/codepage.h"
