#pragma once

#include <juce_core/juce_core.h>

#if JUCE_WINDOWS
 #include <windows.h>
#else
 #include <cstdlib>
#endif

#include <string>

namespace editortest
{
// Points the user's Documents folder, as the plug-in finds it, at home's "Documents" for as long
// as the program needs; restore() puts the user's own back.
#if JUCE_WINDOWS
// Windows finds Documents through the user's shell folders in the registry, read afresh on
// every lookup.
class DocumentsRedirection
{
public:
    bool redirectTo (const juce::File& home)
    {
        WCHAR path[MAX_PATH] {};
        DWORD size = sizeof (path);

        if (RegGetValueW (HKEY_CURRENT_USER, key, L"Personal", RRF_RT_REG_SZ | RRF_RT_REG_EXPAND_SZ | RRF_NOEXPAND,
                          nullptr, path, &size) == ERROR_SUCCESS)
            previous = path;

        return write (home.getChildFile ("Documents").getFullPathName().toWideCharPointer());
    }

    void restore()
    {
        if (! previous.empty())
            write (previous);
    }

private:
    static constexpr const wchar_t* key = L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\User Shell Folders";
    std::wstring previous;

    static bool write (const std::wstring& value)
    {
        return RegSetKeyValueW (HKEY_CURRENT_USER, key, L"Personal", REG_EXPAND_SZ, value.c_str(),
                                (DWORD) ((value.size() + 1) * sizeof (wchar_t))) == ERROR_SUCCESS;
    }
};
#else
// JUCE finds Documents through $HOME, read afresh on every lookup.
class DocumentsRedirection
{
public:
    bool redirectTo (const juce::File& home)
    {
        if (const char* current = std::getenv ("HOME"))
            previous = current;

        return setenv ("HOME", home.getFullPathName().toRawUTF8(), 1) == 0;
    }

    void restore()
    {
        if (previous.empty())
            unsetenv ("HOME");
        else
            setenv ("HOME", previous.c_str(), 1);
    }

private:
    std::string previous;
};
#endif
} // namespace editortest
