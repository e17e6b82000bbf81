#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace
{
// Every test of this program runs with an empty home folder of this program's making: the
// preset folder, which JUCE finds through $HOME, then lies inside it, nothing a test saves can
// reach the user's own documents, and no test sees another one's files. JUCE reads $HOME afresh
// on every lookup.
std::string privateHome;

class PrivateHome : public ::testing::Environment
{
public:
    void SetUp() override
    {
        if (const char* home = std::getenv ("HOME"))
            previousHome = home;

        char pattern[] = "/tmp/nivola-editor-tests-XXXXXX";
        const char* made = mkdtemp (pattern);
        ASSERT_NE (made, nullptr);
        privateHome = made;
        ASSERT_EQ (setenv ("HOME", made, 1), 0);
    }

    void TearDown() override
    {
        juce::File (privateHome).deleteRecursively();

        if (previousHome.empty())
            unsetenv ("HOME");
        else
            setenv ("HOME", previousHome.c_str(), 1);
    }

private:
    std::string previousHome;
};

class EmptyHomeForEachTest : public ::testing::EmptyTestEventListener
{
    void OnTestStart (const ::testing::TestInfo&) override
    {
        if (privateHome.empty())
            return;

        for (const auto& entry : juce::File (privateHome).findChildFiles (juce::File::findFilesAndDirectories, false, "*"))
            entry.deleteRecursively();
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
