#pragma once

#include <windows.h>

// A raised bar with its caption drawn centred behind whatever it holds. What its children tell
// their parent (a button's click) goes on to the panel's own parent.
namespace panel {

// Registers the window class once; its name.
const wchar_t* windowClass(HINSTANCE instance);

} // namespace panel
