/*
 * Opens the shared library at run time and looks up each listed function by name. load() returns
 * either a full table or the reason for failing, and xlsxLibrary() keeps that one result for the
 * whole process, so a failed load is remembered and not tried again.
 */
#include "tally/platform/xlsx_library.h"

#include "tally/base/text.h"

#include <dlfcn.h>

#include <optional>

namespace tally::platform {

namespace {

struct Loaded {
    std::optional<XlsxLibrary> library;
    std::u16string whyNot;
};

Loaded load()
{
    Loaded loaded;
    // Kept for the life of the process, once loaded.
    void* handle = ::dlopen(DONATION_TALLY_XLSXWRITER_SONAME, RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        const char* why = ::dlerror();
        loaded.whyNot = fromUtf8(why != nullptr ? why : DONATION_TALLY_XLSXWRITER_SONAME);
        return loaded;
    }
    XlsxLibrary functions;
    bool found = true;
// Expanded once per listed function; found stays true only while no symbol is missing, so a table
// with null pointers is never handed out.
#define DONATION_TALLY_XLSX_LOOKED_UP(name)                                                                            \
    functions.name = reinterpret_cast<decltype(&::name)>(::dlsym(handle, #name));                                      \
    found = found && functions.name != nullptr;
    DONATION_TALLY_XLSX_FUNCTIONS(DONATION_TALLY_XLSX_LOOKED_UP)
#undef DONATION_TALLY_XLSX_LOOKED_UP
    if (!found) {
        loaded.whyNot = fromUtf8(DONATION_TALLY_XLSXWRITER_SONAME) + u" lacks a function it should have";
        return loaded;
    }
    loaded.library = functions;
    return loaded;
}

} // namespace

const XlsxLibrary* xlsxLibrary(std::u16string& whyNot)
{
    static const Loaded loaded = load();
    if (!loaded.library) {
        whyNot = loaded.whyNot;
        return nullptr;
    }
    return &*loaded.library;
}

} // namespace tally::platform
