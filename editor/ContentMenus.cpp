/*
 * Builds and answers the editor's two pop-up menus, the main menu under the MENU key and the
 * preset menu under the preset button, and shows the help text in the content's info overlay. Each
 * menu is built afresh every time it is shown, drawn with the content's skin and shown
 * asynchronously. Its chosen item id comes back through menuResultDelivery, which posts the
 * handler call to the message thread and drops it if the content has been deleted meanwhile. Item
 * ids carry the action: fixed ids for reset and help, a base plus index for sizes, and program
 * index plus one for presets, which the two handlers decode back.
 */
#include "NivolaEditorContent.h"

#include "FaceLayout.h"
#include "FactoryPresets.h"
#include "NivolaProcessor.h"

using namespace nivola::ui;
namespace layout = nivola::layout;

namespace
{
// Every id here must be above zero and distinct, because 0 is what a dismissed menu returns; size
// items take firstSizeItem onward, and handleMenuResult checks against the same count of sizes.
constexpr int resetToInitItem = 1;
constexpr int helpItem = 2;
constexpr int firstSizeItem = 10;

// Preset menu items are the program index plus one, so that 0 stays "dismissed".
constexpr int initPresetItem = NivolaProcessor::initProgram + 1;

const char* const helpTitle = "NIVOLA / HOW TO USE";

const char* const helpBody =
    "PLACE YOUR SOUND\n"
    "DEPTH moves the source from front to back. ROOM WIDTH changes the room size. The room display is schematic.\n"
    "\n"
    "ADJUST A CONTROL\n"
    "Drag vertically or horizontally; hold Shift for finer changes. Double-click a knob to reset it, or "
    "double-click its value to type. Outside text entry, Space controls your DAW transport.\n"
    "\n"
    "CHOOSE THE SIGNAL PATH\n"
    "INSERT includes the direct sound. SEND outputs only reflections and reverb. LISTEN isolates FULL, DIRECT, "
    "EARLY or TAIL.\n"
    "\n"
    "The 50 factory presets are grouped by use, with a description and routing label. SAVE and LOAD manage "
    ".nivola files.";
} // namespace

//==============================================================================
void NivolaEditor::showHelp()
{
    content->showInfo (helpTitle, helpBody);
}

//==============================================================================
std::function<void (int)> NivolaEditor::Content::menuResultDelivery (void (Content::*handler) (int))
{
    // The safe pointer turns null when the content is deleted, which a raw this could not show
    // once the posted call finally runs.
    juce::Component::SafePointer<Content> safeThis (this);

    // The choice waits until the menu has finished closing; by then the editor may be gone.
    return [safeThis, handler] (int result)
    {
        juce::MessageManager::callAsync ([safeThis, handler, result]
        {
            // The handler is a pointer to a member, so one delivery function serves both menus; a
            // deleted content simply drops the result.
            if (auto* content = safeThis.getComponent())
                (content->*handler) (result);
        });
    };
}

juce::PopupMenu NivolaEditor::Content::makeMainMenu()
{
    juce::PopupMenu menu;
    menu.setLookAndFeel (&skin);

    menu.addItem (resetToInitItem, "Reset to Init", true, false);
    menu.addSeparator();
    menu.addItem (helpItem, "How to use NIVOLA", true, false);

    for (int i = 0; i < (int) layout::interfaceSizes.size(); ++i)
    {
        const int size = layout::interfaceSizes[(size_t) i];
        // Only the size equal to the current scalePercent is ticked; the third size, for instance,
        // gets id 12.
        menu.addItem (firstSizeItem + i, "Size " + juce::String (size) + "%", true, size == scalePercent);
    }

    return menu;
}

void NivolaEditor::Content::showMenu()
{
    // The MENU key is the fifth key made.
    makeMainMenu().showMenuAsync (juce::PopupMenu::Options().withTargetComponent (keys[4].get()).withParentComponent (this),
                                  menuResultDelivery (&Content::handleMenuResult));
}

juce::PopupMenu NivolaEditor::Content::makePresetMenu()
{
    juce::PopupMenu menu;
    menu.setLookAndFeel (&skin);

    // A user preset's name, while set, means what is loaded is not the factory program, so neither
    // Init nor any factory item is ticked.
    menu.addItem (initPresetItem, "Init\nDefault starting point", true,
                  processor.currentProgram.load() == NivolaProcessor::initProgram && userPresetName.isEmpty());
    menu.addSeparator();

    const auto presets = makeFactoryPresets();
    // Categories keep the order in which they first appear in the factory list, so the submenus
    // follow that list.
    juce::StringArray categories;

    for (const auto& preset : presets)
        categories.addIfNotAlreadyThere (preset.category);

    for (const auto& category : categories)
    {
        juce::PopupMenu subMenu;
        subMenu.setLookAndFeel (&skin);

        // Each submenu scans the whole list and keeps the overall index, so an item's id is its
        // program index plus one whatever category it sits in.
        for (int index = 0; index < (int) presets.size(); ++index)
        {
            const auto& preset = presets[(size_t) index];

            if (category != preset.category)
                continue;

            // Two-line item text: the name, then the routing label (a nonzero routing reads as
            // SEND) and the description.
            const auto text = juce::String (preset.name) + "\n" + (preset.settings.routing ? "SEND / " : "INSERT / ")
                            + preset.description;
            const bool ticked = index == processor.currentProgram.load() && userPresetName.isEmpty();
            subMenu.addItem (index + 1, text, true, ticked);
        }

        menu.addSubMenu (category, subMenu, true);
    }

    return menu;
}

void NivolaEditor::Content::showPresets()
{
    // A sub-menu taller than the editor's part of the screen scrolls rather than spreading into
    // a second column, which would make it too wide to open beside its category.
    const auto options = juce::PopupMenu::Options().withTargetComponent (&presetButton).withParentComponent (this).withMaximumNumColumns (1);
    makePresetMenu().showMenuAsync (options, menuResultDelivery (&Content::handlePresetMenuResult));
}

//==============================================================================
void NivolaEditor::Content::handleMenuResult (int result)
{
    // A dismissed menu returns 0, which matches no branch and does nothing.
    if (result == resetToInitItem)
    {
        chooseFactoryProgram (NivolaProcessor::initProgram);
    }
    else if (result == helpItem)
    {
        editor.showHelp();
    }
    else if (result >= firstSizeItem && result < firstSizeItem + (int) layout::interfaceSizes.size())
    {
        // The id is turned back into an index; item 12, for example, picks interfaceSizes[2].
        editor.setUiScale (layout::interfaceSizes[(size_t) (result - firstSizeItem)]);
    }
}

void NivolaEditor::Content::handlePresetMenuResult (int result)
{
    // Any positive id is taken as program index plus one, initPresetItem included, which maps back
    // to initProgram.
    if (result > 0)
        chooseFactoryProgram (result - 1);
}
