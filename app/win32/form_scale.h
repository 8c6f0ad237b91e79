#pragma once

#include <windows.h>

// How the window's design, made at 96 pixels per inch, is fitted to the screen: the window font
// follows the resolution, and when the font then measures other than the 13 pixels it measured at
// design time, every position and size follows the font.
struct FormScale {
    int numerator = 13;
    int denominator = 13;

    // A design value (a position, a size, a font height) in this window's pixels.
    int apply(int designValue) const;
};

// The window font's character height in pixels at a resolution.
int windowFontHeight(int pixelsPerInch);

// The scale for a resolution, given the text height the window font measures there.
FormScale formScale(int pixelsPerInch, int measuredTextHeight);

// The height the screen gives a font's text, as the design measured it: the scale's measured text
// height.
int measuredTextHeight(HFONT font);
