#include "EditorTestSupport.h"

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

#if JUCE_WINDOWS
 #include <windows.h>
#else
 #include <cstdlib>
#endif

#include <string>

namespace
{
// Every test of this program runs with an empty Documents folder of this program's making: the
// preset folder then lies inside it, nothing a test saves can reach the user's own documents,
// and no test sees another one's files.
juce::File privateHome;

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

// A user's Documents folder always exists, and Windows names it only while it does.
bool makeDocumentsFolder()
{
    return privateHome.getChildFile ("Documents").createDirectory().wasOk();
}

class PrivateHome : public ::testing::Environment
{
public:
    void SetUp() override
    {
        const auto made = juce::File::getSpecialLocation (juce::File::tempDirectory)
                              .getNonexistentChildFile ("nivola-editor-tests-" + juce::String::toHexString (juce::Random().nextInt64()), {}, false);
        ASSERT_TRUE (made.createDirectory());
        privateHome = made;
        ASSERT_TRUE (documents.redirectTo (made));
        ASSERT_TRUE (makeDocumentsFolder());
    }

    void TearDown() override
    {
        documents.restore();
        privateHome.deleteRecursively();
    }

private:
    DocumentsRedirection documents;
};

class EmptyHomeForEachTest : public ::testing::EmptyTestEventListener
{
    void OnTestStart (const ::testing::TestInfo&) override
    {
        if (privateHome == juce::File())
            return;

        for (const auto& entry : privateHome.findChildFiles (juce::File::findFilesAndDirectories, false, "*"))
            entry.deleteRecursively();

        makeDocumentsFolder();
    }
};

// GoogleTest owns and deletes both.
[[maybe_unused]] const bool installed = []
{
    ::testing::AddGlobalTestEnvironment (new PrivateHome);
    ::testing::UnitTest::GetInstance()->listeners().Append (new EmptyHomeForEachTest);
    return true;
}();
} // namespace

juce::File editortest::privateHomeFolder()
{
    return privateHome;
}
