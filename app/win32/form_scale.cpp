#include "app/win32/form_scale.h"

namespace {

constexpr int kDesignPixelsPerInch = 96;
constexpr int kDesignFontHeight = 11; // Tahoma 8 pt at 96 pixels per inch
constexpr int kDesignTextHeight = 13; // what that font measured then

// value * numerator / denominator, rounded half away from zero.
int mulDiv(int value, int numerator, int denominator)
{
    const long long product = static_cast<long long>(value) * numerator;
    const long long half = denominator / 2;
    return static_cast<int>(product >= 0 ? (product + half) / denominator : (product - half) / denominator);
}

} // namespace

int FormScale::apply(int designValue) const { return mulDiv(designValue, numerator, denominator); }

int windowFontHeight(int pixelsPerInch) { return mulDiv(kDesignFontHeight, pixelsPerInch, kDesignPixelsPerInch); }

FormScale formScale(int pixelsPerInch, int measuredTextHeight)
{
    // At the design resolution nothing is measured: the design holds as it is.
    if (pixelsPerInch == kDesignPixelsPerInch || measuredTextHeight <= 0) {
        return {};
    }
    return { measuredTextHeight, kDesignTextHeight };
}

int measuredTextHeight(HFONT font)
{
    HDC screen = GetDC(nullptr);
    HGDIOBJ old = SelectObject(screen, font);
    SIZE extent {};
    GetTextExtentPoint32W(screen, L"0", 1, &extent);
    SelectObject(screen, old);
    ReleaseDC(nullptr, screen);
    return extent.cy;
}
