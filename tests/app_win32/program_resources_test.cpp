// Reads back from the built programs what Explorer shows of them: the version details of the
// Properties page in both languages, the icon and the manifest.

#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The test takes each program through two reads: its version block is copied into memory and
// queried, then the file is mapped as data for its icon and manifest. The helpers build the path,
// widen the expected version and look up one string of the block. Expected values come from the
// program table and from DONATION_TALLY_VERSION, which both the numeric and the textual version
// fields must match.
struct Program {
    const wchar_t* fileName;
    const wchar_t* descriptionKo;
    const wchar_t* descriptionEn;
    const char* manifestMustSay; // beyond asInvoker
};

// The programs sit beside the tests in the build's bin folder.
std::wstring besideThisTest(const wchar_t* fileName)
{
    wchar_t self[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::wstring path(self);
    return path.substr(0, path.find_last_of(L"\\/") + 1) + fileName;
}

std::wstring fromUtf8(const std::string& text)
{
    // One wide unit per byte is always enough: a three-byte Hangul syllable becomes one unit, a
    // four-byte sequence two. The resize then cuts to the count written, which has no terminator
    // because the length was passed.
    std::wstring wide(text.size(), L'\0');
    wide.resize(static_cast<std::size_t>(MultiByteToWideChar(
        CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), static_cast<int>(wide.size()))));
    return wide;
}

// The language argument is the block's key, as in \StringFileInfo\041204B0\ProductName. A missing
// or empty value comes back as "(none)", so the caller's comparison fails with readable text
// instead of reading a null pointer.
std::wstring stringValue(std::vector<char>& block, const wchar_t* language, const wchar_t* name)
{
    void* value = nullptr;
    UINT length = 0;
    const std::wstring query = std::wstring(L"\\StringFileInfo\\") + language + L"\\" + name;
    if (!VerQueryValueW(block.data(), query.c_str(), &value, &length) || length == 0) {
        return L"(none)";
    }
    return static_cast<const wchar_t*>(value);
}

} // namespace

TEST(ProgramResourcesTest, BothProgramsCarryVersionDetailsIconAndManifest)
{
    const Program programs[] = {
        { L"donation-tally.exe", L"기증 집계", L"Donation tally", "PerMonitorV2, system" },
        { L"donation-tally-cli.exe", L"기증 집계 (명령 줄)", L"Donation tally (command line)", "asInvoker" },
    };
    const std::wstring version = fromUtf8(DONATION_TALLY_VERSION);
    for (const Program& program : programs) {
        const std::wstring path = besideThisTest(program.fileName);
        SCOPED_TRACE(testing::Message() << program.fileName);

        const DWORD size = GetFileVersionInfoSizeW(path.c_str(), nullptr);
        ASSERT_GT(size, 0u) << "no version details";
        // The pointers that VerQueryValueW hands out below point into this buffer, so it must
        // outlive them and keep its size.
        std::vector<char> block(size);
        ASSERT_TRUE(GetFileVersionInfoW(path.c_str(), 0, size, block.data()));

        VS_FIXEDFILEINFO* fixed = nullptr;
        UINT length = 0;
        ASSERT_TRUE(VerQueryValueW(block.data(), L"\\", reinterpret_cast<void**>(&fixed), &length));
        // Each DWORD packs two parts, high word first: 0x00010002 and 0x00030000 give 1.2.3. The
        // fourth part is left out, so the expected version must have three.
        const std::wstring fixedVersion = std::to_wstring(HIWORD(fixed->dwFileVersionMS)) + L"."
            + std::to_wstring(LOWORD(fixed->dwFileVersionMS)) + L"." + std::to_wstring(HIWORD(fixed->dwFileVersionLS));
        EXPECT_EQ(fixedVersion, version);
        EXPECT_EQ(fixed->dwFileVersionMS, fixed->dwProductVersionMS);
        EXPECT_EQ(fixed->dwFileType, static_cast<DWORD>(VFT_APP));

        // Explorer picks the block of the user's language from this list.
        WORD* translations = nullptr;
        ASSERT_TRUE(VerQueryValueW(
            block.data(), L"\\VarFileInfo\\Translation", reinterpret_cast<void**>(&translations), &length));
        // Eight bytes are two pairs of WORDs, language then code page, so indexes 0 and 2 below
        // are the languages: Korean first, then US English.
        ASSERT_EQ(length, 8u);
        EXPECT_EQ(translations[0], 0x0412);
        EXPECT_EQ(translations[2], 0x0409);

        const struct {
            const wchar_t* block;
            const wchar_t* description;
        } languages[] = { { L"041204B0", program.descriptionKo }, { L"040904B0", program.descriptionEn } };
        for (const auto& language : languages) {
            SCOPED_TRACE(testing::Message() << language.block);
            EXPECT_EQ(stringValue(block, language.block, L"ProductName"), L"donation-tally");
            EXPECT_EQ(stringValue(block, language.block, L"FileDescription"), language.description);
            EXPECT_EQ(stringValue(block, language.block, L"FileVersion"), version);
            EXPECT_EQ(stringValue(block, language.block, L"ProductVersion"), version);
            EXPECT_EQ(stringValue(block, language.block, L"OriginalFilename"), program.fileName);
            EXPECT_EQ(stringValue(block, language.block, L"LegalCopyright"),
                L"Copyright (c) 2026 The donation-tally authors");
        }

        // The icon and the manifest, read as Explorer and the loader do.
        HMODULE image
            = LoadLibraryExW(path.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
        ASSERT_NE(image, nullptr);
        EXPECT_NE(FindResourceW(image, L"MAINICON", RT_GROUP_ICON), nullptr) << "no icon";
        HRSRC manifest = FindResourceW(image, MAKEINTRESOURCEW(1), RT_MANIFEST);
        ASSERT_NE(manifest, nullptr) << "no manifest";
        // A resource carries its own size and need not end in a null, hence the explicit length.
        // The string is a copy, still valid after FreeLibrary.
        const std::string text(
            static_cast<const char*>(LockResource(LoadResource(image, manifest))), SizeofResource(image, manifest));
        EXPECT_NE(text.find("level=\"asInvoker\""), std::string::npos);
        EXPECT_NE(text.find(program.manifestMustSay), std::string::npos);
        FreeLibrary(image);
    }
}
