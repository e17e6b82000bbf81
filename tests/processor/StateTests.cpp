/*
 * Tests how the processor saves and restores its state. A saved block holds a four-byte magic, a
 * four-byte little-endian byte count, single-line UTF-8 XML and a trailing zero byte, and
 * restoring it sets parameter values, the current program and the interface scale. The helpers
 * build blocks by hand (wrap), edit a freshly saved state as XML (editedState) and capture
 * everything a restore can change (observe). Refusal tests first call makeDistinctive, then
 * require the observed state to be identical after a bad block. Other tests cover value repair,
 * size ceilings, nesting limits, base-64 size checks and that a saved state reloads to the same
 * bytes.
 */
#include "ProcessorTestSupport.h"
#include "StateReader.h"

#include <cmath>
#include <cstring>
#include <iterator>
#include <limits>
#include <algorithm>
#include <functional>
#include <vector>

namespace
{
// The 21 parameter ids. observe records values in this order, and several tests expect exactly one
// PARAM child per id in a save.
const char* const allIds[] = {
    "depth", "room", "pan", "spread", "absorption", "early", "tail", "decay", "damping", "lowcut",
    "width", "lowfocus", "air", "protect", "motion", "levellock", "mix", "output",
    "routing", "listen", "bypass",
};

juce::MemoryBlock save (NivolaProcessor& processor)
{
    juce::MemoryBlock block;
    // getStateInformation fills the block; the tests read only what it leaves there, never its
    // prior content.
    processor.getStateInformation (block);
    return block;
}

void restore (NivolaProcessor& processor, const juce::MemoryBlock& block)
{
    // The size is narrowed to int to match setStateInformation's signature.
    processor.setStateInformation (block.getData(), (int) block.getSize());
}

// The block format written by hand, so that any text (well-formed or not) can be fed in.
juce::MemoryBlock wrap (const juce::String& text, juce::uint32 magic = 0x21324356)
{
    juce::MemoryBlock block;
    juce::MemoryOutputStream out (block, false);
    // Magic first, then the text's byte count, then the text and a zero terminator. A block built
    // here is therefore nine bytes longer than its text, the same layout BlockLayout checks on
    // real saves.
    out.writeInt ((int) magic);
    // The count excludes the trailing zero byte.
    out.writeInt ((int) text.getNumBytesAsUTF8());
    out.write (text.toRawUTF8(), text.getNumBytesAsUTF8());
    out.writeByte (0);
    // Flushed so the block holds exactly the written bytes before it is returned.
    out.flush();
    return block;
}

std::unique_ptr<juce::XmlElement> xmlOf (const juce::MemoryBlock& block)
{
    // Parses the block with JUCE's binary-XML reader. The result is null when the reader refuses
    // the block, so callers that dereference it depend on a valid save.
    return juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());
}

// Everything a restore can change, in comparable form.
struct Observable
{
    // Raw parameter values in allIds order, so index i matches allIds[i].
    std::vector<float> values;
    int program;
    int scale;
    // The whole parameter tree as XML text, so unknown children and attributes also count toward
    // equality.
    juce::String tree;

    bool operator== (const Observable& other) const
    {
        return values == other.values && program == other.program && scale == other.scale
            && tree == other.tree;
    }
};

Observable observe (NivolaProcessor& processor)
{
    Observable o;

    for (auto* id : allIds)
        o.values.push_back (processor.apvts.getRawParameterValue (id)->load());

    // Current program, interface scale and tree are included because a restore can set each of
    // them apart from the parameters.
    o.program = processor.getCurrentProgram();
    o.scale = processor.uiScale.load();
    o.tree = processor.apvts.copyState().toXmlString();
    return o;
}

// A saved fresh state, edited as XML before being wrapped again.
juce::MemoryBlock editedState (const std::function<void (juce::XmlElement&)>& edit)
{
    // A fresh instance, so every edit starts from default values whatever the fixture's processor
    // currently holds.
    NivolaProcessor source;
    auto xml = xmlOf (save (source));
    edit (*xml);
    // Re-serialised on one line, matching the format the processor itself writes.
    return wrap (xml->toString (juce::XmlElement::TextFormat().singleLine()));
}

juce::XmlElement* paramChild (juce::XmlElement& root, const char* id)
{
    // Returns the first PARAM whose id matches, or null when none does. With duplicate ids it sees
    // only the earlier child.
    for (auto* child : root.getChildWithTagNameIterator ("PARAM"))
        if (child->getStringAttribute ("id") == id)
            return child;

    return nullptr;
}
} // namespace

//==============================================================================
class StateTest : public ProcessorTest
{
protected:
    // Moves the processor away from every default so that a refused restore is visible.
    void makeDistinctive()
    {
        // Each value is off its default, so a refused restore leaves something visibly different
        // from a fresh state.
        setPlainValue ("depth", 0.81f);
        setPlainValue ("room", 21.0f);
        setPlainValue ("decay", 3.3f);
        setPlainValue ("mix", 0.6f);
        setPlainValue ("output", 4.0f);
        setPlainValue ("routing", 1.0f);
        setPlainValue ("listen", 2.0f);
        setPlainValue ("bypass", 1.0f);
        // Set directly rather than through a setter. A fresh instance has program 50 and scale
        // 100, so 7 and 125 stand out.
        processor->currentProgram = 7;
        processor->uiScale = 125;
    }
};

TEST_F (StateTest, RoundTripRestoresValuesProgramAndScale)
{
    makeDistinctive();
    // Damping is moved too, so every stored parameter differs from its default before the save.
    setPlainValue ("damping", 2345.0f);
    const auto block = save (*processor);

    // A separate instance, so the values can only arrive through the block.
    NivolaProcessor other;
    restore (other, block);

    // plainValue reads the fixture's processor, the one that saved, so each id is compared against
    // its source.
    for (auto* id : allIds)
        EXPECT_FLOAT_EQ (other.apvts.getRawParameterValue (id)->load(), plainValue (id)) << id;

    EXPECT_EQ (other.getCurrentProgram(), 7);
    EXPECT_EQ (other.uiScale.load(), 125);
}

TEST_F (StateTest, FreshStateRestoresIntoFreshInstance)
{
    const auto block = save (*processor);

    NivolaProcessor other;
    // The target is moved off its defaults first, so a restore that skipped any field would show
    // the stale value.
    other.currentProgram = 3;
    other.uiScale = 150;
    other.apvts.getParameter ("depth")->setValueNotifyingHost (0.9f);
    restore (other, block);

    for (auto* id : allIds)
        EXPECT_FLOAT_EQ (other.apvts.getRawParameterValue (id)->load(), plainValue (id)) << id;

    // One child per parameter, with nothing extra picked up from the target's earlier state.
    EXPECT_EQ (xmlOf (save (other))->getNumChildElements(), 21);
    EXPECT_EQ (other.getCurrentProgram(), 50);
    EXPECT_EQ (other.uiScale.load(), 100);
}

TEST_F (StateTest, BlockLayout)
{
    juce::MemoryBlock block;
    // Pre-filled with 100000 zero bytes. The length check below then proves the save replaces the
    // content rather than keeping that size.
    block.setSize (100000, true);
    processor->getStateInformation (block);

    // The eight header bytes plus the terminator leave no room for text at nine bytes or fewer.
    ASSERT_GT (block.getSize(), 9u);
    const auto* bytes = static_cast<const unsigned char*> (block.getData());
    EXPECT_EQ (std::memcmp (bytes, "VC2!", 4), 0);
    // The count equals total size minus four magic, four length and one terminator byte; a
    // 1000-byte block would carry 991.
    EXPECT_EQ (juce::ByteOrder::littleEndianInt (bytes + 4), (juce::uint32) block.getSize() - 9);
    EXPECT_EQ (bytes[block.getSize() - 1], 0);

    // Reads from byte 8 up to the first zero byte. The byte-count check below then proves no zero
    // byte occurs inside the text.
    const juce::String text (juce::CharPointer_UTF8 (reinterpret_cast<const char*> (bytes + 8)));
    EXPECT_EQ ((size_t) text.getNumBytesAsUTF8(), block.getSize() - 9);
    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?> <NIVOLA_STATE "));
    EXPECT_FALSE (text.containsChar ('\n'));

    const auto xml = xmlOf (block);
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "NIVOLA_STATE");
    // Exactly three root attributes, in this order and with these fresh values.
    ASSERT_EQ (xml->getNumAttributes(), 3);
    EXPECT_EQ (xml->getAttributeName (0), "schemaVersion");
    EXPECT_EQ (xml->getAttributeName (1), "factoryProgram");
    EXPECT_EQ (xml->getAttributeName (2), "uiScale");
    EXPECT_EQ (xml->getAttributeValue (0), "1");
    EXPECT_EQ (xml->getAttributeValue (1), "50");
    EXPECT_EQ (xml->getAttributeValue (2), "100");

    EXPECT_EQ (xml->getNumChildElements(), 21);

    for (auto* id : allIds)
    {
        auto* child = paramChild (*xml, id);
        ASSERT_NE (child, nullptr) << id;
        // Values are stored in plain units, not normalised, which is why they are compared with
        // plainValue.
        EXPECT_FLOAT_EQ ((float) child->getDoubleAttribute ("value"), plainValue (id)) << id;
    }
}

TEST_F (StateTest, SavingChangesNothing)
{
    makeDistinctive();
    const auto before = observe (*processor);
    // The returned block is discarded; only side effects of saving are being checked.
    save (*processor);
    EXPECT_EQ (observe (*processor), before);
}

//==============================================================================
TEST_F (StateTest, RefusedDataChangesNothing)
{
    // One well-formed text, reused by the cases below.
    const juce::String validText = xmlOf (save (*processor))->toString (juce::XmlElement::TextFormat().singleLine());

    // Overwrites bytes 4 to 7 with the given count, in little-endian order on any host.
    auto withLength = [] (juce::MemoryBlock block, juce::uint32 length)
    {
        auto* bytes = static_cast<char*> (block.getData());
        const auto le = juce::ByteOrder::swapIfBigEndian (length);
        std::memcpy (bytes + 4, &le, 4);
        return block;
    };

    auto withSchema = [] (const char* version)
    {
        return editedState ([version] (juce::XmlElement& xml)
        {
            xml.setAttribute ("schemaVersion", version);
            // Program and scale are also changed, so a schema accepted by mistake would alter the
            // observed state.
            xml.setAttribute ("factoryProgram", 2);
            xml.setAttribute ("uiScale", 75);
        });
    };

    struct Case { const char* what; juce::MemoryBlock data; };
    // The first cases cut the header short. Then come a bad magic and bad counts (0x80000000 and
    // 0xffffffff read as negative ints), text that is not the expected XML, unsupported schema
    // versions and 4096 zero bytes.
    const Case cases[] = {
        { "eight bytes", juce::MemoryBlock (wrap (validText).getData(), 8) },
        { "four bytes", juce::MemoryBlock ("VC2!", 4) },
        { "one byte", juce::MemoryBlock ("V", 1) },
        { "wrong magic", wrap (validText, 0x21324357) },
        { "magic of another format", wrap (validText, 0x12345678) },
        { "length zero", withLength (wrap (validText), 0) },
        { "negative length", withLength (wrap (validText), 0x80000000u) },
        { "length -1", withLength (wrap (validText), 0xffffffffu) },
        { "not XML", wrap ("this is not xml at all") },
        { "unclosed root", wrap ("<NIVOLA_STATE schemaVersion=\"1\"><PARAM id=\"room\" value=\"5\"/>") },
        { "empty text", wrap ("") },
        { "only a declaration", wrap ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>") },
        { "other root", wrap (validText.replace ("NIVOLA_STATE", "OTHER_STATE")) },
        { "similar root", wrap (validText.replace ("NIVOLA_STATE", "NIVOLA_STATES")) },
        { "schema 2", withSchema ("2") },
        { "schema 0", withSchema ("0") },
        { "schema -1", withSchema ("-1") },
        { "schema not a number", withSchema ("one") },
        { "schema empty", withSchema ("") },
        { "zeros", juce::MemoryBlock (4096, true) },
    };

    for (const auto& c : cases)
    {
        // Re-applied each time, so every case starts from the same non-default state whatever the
        // last one did.
        makeDistinctive();
        const auto before = observe (*processor);

        processor->setStateInformation (c.data.getData(), (int) c.data.getSize());

        EXPECT_EQ (observe (*processor), before) << c.what;
    }
}

TEST_F (StateTest, NullPointerOrNonPositiveSizeChangesNothing)
{
    // A valid block that sets scale 75, so reading it despite a null pointer or bad size would
    // show.
    const auto valid = editedState ([] (juce::XmlElement& xml) { xml.setAttribute ("uiScale", 75); });

    makeDistinctive();
    const auto before = observe (*processor);

    processor->setStateInformation (nullptr, (int) valid.getSize());
    processor->setStateInformation (valid.getData(), 0);
    processor->setStateInformation (valid.getData(), -1);
    // The most negative int, in case a size check only rejects small negatives.
    processor->setStateInformation (valid.getData(), std::numeric_limits<int>::min());

    EXPECT_EQ (observe (*processor), before);
}

TEST_F (StateTest, RootTagIsMatchedWithoutRegardToCase)
{
    // Root names are matched without regard to case, and both name forms listed here are read
    // alike.
    for (const char* tag : { "nivola_state", "Nivola_State", "QUILBRANE_STATE", "quilbrane_state" })
    {
        makeDistinctive();
        const auto block = editedState ([tag] (juce::XmlElement& xml)
        {
            xml.setTagName (tag);
            xml.setAttribute ("factoryProgram", 4);
            // A parameter change as well, to show the whole state loads and not just the root
            // attributes.
            paramChild (xml, "room")->setAttribute ("value", 12.5);
        });

        restore (*processor, block);

        EXPECT_EQ (processor->getCurrentProgram(), 4) << tag;
        EXPECT_FLOAT_EQ (plainValue ("room"), 12.5f) << tag;
        // Whatever root name was read, a save always writes NIVOLA_STATE.
        EXPECT_EQ (xmlOf (save (*processor))->getTagName(), "NIVOLA_STATE") << tag;
    }
}

TEST_F (StateTest, MissingSchemaVersionCountsAsCurrent)
{
    makeDistinctive();
    restore (*processor, editedState ([] (juce::XmlElement& xml)
    {
        xml.removeAttribute ("schemaVersion");
        xml.setAttribute ("factoryProgram", 9);
    }));

    EXPECT_EQ (processor->getCurrentProgram(), 9);
    // 0.3 is the fresh default stored in the edited block. It replaced makeDistinctive's 0.81,
    // showing that the parameters loaded.
    EXPECT_FLOAT_EQ (plainValue ("depth"), 0.3f);
    // The next save writes the schema version back.
    EXPECT_EQ (xmlOf (save (*processor))->getStringAttribute ("schemaVersion"), "1");
}

TEST_F (StateTest, StoredValuesAreRepaired)
{
    // The rules covered: non-finite values take the default, finite values clamp into the range,
    // missing or unparsable text reads as 0 and then clamps, and choices round to the nearest
    // index before clamping. For example, room 50 becomes 30, and listen 1.6 becomes 2.
    struct Case { const char* id; const char* value; float expected; };  // value null: no "value"
    const Case cases[] = {
        { "decay",   "1e39",   1.2f },   // beyond float range: infinite, so the default
        { "decay",   "-1e39",  1.2f },
        { "decay",   "inf",    1.2f },
        { "decay",   "nan",    1.2f },
        { "output",  "1e300",  -3.0f },
        { "room",    "50",     30.0f },  // clamped into the range
        { "room",    "-7",     4.0f },
        { "output",  "-1",     -1.0f },
        { "output",  "-24",    -24.0f },
        { "pan",     "-5",     -1.0f },
        { "room",    nullptr,  4.0f },   // missing reads as 0, then clamps
        { "depth",   nullptr,  0.0f },
        { "room",    "abc",    4.0f },
        { "damping", "3.4e38", 18000.0f },
        { "depth",   "1e-45",  0.0f },   // subnormal is finite: kept, inside the range
        { "listen",  "1.6",    2.0f },   // choices land on whole indices
        { "listen",  "2.4",    2.0f },
        { "listen",  "17",     3.0f },
        { "listen",  "-2",     0.0f },
        { "routing", "7",      1.0f },
        { "bypass",  "0.4",    0.0f },
        { "bypass",  "0.6",    1.0f },
        { "bypass",  "nan",    0.0f },
    };

    for (const auto& c : cases)
    {
        // Starts each case at 77% of the range, a value unlikely to equal the expected result if
        // the restore did nothing.
        setPlainValue (c.id, parameter (c.id).convertFrom0to1 (0.77f));

        restore (*processor, editedState ([&c] (juce::XmlElement& xml)
        {
            auto* child = paramChild (xml, c.id);

            if (c.value == nullptr)
                child->removeAttribute ("value");
            else
                child->setAttribute ("value", c.value);
        }));

        // The tolerance scales with size: 1e-5 for small values, 0.18 for an expected 18000.
        EXPECT_NEAR (plainValue (c.id), c.expected, 1.0e-5f * std::max (1.0f, std::abs (c.expected)))
            << c.id << " = " << (c.value != nullptr ? c.value : "(missing)");
    }
}

TEST_F (StateTest, RepairedValuesAreWrittenBackToTheTree)
{
    restore (*processor, editedState ([] (juce::XmlElement& xml)
    {
        // 99 lies above room's range and should be stored as 30; listen 1.6 should round to 2.
        paramChild (xml, "room")->setAttribute ("value", "99");
        paramChild (xml, "listen")->setAttribute ("value", "1.6");
    }));

    const auto xml = xmlOf (save (*processor));
    // The save reports the repaired values, not the text read, so the tree was updated as well.
    EXPECT_EQ (paramChild (*xml, "room")->getDoubleAttribute ("value"), 30.0);
    EXPECT_EQ (paramChild (*xml, "listen")->getDoubleAttribute ("value"), 2.0);
}

TEST_F (StateTest, ProgramIndexIsClamped)
{
    // Indices clamp into 0 to 50. Unparsable or missing text gives 0, not the fresh default of 50.
    struct Case { const char* stored; int expected; };  // stored null: attribute missing
    const Case cases[] = {
        { "12", 12 }, { "0", 0 }, { "50", 50 }, { "99", 50 }, { "-3", 0 }, { "x", 0 }, { nullptr, 0 },
    };

    for (const auto& c : cases)
    {
        // Program 7 first, so a 0 result cannot be left over from an earlier case.
        makeDistinctive();
        restore (*processor, editedState ([&c] (juce::XmlElement& xml)
        {
            if (c.stored == nullptr)
                xml.removeAttribute ("factoryProgram");
            else
                xml.setAttribute ("factoryProgram", c.stored);
        }));

        EXPECT_EQ (processor->getCurrentProgram(), c.expected) << (c.stored != nullptr ? c.stored : "(missing)");
    }
}

TEST_F (StateTest, InterfaceScaleIsOneOfFourSizes)
{
    struct Case { const char* stored; int expected; };
    // Only 75, 100, 125 and 150 are kept; anything else, missing included, becomes 100.
    const Case cases[] = {
        { "75", 75 }, { "100", 100 }, { "125", 125 }, { "150", 150 },
        { "110", 100 }, { "200", 100 }, { "0", 100 }, { "-75", 100 }, { "big", 100 }, { nullptr, 100 },
    };

    for (const auto& c : cases)
    {
        makeDistinctive();
        restore (*processor, editedState ([&c] (juce::XmlElement& xml)
        {
            if (c.stored == nullptr)
                xml.removeAttribute ("uiScale");
            else
                xml.setAttribute ("uiScale", c.stored);
        }));

        EXPECT_EQ (processor->uiScale.load(), c.expected) << (c.stored != nullptr ? c.stored : "(missing)");
    }
}

TEST_F (StateTest, ProgramIndexDoesNotOverrideStoredValues)
{
    restore (*processor, editedState ([] (juce::XmlElement& xml)
    {
        // Choosing program 5 must not load that program's values over the stored ones.
        xml.setAttribute ("factoryProgram", 5);
        paramChild (xml, "routing")->setAttribute ("value", 0);
        paramChild (xml, "depth")->setAttribute ("value", 0.9);
    }));

    EXPECT_EQ (processor->getCurrentProgram(), 5);
    EXPECT_EQ (plainValue ("routing"), 0.0f);
    EXPECT_FLOAT_EQ (plainValue ("depth"), 0.9f);
}

TEST_F (StateTest, ParameterWithoutChildKeepsItsValue)
{
    setPlainValue ("mix", 0.42f);

    restore (*processor, editedState ([] (juce::XmlElement& xml)
    {
        // With mix's child removed, mix keeps its current 0.42 instead of being reset.
        xml.removeChildElement (paramChild (xml, "mix"), true);
        paramChild (xml, "depth")->setAttribute ("value", 0.66);
    }));

    EXPECT_FLOAT_EQ (plainValue ("mix"), 0.42f);
    EXPECT_FLOAT_EQ (plainValue ("depth"), 0.66f);

    // The next save still writes mix, taking its current value.
    const auto xml = xmlOf (save (*processor));
    ASSERT_NE (paramChild (*xml, "mix"), nullptr);
    EXPECT_FLOAT_EQ ((float) paramChild (*xml, "mix")->getDoubleAttribute ("value"), 0.42f);
}

TEST_F (StateTest, OnlyAChildlessRootRestoresProgramAndScale)
{
    makeDistinctive();
    const auto before = observe (*processor);

    // A root with no children: only program and scale change.
    restore (*processor, wrap ("<NIVOLA_STATE factoryProgram=\"3\" uiScale=\"150\"/>"));

    EXPECT_EQ (processor->getCurrentProgram(), 3);
    EXPECT_EQ (processor->uiScale.load(), 150);

    // before.values follows allIds order, so index i pairs with allIds[i].
    for (size_t i = 0; i < std::size (allIds); ++i)
        EXPECT_EQ (plainValue (allIds[i]), before.values[i]) << allIds[i];
}

TEST_F (StateTest, UnknownContentSurvivesTheNextSave)
{
    restore (*processor, editedState ([] (juce::XmlElement& xml)
    {
        // An unknown root attribute, an unknown id, a foreign element and a PARAM with no id must
        // all be carried into the next save.
        xml.setAttribute ("writtenBy", "a later version");
        auto* unknown = xml.createNewChildElement ("PARAM");
        unknown->setAttribute ("id", "futureKnob");
        unknown->setAttribute ("value", "0.5");
        auto* other = xml.createNewChildElement ("NOTES");
        other->setAttribute ("text", "keep me");
        xml.createNewChildElement ("PARAM")->setAttribute ("value", "3");  // no id at all
    }));

    const auto xml = xmlOf (save (*processor));
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getStringAttribute ("writtenBy"), "a later version");
    // The known attributes still come first, with the unknown one kept alongside.
    EXPECT_EQ (xml->getAttributeName (0), "schemaVersion");
    // Written from the current program; the edited state carried the fresh 50.
    EXPECT_EQ (xml->getStringAttribute ("factoryProgram"), "50");

    ASSERT_NE (paramChild (*xml, "futureKnob"), nullptr);
    EXPECT_EQ (paramChild (*xml, "futureKnob")->getStringAttribute ("value"), "0.5");
    ASSERT_NE (xml->getChildByName ("NOTES"), nullptr);
    EXPECT_EQ (xml->getChildByName ("NOTES")->getStringAttribute ("text"), "keep me");
    // 21 parameters plus futureKnob, NOTES and the id-less PARAM.
    EXPECT_EQ (xml->getNumChildElements(), 24);
}

TEST_F (StateTest, LaterDuplicateChildDecides)
{
    restore (*processor, editedState ([] (juce::XmlElement& xml)
    {
        // paramChild finds this first child. The appended duplicate is read after it, so 25 wins.
        paramChild (xml, "room")->setAttribute ("value", 6.0);
        auto* again = xml.createNewChildElement ("PARAM");
        again->setAttribute ("id", "room");
        again->setAttribute ("value", 25.0);
    }));

    EXPECT_FLOAT_EQ (plainValue ("room"), 25.0f);
}

TEST_F (StateTest, AssortedMalformedButParsableContentIsSurvived)
{
    // Each text parses but is odd: stray text, a nested PARAM, empty id and value, a base-64
    // attribute, a repeated attribute, extreme and overlong integers, an out-of-range character
    // reference, and a comment with CDATA.
    const juce::String texts[] = {
        "<NIVOLA_STATE>some text<PARAM id=\"room\" value=\"8\"/>more text</NIVOLA_STATE>",
        "<NIVOLA_STATE><PARAM id=\"room\" value=\"8\"><PARAM id=\"depth\" value=\"0.5\"/></PARAM></NIVOLA_STATE>",
        "<NIVOLA_STATE><PARAM id=\"\" value=\"8\"/><PARAM id=\"room\" value=\"\"/></NIVOLA_STATE>",
        "<NIVOLA_STATE><PARAM id=\"room\" base64:value=\"AAAA\"/></NIVOLA_STATE>",
        "<NIVOLA_STATE><PARAM id=\"room\" value=\"8\" value=\"9\"/></NIVOLA_STATE>",
        "<NIVOLA_STATE factoryProgram=\"2147483647\" uiScale=\"-2147483647\"/>",
        "<NIVOLA_STATE factoryProgram=\"99999999999999999999\"/>",
        "<NIVOLA_STATE><PARAM id=\"room\" value=\"&#1234567;\"/></NIVOLA_STATE>",
        "<NIVOLA_STATE schemaVersion=\"1\"><!-- comment --><![CDATA[<x>]]></NIVOLA_STATE>",
    };

    for (const auto& text : texts)
    {
        // A new instance per text, so no case inherits state from another.
        auto fresh = std::make_unique<NivolaProcessor>();
        fresh->setStateInformation (wrap (text).getData(), (int) wrap (text).getSize());

        const auto xml = xmlOf (save (*fresh));
        ASSERT_NE (xml, nullptr) << text;
        EXPECT_EQ (xml->getTagName(), "NIVOLA_STATE") << text;

        // Only invariants are checked, not exact values: each parameter is finite and within its
        // range, and the program is within 0 to 50.
        for (auto* id : allIds)
        {
            const float v = fresh->apvts.getRawParameterValue (id)->load();
            auto* p = fresh->apvts.getParameter (id);
            EXPECT_TRUE (std::isfinite (v)) << text << " " << id;
            EXPECT_GE (v, p->getNormalisableRange().start) << text << " " << id;
            EXPECT_LE (v, p->getNormalisableRange().end) << text << " " << id;
        }

        EXPECT_GE (fresh->getCurrentProgram(), 0) << text;
        EXPECT_LE (fresh->getCurrentProgram(), 50) << text;
    }
}

//==============================================================================
TEST_F (StateTest, LengthFieldLongerThanTheDataReadsWhatIsThere)
{
    auto block = editedState ([] (juce::XmlElement& xml) { xml.setAttribute ("factoryProgram", 11); });
    // A count far past the block's end: the reader takes the bytes that are present, and program
    // 11 still loads.
    const auto huge = juce::ByteOrder::swapIfBigEndian ((juce::uint32) 0x7fffffff);
    std::memcpy (static_cast<char*> (block.getData()) + 4, &huge, 4);

    restore (*processor, block);

    EXPECT_EQ (processor->getCurrentProgram(), 11);
}

TEST_F (StateTest, LengthFieldShorterThanTheDataCutsTheText)
{
    auto block = editedState ([] (juce::XmlElement& xml) { xml.setAttribute ("factoryProgram", 11); });
    // 30 bytes cuts the XML mid-text, so parsing fails and nothing may change.
    const auto shortLength = juce::ByteOrder::swapIfBigEndian ((juce::uint32) 30);
    std::memcpy (static_cast<char*> (block.getData()) + 4, &shortLength, 4);

    makeDistinctive();
    const auto before = observe (*processor);
    restore (*processor, block);

    EXPECT_EQ (observe (*processor), before);
}

TEST_F (StateTest, LargeStatesAreReadUpToTheCeiling)
{
    // Children that name no parameter, after the real ones: a megabyte of them is read, several
    // megabytes are refused whole.
    const auto withJunk = [] (int numChildren)
    {
        // Collects the junk children as text before they are spliced in.
        juce::MemoryOutputStream junk;

        for (int i = 0; i < numChildren; ++i)
            junk << "<PARAM id=\"junk" << i << "\" value=\"" << i << "\"/>";

        return wrap (xmlOf (editedState ([] (juce::XmlElement& xml)
        {
            paramChild (xml, "room")->setAttribute ("value", 19.0);
            xml.setAttribute ("factoryProgram", 17);
        }))->toString (juce::XmlElement::TextFormat().singleLine())
            .replace ("</NIVOLA_STATE>", junk.toString() + "</NIVOLA_STATE>"));
    };

    // 28000 junk children give more than a megabyte that still fits under maximumStateSize.
    const auto large = withJunk (28000);
    ASSERT_GT (large.getSize(), 1000000u);
    ASSERT_LE (large.getSize(), maximumStateSize);

    restore (*processor, large);

    EXPECT_EQ (processor->getCurrentProgram(), 17);
    EXPECT_FLOAT_EQ (plainValue ("room"), 19.0f);

    // 100000 junk children exceed three megabytes and must be refused whole, with no partial load.
    const auto huge = withJunk (100000);
    ASSERT_GT (huge.getSize(), 3000000u);

    makeDistinctive();
    const auto before = observe (*processor);
    restore (*processor, huge);

    EXPECT_EQ (observe (*processor), before);
}

TEST_F (StateTest, HugeGarbageIsRefused)
{
    // 16 MiB of random bytes from a fixed seed, so failures reproduce.
    juce::MemoryBlock garbage (16 * 1024 * 1024);
    juce::Random random (42);
    random.fillBitsRandomly (garbage.getData(), garbage.getSize());
    // The same four leading bytes a real save starts with, so refusal cannot come only from the
    // magic check.
    std::memcpy (garbage.getData(), "VC2!", 4);

    makeDistinctive();
    const auto before = observe (*processor);
    restore (*processor, garbage);

    EXPECT_EQ (observe (*processor), before);
}

TEST_F (StateTest, HostileXmlIsRefusedWithoutCrashing)
{
    // 200000 unclosed elements, far deeper than a real state nests.
    const juce::String deep = juce::String::repeatedString ("<a>", 200000);

    // Deep nesting with and without the root, attributes hiding "/>", a stray ampersand, an
    // unterminated character reference, a self-referencing entity and an entity that expands
    // eightfold. Each must be refused with the state unchanged.
    const juce::String texts[] = {
        "<NIVOLA_STATE>" + deep + "</NIVOLA_STATE>",
        deep,
        "<NIVOLA_STATE>" + juce::String::repeatedString ("<a x=\"/>\">", 200000) + "</NIVOLA_STATE>",
        "<NIVOLA_STATE>&<a x=\";" + deep + "\"></NIVOLA_STATE>",
        "<NIVOLA_STATE uiScale=\"&#x",
        "<?xml version=\"1.0\"?><!DOCTYPE NIVOLA_STATE [<!ENTITY a \"&xa;\">]>"
            "<NIVOLA_STATE uiScale=\"&a;\"/>",
        "<?xml version=\"1.0\"?><!DOCTYPE NIVOLA_STATE [<!ENTITY a \"x\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;\">]>"
            "<NIVOLA_STATE uiScale=\"&b;\"/>",
    };

    for (const auto& text : texts)
    {
        makeDistinctive();
        const auto before = observe (*processor);
        restore (*processor, wrap (text));
        // The message is cut to 80 characters so a failure does not print megabytes.
        EXPECT_EQ (observe (*processor), before) << text.substring (0, 80);
    }
}

TEST_F (StateTest, StateNestedToTheLimitIsStillRead)
{
    const auto block = editedState ([] (juce::XmlElement& xml)
    {
        // One EXTRA here plus one per loop pass from 2 up gives maximumXmlNesting nested EXTRA
        // elements, which must still be accepted.
        auto* level = xml.createNewChildElement ("EXTRA");

        for (int i = 2; i <= maximumXmlNesting; ++i)
            level = level->createNewChildElement ("EXTRA");

        xml.setAttribute ("factoryProgram", 13);
    });

    restore (*processor, block);
    EXPECT_EQ (processor->getCurrentProgram(), 13);
}

// Characters written back as references make the saved state larger than the data read: '>' is
// read from one byte and written as "&gt;".
TEST_F (StateTest, ASaveThatWouldOutgrowTheCeilingKeepsOnlyTheParameters)
{
    // Inserts a note attribute right after the root tag name in an otherwise valid state.
    const auto grown = [] (const juce::String& rootAttribute)
    {
        const auto text = xmlOf (editedState ([] (juce::XmlElement& xml)
        {
            paramChild (xml, "room")->setAttribute ("value", 19.0);
            xml.setAttribute ("factoryProgram", 17);
            xml.setAttribute ("uiScale", 150);
        }))->toString (juce::XmlElement::TextFormat().singleLine());

        const auto withAttribute = text.replace ("<NIVOLA_STATE ", "<NIVOLA_STATE note=\"" + rootAttribute + "\" ");
        return wrap (withAttribute);
    };

    // 1040000 one-byte '>' characters, each written back as four bytes. The save would need about
    // four megabytes, though the block read fits the ceiling.
    const juce::String marks = juce::String::repeatedString (">", 1040000);
    const auto block = grown (marks);
    ASSERT_LE (block.getSize(), maximumStateSize);

    restore (*processor, block);
    ASSERT_EQ (processor->getCurrentProgram(), 17);

    const auto saved = save (*processor);
    EXPECT_LE (saved.getSize(), maximumStateSize);
    // The fallback save is still valid for the host reader and within the ceiling.
    ASSERT_TRUE (readHostState (saved.getData(), saved.getSize(), parameterIdsOf (*processor)).isValid());

    const auto xml = xmlOf (saved);
    // The note is dropped, and only the 21 parameter children remain.
    EXPECT_FALSE (xml->hasAttribute ("note"));
    EXPECT_EQ (xml->getNumChildElements(), 21);

    NivolaProcessor other;
    restore (other, saved);
    // Program and scale survive the fallback along with every parameter.
    EXPECT_EQ (other.getCurrentProgram(), 17);
    EXPECT_EQ (other.uiScale.load(), 150);

    for (auto* id : allIds)
        EXPECT_EQ (other.apvts.getRawParameterValue (id)->load(), plainValue (id)) << id;

    // Data whose saved form fits keeps its own content.
    restore (*processor, grown (marks.substring (0, 250000)));
    // 250000 marks grow to about a million bytes when escaped, which fits, so the note is kept
    // verbatim.
    EXPECT_EQ (xmlOf (save (*processor))->getStringAttribute ("note"), marks.substring (0, 250000));
}

//==============================================================================
// JUCE's base-64 form declares its byte count before the dot, and JUCE's reader allocates that
// count before decoding. A count the characters after it cannot fill is not taken as binary: the
// attribute stays text, exactly as written, wherever it stands and whichever reader takes it.
TEST_F (StateTest, DeclaredBinarySizesAreCheckedBeforeAnythingIsAllocated)
{
    // JUCE's encoding of three bytes: a decimal byte count, a dot, then the encoded characters.
    const auto threeBytes = juce::MemoryBlock ("\x01\x02\x03", 3).toBase64Encoding().toStdString();
    // The characters from the dot onward, reused after counts they cannot fill.
    const auto characters = threeBytes.substr (threeBytes.find ('.'));

    struct Case
    {
        std::string value;
        bool binary;
    };

    // Only "0." and the genuine three-byte form are binary. Counts too large, past 32 bits,
    // negative, non-numeric or absent must stay text.
    const Case cases[] = {
        { "0.", true },
        { threeBytes, true },
        { "4" + characters, false },
        { "2147483647" + characters, false },
        { "4294967296" + characters, false },
        { "-3" + characters, false },
        { "abc" + characters, false },
        { characters, false },
    };

    const auto fresh = [&]
    {
        const auto block = save (*processor);
        // The XML text alone, skipping the eight header bytes and the trailing zero.
        return std::string (static_cast<const char*> (block.getData()) + 8, block.getSize() - 9);
    }();

    enum class Place { root, parameterChild, foreignElement };

    const auto placed = [&] (Place place, const std::string& attribute)
    {
        auto text = fresh;

        switch (place)
        {
            // 13 is the length of "<NIVOLA_STATE", so the attribute goes right after the tag name.
            case Place::root:           text.insert (text.find ("<NIVOLA_STATE") + 13, " " + attribute); break;
            // 6 is the length of "<PARAM", placing the attribute before room's id.
            case Place::parameterChild: text.insert (text.find ("<PARAM id=\"room\"") + 6, " " + attribute); break;
            // A foreign element placed just before the closing root tag.
            case Place::foreignElement: text.insert (text.rfind ("</NIVOLA_STATE>"), "<x " + attribute + "/>"); break;
        }

        return text;
    };

    for (const auto place : { Place::root, Place::parameterChild, Place::foreignElement })
    {
        for (const auto& c : cases)
        {
            const auto attribute = "base64:blob=\"" + c.value + "\"";
            const auto text = placed (place, attribute);
            const auto where = "place " + std::to_string ((int) place) + ", " + attribute;
            const auto block = wrap (text);

            // Both readers must accept the text and treat the attribute the same way.
            for (const auto& state : { readHostState (block.getData(), block.getSize(), parameterIdsOf (*processor)),
                                       readPresetState (block.getData(), block.getSize(), parameterIdsOf (*processor)) })
            {
                ASSERT_TRUE (state.isValid()) << where;

                // A foreign element only has to be accepted; its content is not inspected.
                if (place == Place::foreignElement)
                    continue;

                const auto node = place == Place::root ? state : state.getChildWithProperty ("id", "room");
                // When binary, the property is named without its prefix and holds binary data.
                // Otherwise the prefixed name keeps the exact text.
                EXPECT_EQ (node.getProperty ("blob").isBinaryData(), c.binary) << where;
                EXPECT_EQ (node.getProperty ("base64:blob").toString().toStdString(), c.binary ? "" : c.value) << where;
            }

            // In every case the attribute must reappear byte for byte after a restore and save.
            auto restored = std::make_unique<NivolaProcessor>();
            restore (*restored, block);
            const auto saved = save (*restored);
            EXPECT_NE (std::string (static_cast<const char*> (saved.getData()), saved.getSize()).find (attribute),
                       std::string::npos) << where;
        }
    }
}

//==============================================================================
// A host that compares state blobs must see no change where nothing changed: the first save of any
// state the product makes loads and saves again to the same bytes, in a fresh instance and in the
// instance that saved it.
TEST_F (StateTest, ASavedStateIsAFixedPoint)
{
    struct Case
    {
        std::string what;
        std::function<void (NivolaProcessor&)> make;
    };

    // A fresh instance, each factory program, and a restored state whose decay value is not round.
    std::vector<Case> cases { { "a fresh instance", [] (NivolaProcessor&) {} } };

    for (int program = 0; program < NivolaProcessor::numPrograms; ++program)
        cases.push_back ({ "program " + std::to_string (program), [program] (NivolaProcessor& p) { p.setCurrentProgram (program); } });

    cases.push_back ({ "a restored state", [] (NivolaProcessor& p)
    {
        restore (p, editedState ([] (juce::XmlElement& xml) { paramChild (xml, "decay")->setAttribute ("value", 2.345678); }));
    } });

    for (const auto& c : cases)
    {
        NivolaProcessor made;
        c.make (made);
        const auto first = save (made);

        NivolaProcessor fresh;
        restore (fresh, first);
        // Reloading into a new instance must reproduce the first save exactly.
        EXPECT_EQ (save (fresh), first) << c.what << ", loaded into a fresh instance";

        // Reloading into the instance that made the save must also reproduce it exactly.
        restore (made, first);
        EXPECT_EQ (save (made), first) << c.what << ", loaded into the instance that saved it";
    }
}
