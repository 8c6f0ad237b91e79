#pragma once

// The top floor looks down.
#include "../rules/line.h"
