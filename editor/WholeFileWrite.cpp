#include "WholeFileWrite.h"

#include <filesystem>
#include <system_error>

namespace
{
// A short name of its own rather than one grown from the target's, which may already be as long
// as the file system allows; a name outside the "*.nivola" pattern never shows in the preset list.
juce::File temporaryFileBeside (const juce::File& target)
{
    return target.getParentDirectory().getNonexistentChildFile (".nivola-save", ".tmp", false);
}

bool writeAndFlush (const juce::File& file, const juce::MemoryBlock& bytes)
{
    juce::FileOutputStream out (file);

    if (out.failedToOpen())
        return false;

    const bool written = out.write (bytes.getData(), bytes.getSize());
    out.flush();
    return written && out.getStatus().wasOk();
}

// flush() drops the result of writing out the stream's buffer, and a write cut short by a size
// limit sets no error: only the file's content shows that all of it arrived.
bool holdsExactly (const juce::File& file, const juce::MemoryBlock& bytes)
{
    juce::MemoryBlock readBack;
    return file.loadFileAsData (readBack) && readBack == bytes;
}

// JUCE's own moves are no use here: moveFileTo deletes the target before moving, and
// replaceFileIn falls back to deleting the target and copying over it when the rename fails.
// A rename either puts the new file in place or changes neither file, and refuses to put a file
// where a folder is.
bool renameOver (const juce::File& source, const juce::File& target)
{
    std::error_code error;
    std::filesystem::rename (std::filesystem::u8path (source.getFullPathName().toStdString()),
                             std::filesystem::u8path (target.getFullPathName().toStdString()),
                             error);
    return ! error;
}
} // namespace

namespace nivola::ui
{
bool replaceFileWhole (const juce::File& target, const juce::MemoryBlock& bytes)
{
    // The rename would refuse it too, but only after writing a temporary file for nothing.
    if (target.isDirectory())
        return false;

    const auto temporary = temporaryFileBeside (target);

    if (writeAndFlush (temporary, bytes) && holdsExactly (temporary, bytes) && renameOver (temporary, target))
        return true;

    temporary.deleteFile();
    return false;
}
} // namespace nivola::ui
