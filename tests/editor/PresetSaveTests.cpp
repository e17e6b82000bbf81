#include "EditorTestSupport.h"
#include "PresetFiles.h"
#include "PresetOverlay.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>

#if JUCE_LINUX
 #include <cerrno>
 #include <csignal>
 #include <fcntl.h>
 #include <sched.h>
 #include <sys/mount.h>
 #include <sys/resource.h>
 #include <unistd.h>
#endif

using nivola::ui::PresetOverlay;

namespace
{
const juce::String saveFailed = "The file could not be saved. Check that the preset folder is writable.";
const juce::String unusableName = "This name cannot be used as a file name. Choose another name.";

using Tree = std::map<juce::String, std::string>;

std::string bytesOf (const juce::MemoryBlock& block)
{
    return { block.begin(), block.end() };
}

// Every file and folder under root (hidden ones included), by its path relative to root, with
// each file's bytes: two equal trees mean nothing was added, removed or changed.
Tree treeOf (const juce::File& root)
{
    Tree tree;

    for (const auto& entry : root.findChildFiles (juce::File::findFilesAndDirectories, true, "*"))
    {
        const auto path = entry.getRelativePathFrom (root);
        juce::MemoryBlock bytes;

        if (entry.isDirectory())
            tree[path + "/"] = {};
        else if (entry.loadFileAsData (bytes))
            tree[path] = bytesOf (bytes);
        else
            tree[path] = "(unreadable)";
    }

    return tree;
}

juce::String repeated (const char* utf8, int times)
{
    return juce::String::repeatedString (juce::String (juce::CharPointer_UTF8 (utf8)), times);
}

//==============================================================================
// Something that makes writing into the preset folder fail. Each step returns why it could not
// be set up on this machine, or nothing when it is in place.
struct Obstacle
{
    virtual ~Obstacle() = default;

    // On the empty preset folder, before the presets already there are written.
    virtual juce::String prepare (const juce::File&) { return {}; }

    // Once they are there.
    virtual juce::String engage (const juce::File& folder) = 0;
};

#if JUCE_LINUX
// Mounts are made in a mount namespace of this process's own, so that nothing a test mounts shows
// on the rest of the machine, and whatever a failed test leaves mounted ends with the process.
bool haveOwnMountNamespace()
{
    static const bool own = unshare (CLONE_NEWNS) == 0 && mount ("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
    return own;
}

// A small file system over a folder for as long as it lives.
class ScopedTmpfs
{
public:
    explicit ScopedTmpfs (const juce::File& folder)
        : path (folder.getFullPathName().toStdString())
    {
        mounted = haveOwnMountNamespace() && mount ("tmpfs", path.c_str(), "tmpfs", 0, "size=64k") == 0;
    }

    ~ScopedTmpfs()
    {
        if (mounted)
            umount2 (path.c_str(), MNT_DETACH);
    }

    bool isMounted() const { return mounted; }

    bool makeReadOnly() const
    {
        return mount ("tmpfs", path.c_str(), "tmpfs", MS_REMOUNT | MS_RDONLY, nullptr) == 0;
    }

    // Writes a file until the file system has no byte left.
    bool fill() const
    {
        const auto filler = path + "/filler";
        const int fd = open (filler.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);

        if (fd < 0)
            return false;

        const char block[4096] = {};

        for (size_t chunk = sizeof (block); chunk > 0; chunk /= 2)
            while (write (fd, block, chunk) == (ssize_t) chunk)
            {
            }

        const bool full = write (fd, block, 1) < 0 && errno == ENOSPC;
        close (fd);
        return full;
    }

private:
    std::string path;
    bool mounted = false;
};

struct FullFileSystem : Obstacle
{
    std::unique_ptr<ScopedTmpfs> tmpfs;

    juce::String prepare (const juce::File& folder) override
    {
        tmpfs = std::make_unique<ScopedTmpfs> (folder);
        return tmpfs->isMounted() ? juce::String() : "no tmpfs can be mounted here";
    }

    juce::String engage (const juce::File&) override
    {
        return tmpfs->fill() ? juce::String() : "the tmpfs could not be filled";
    }
};

// Writes stop short at the limit, without an error for the part that fits: the case a missing
// read-back lets through.
struct FileSizeLimit : Obstacle
{
    explicit FileSizeLimit (rlim_t bytes) : limit (bytes) {}

    ~FileSizeLimit() override
    {
        if (engaged)
        {
            setrlimit (RLIMIT_FSIZE, &previousLimit);
            std::signal (SIGXFSZ, previousHandler);
        }
    }

    juce::String engage (const juce::File&) override
    {
        if (getrlimit (RLIMIT_FSIZE, &previousLimit) != 0)
            return "no file size limit to read";

        previousHandler = std::signal (SIGXFSZ, SIG_IGN);
        rlimit lowered = previousLimit;
        lowered.rlim_cur = limit;
        engaged = true;
        return setrlimit (RLIMIT_FSIZE, &lowered) == 0 ? juce::String() : "the file size limit could not be set";
    }

    rlim_t limit;
    rlimit previousLimit {};
    void (*previousHandler) (int) = SIG_DFL;
    bool engaged = false;
};
#endif

// Write permission is taken from the folder; root ignores that, so where this process may mount
// one, the folder is a tmpfs mounted read-only instead.
struct ReadOnlyFolder : Obstacle
{
    juce::File folder;

   #if JUCE_LINUX
    std::unique_ptr<ScopedTmpfs> tmpfs;

    juce::String prepare (const juce::File& presetFolder) override
    {
        tmpfs = std::make_unique<ScopedTmpfs> (presetFolder);
        return {};
    }
   #endif

    ~ReadOnlyFolder() override
    {
        if (folder != juce::File())
            folder.setReadOnly (false);
    }

    juce::String engage (const juce::File& presetFolder) override
    {
       #if JUCE_LINUX
        if (tmpfs->isMounted() && ! tmpfs->makeReadOnly())
            return "the tmpfs could not be made read-only";
       #endif

        folder = presetFolder;
        folder.setReadOnly (true);

        const auto probe = folder.getChildFile ("probe");

        if (probe.create().wasOk())
        {
            probe.deleteFile();
            return "the folder stays writable for this user";
        }

        return {};
    }
};
} // namespace

//==============================================================================
// Saving through the content's SAVE dialog as a user does, with the real file work behind it.
class PresetSaveTest : public EditorTest
{
protected:
    juce::File home = editortest::privateHomeFolder();
    juce::File folder = nivola::ui::getPresetFolder();

    // A preset saved earlier, unlike the state saved now.
    juce::MemoryBlock earlier, current;

    void SetUp() override
    {
        ASSERT_TRUE (editortest::presetFolderIsPrivate());
        ASSERT_TRUE (folder.createDirectory());

        openEditor();
        processor->getStateInformation (earlier);
        parameter ("depth").setValueNotifyingHost (0.1f);
        processor->getStateInformation (current);
        ASSERT_FALSE (earlier == current);
    }

    // Types the name and commits, answering OVERWRITE when asked.
    PresetOverlay& saveAs (const juce::String& name)
    {
        auto& content = contentObject();
        content.fileDialog (true);
        auto& overlay = dynamic_cast<PresetOverlay&> (*content.overlay);
        overlay.nameEditor.setText (name, true);
        editortest::runPendingMessages();
        overlay.commit();

        if (overlay.overwriteConfirmed)
            overlay.commit();

        return overlay;
    }

    // Over an existing preset and as a new one: the failure message, and the folder exactly as it
    // was (the old preset byte for byte, no new file, no temporary file).
    void expectFailedSavesChangeNothing (const std::function<std::unique_ptr<Obstacle>()>& makeObstacle)
    {
        for (const char* name : { "Hall", "Fresh" })
        {
            ASSERT_TRUE (folder.deleteRecursively() && folder.createDirectory());
            const auto obstacle = makeObstacle();

            if (const auto why = obstacle->prepare (folder); why.isNotEmpty())
                GTEST_SKIP() << why;

            ASSERT_TRUE (folder.getChildFile ("Hall.nivola").replaceWithData (earlier.getData(), earlier.getSize()));

            if (const auto why = obstacle->engage (folder); why.isNotEmpty())
                GTEST_SKIP() << why;

            const auto before = treeOf (folder);
            auto& overlay = saveAs (name);

            EXPECT_EQ (overlay.messageLabel.getText(), saveFailed) << name;
            EXPECT_TRUE (overlay.isVisible()) << name;
            EXPECT_TRUE (treeOf (folder) == before) << name;
        }
    }
};

#if JUCE_LINUX
TEST_F (PresetSaveTest, AFullFileSystemKeepsTheOldPreset)
{
    expectFailedSavesChangeNothing ([] { return std::make_unique<FullFileSystem>(); });
}

TEST_F (PresetSaveTest, AFileSizeLimitKeepsTheOldPreset)
{
    const auto limit = (rlim_t) current.getSize() / 2;
    expectFailedSavesChangeNothing ([limit] { return std::make_unique<FileSizeLimit> (limit); });
}
#endif

TEST_F (PresetSaveTest, AReadOnlyFolderKeepsTheOldPreset)
{
    expectFailedSavesChangeNothing ([] { return std::make_unique<ReadOnlyFolder>(); });
}

TEST_F (PresetSaveTest, AFolderInThePresetsPlaceStays)
{
    ASSERT_TRUE (folder.getChildFile ("Empty.nivola").createDirectory());
    ASSERT_TRUE (folder.getChildFile ("Kept.nivola").createDirectory());
    ASSERT_TRUE (folder.getChildFile ("Kept.nivola").getChildFile ("inside.nivola").replaceWithText ("kept"));

    for (const char* name : { "Empty", "Kept" })
    {
        const auto before = treeOf (folder);
        auto& overlay = saveAs (name);

        EXPECT_EQ (overlay.messageLabel.getText(), saveFailed) << name;
        EXPECT_TRUE (treeOf (folder) == before) << name;
    }
}

TEST_F (PresetSaveTest, ATypedNameSavesUnderThatNameInTheFolderOrIsRefusedBeforeAnyWrite)
{
    struct Case
    {
        juce::String typed;
        juce::String fileName; // empty: refused for the name
    };

    // Linux allows 255 bytes in a file name, ".nivola" included.
    const Case cases[] = {
        { "~Lofi", "~Lofi.nivola" },
        { "~", "~.nivola" },
        { "~/Lofi", "~Lofi.nivola" },
        { ".hidden", "hidden.nivola" },
        { "...hidden", "hidden.nivola" },
        { "../../escape", "escape.nivola" },
        { "Vocal 1.5", "Vocal 1.nivola" },
        { "C:\\Temp\\x", "CTempx.nivola" },
        { repeated ("\xc3\xa9", 124), repeated ("\xc3\xa9", 124) + ".nivola" },
        { repeated ("\xe6\x97\xa5", 82), repeated ("\xe6\x97\xa5", 82) + ".nivola" },
        { repeated ("\xf0\x9f\x98\x80", 62), repeated ("\xf0\x9f\x98\x80", 62) + ".nivola" },
        { repeated ("\xc3\xa9", 125), {} },
        { repeated ("\xe6\x97\xa5", 83), {} },
        { repeated ("\xf0\x9f\x98\x80", 63), {} },
        { ".", {} },
        { "..", {} },
        { "...", {} },
        { "///", {} },
        { "\"/\"", {} },

        // Windows opens a device for these names, in any case, whatever follows their first full
        // stop and with spaces before it: a preset saved so on another system never loads there.
        { "CON", {} },
        { "con", {} },
        { "Prn", {} },
        { "aux", {} },
        { "NUL", {} },
        { "COM1", {} },
        { "com9", {} },
        { "LPT1", {} },
        { "Lpt9", {} },
        { juce::String (juce::CharPointer_UTF8 ("COM\xc2\xb9")), {} },
        { "CON.txt", {} },
        { "nul.tar.gz", {} },
        { "AUX .x", {} },
        { "NUL.", {} },
        { "prn. .", {} },
        { "Console", "Console.nivola" },
        { "CONNECT", "CONNECT.nivola" },
        { "nul-hum", "nul-hum.nivola" },
        { "COM10", "COM10.nivola" },
        { "LPT", "LPT.nivola" },
        { "My AUX", "My AUX.nivola" },
        { "Hall.CON", "Hall.nivola" },

        // Control characters inside a name (white space around it is trimmed).
        { "Tab\there", {} },
        { "Line\nfeed", {} },
        { "Carriage\rreturn", {} },
        { "\x01Start", {} },
        { "Bell\x07", {} },
        { "Esc\x1b[0m", {} },
        { "Unit\x1fsep", {} },
        { "Del\x7f", {} },
        { "Hall.\tx", {} },
        { "\tPadded\n", "Padded.nivola" },
    };

    const auto folderPath = folder.getRelativePathFrom (home);

    // Everything in the home folder but the settings cache that the desktop libraries keep there
    // on their own.
    const auto homeTree = [this]
    {
        auto tree = treeOf (home);

        for (auto entry = tree.begin(); entry != tree.end();)
            entry = entry->first.startsWith (".cache/") ? tree.erase (entry) : std::next (entry);

        return tree;
    };

    for (const auto& c : cases)
    {
        ASSERT_TRUE (folder.deleteRecursively() && folder.createDirectory());
        const auto emptyHome = homeTree();
        auto& overlay = saveAs (c.typed);

        if (c.fileName.isEmpty())
        {
            EXPECT_EQ (overlay.messageLabel.getText(), unusableName) << c.typed;
            EXPECT_TRUE (overlay.isVisible()) << c.typed;
            EXPECT_TRUE (homeTree() == emptyHome) << c.typed;
            continue;
        }

        auto expected = emptyHome;
        expected[folderPath + juce::File::getSeparatorString() + c.fileName] = bytesOf (current);
        EXPECT_FALSE (overlay.isVisible()) << c.typed << ": " << overlay.messageLabel.getText();
        EXPECT_TRUE (homeTree() == expected) << c.typed;
    }
}
