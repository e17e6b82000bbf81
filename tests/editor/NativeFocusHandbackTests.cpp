/*
 * Checks, on Windows, that handing keyboard focus back to the host moves the native focus to the
 * host's window only while the editor is embedded in that window. HostWindow plays the host with a
 * plain top-level Win32 window. The fixture opens the editor, either makes it a child of that
 * window or shows it top-level, and gives its native window the focus. Each test then closes or
 * releases something, pumps pending messages and reads GetFocus, so the handback is seen after the
 * message loop has run.
 */
#include "EditorTestSupport.h"
#include "FocusHandback.h"
#include "InfoOverlay.h"
#include "PresetOverlay.h"

#include <gtest/gtest.h>

#include <functional>

#include <windows.h>

namespace
{
// A host's top-level window, as a DAW makes one for a plug-in editor.
class HostWindow
{
public:
    HostWindow()
    {
        // The class stays registered for the whole process, so this call fails in every later test
        // while CreateWindowExW still finds the class by name.
        WNDCLASSW windowClass {};
        windowClass.lpfnWndProc = DefWindowProcW;
        windowClass.hInstance = GetModuleHandleW (nullptr);
        windowClass.lpszClassName = className;
        RegisterClassW (&windowClass);

        window = CreateWindowExW (0, className, L"Host", WS_OVERLAPPEDWINDOW | WS_VISIBLE,
                                  0, 0, 1300, 1100, nullptr, nullptr, windowClass.hInstance, nullptr);
    }

    ~HostWindow()
    {
        DestroyWindow (window);
    }

    // A window of the host's own beside the editor, such as its track list.
    HWND addSibling() const
    {
        // Made a child of the host window, so DestroyWindow on the host destroys it too.
        return CreateWindowExW (0, L"EDIT", L"", WS_CHILD | WS_VISIBLE, 0, 1000, 200, 30,
                                window, nullptr, GetModuleHandleW (nullptr), nullptr);
    }

    HWND window = nullptr;

private:
    static constexpr const wchar_t* className = L"NivolaTestHost";
};

class NativeFocusHandbackTest : public EditorTest
{
protected:
    HostWindow host;

    void SetUp() override
    {
        ASSERT_NE (host.window, nullptr);
        openEditor();
    }

    void TearDown() override
    {
        // Runs before the host member is destroyed, so the editor's native window leaves its
        // parent while that parent still exists.
        if (editor != nullptr)
            editor->removeFromDesktop();
    }

    // As a host does it: the editor in a child window of the host's window, holding the focus.
    HWND embedEditor()
    {
        editor->addToDesktop (0, host.window);
        editor->setVisible (true);
        return focusEditorWindow();
    }

    // As the standalone program shows it: the editor in a top-level window of its own.
    HWND showEditorOnItsOwn()
    {
        editor->addToDesktop (juce::ComponentPeer::windowHasTitleBar);
        editor->setVisible (true);
        return focusEditorWindow();
    }

    // Puts the focus in the editor and checks that it landed there, so each case starts from focus
    // inside the editor.
    HWND focusEditorWindow()
    {
        const auto window = static_cast<HWND> (editor->getPeer()->getNativeHandle());
        SetFocus (window);
        editortest::runPendingMessages();
        EXPECT_EQ (GetFocus(), window);
        return window;
    }
};
} // namespace

TEST_F (NativeFocusHandbackTest, ClosingWhatHeldTheKeyboardGivesItToTheHostWindow)
{
    struct Case
    {
        const char* what;
        std::function<void (NivolaEditor::Content&)> close;
    };

    const Case cases[] = {
        { "value edit", [] (NivolaEditor::Content& c)
          {
              // A dynamic_cast on a reference throws if the child is not a Label, and the
              // ASSERT_NE in these lambdas ends only the lambda, not the test.
              auto& label = dynamic_cast<juce::Label&> (*c.findChildWithID ("depth_value"));
              label.showEditor();
              ASSERT_NE (label.getCurrentTextEditor(), nullptr);
              label.getCurrentTextEditor()->setText ("0.5", false);
              label.hideEditor (false);
          } },
        { "information overlay", [] (NivolaEditor::Content& c)
          {
              c.showInfo ("T", "B");
              auto* info = dynamic_cast<nivola::ui::InfoOverlay*> (c.overlay.get());
              ASSERT_NE (info, nullptr);
              info->closeButton.triggerClick();
          } },
        { "preset overlay", [] (NivolaEditor::Content& c)
          {
              c.fileDialog (true);
              auto* presets = dynamic_cast<nivola::ui::PresetOverlay*> (c.overlay.get());
              ASSERT_NE (presets, nullptr);
              presets->closeButton.triggerClick();
          } },
    };

    embedEditor();

    for (const auto& c : cases)
    {
        // Focus goes back into the editor first, because the previous case left it on the host
        // window.
        focusEditorWindow();
        c.close (contentObject());
        editortest::runPendingMessages();
        EXPECT_EQ (GetFocus(), host.window) << c.what;
    }
}

TEST_F (NativeFocusHandbackTest, ATopLevelEditorWindowKeepsTheFocus)
{
    const auto window = showEditorOnItsOwn();

    drovask::context::releaseKeyboardFocusToHost (content());
    editortest::runPendingMessages();

    // A top-level editor has no host window to hand the focus to, so the focus stays on its own
    // window.
    EXPECT_EQ (GetFocus(), window);
}

TEST_F (NativeFocusHandbackTest, NothingMovesOnceTheComponentIsGone)
{
    const auto window = embedEditor();

    auto label = std::make_unique<juce::Label>();
    content().addAndMakeVisible (*label);
    drovask::context::releaseKeyboardFocusToHost (*label);
    // The label is deleted before pending messages run, so the queued handback finds its component
    // gone.
    label.reset();
    editortest::runPendingMessages();

    EXPECT_EQ (GetFocus(), window);
}

TEST_F (NativeFocusHandbackTest, AFocusAlreadyOutsideTheEditorStaysWhereItIs)
{
    embedEditor();
    const auto sibling = host.addSibling();
    ASSERT_NE (sibling, nullptr);

    drovask::context::releaseKeyboardFocusToHost (content());
    // A click on a host control lands before the handback runs, and the handback must not pull the
    // focus away from it.
    SetFocus (sibling);
    editortest::runPendingMessages();

    EXPECT_EQ (GetFocus(), sibling);
}
