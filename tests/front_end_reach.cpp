// Compiled as a front end is compiled, with what the core and the window's rules let it see: the
// public face is found, and the build must stop at the inner header, which a front end cannot reach.
#include "app/window_rules.h"
#include "tally/tally_run.h"

#include "tally/base/thread_group.h"
