/*
 * Fills the table with the addresses of the linked functions at the first call; nothing can fail
 * here, so whyNot stays untouched.
 */
#include "tally/platform/xlsx_library.h"

namespace tally::platform {

const XlsxLibrary* xlsxLibrary(std::u16string& /*whyNot*/)
{
    static const XlsxLibrary library = [] {
        XlsxLibrary functions;
#define DONATION_TALLY_XLSX_LINKED(name) functions.name = &::name;
        DONATION_TALLY_XLSX_FUNCTIONS(DONATION_TALLY_XLSX_LINKED)
#undef DONATION_TALLY_XLSX_LINKED
        return functions;
    }();
    return &library;
}

} // namespace tally::platform
