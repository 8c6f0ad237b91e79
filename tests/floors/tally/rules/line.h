#pragma once

// Looks down, then up: the check must fail on the second include alone.
#include "tally/base/text.h"
#include "tally/engine/run.h"
