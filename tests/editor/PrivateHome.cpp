#include "DocumentsRedirection.h"
#include "EditorTestSupport.h"

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

namespace
{
// Every test of this program runs with an empty Documents folder of this program's making: the
// preset folder then lies inside it, nothing a test saves can reach the user's own documents,
// and no test sees another one's files.
juce::File privateHome;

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
    editortest::DocumentsRedirection documents;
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
