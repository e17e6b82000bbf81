#include "FallbackTypeface.h"

#include <functional>

namespace nivola::ui
{
namespace
{
// A glyph number carries the index of its typeface above the typeface's own number, which is a
// character code (at most 21 bits) or a glyph index (16 bits). The main typeface's numbers are
// left as they are, so text it draws comes out exactly as without stand-ins.
constexpr int typefaceShift = 24;
constexpr int ownGlyphMask = (1 << typefaceShift) - 1;

// U+FFFF is a noncharacter: no font maps it, so every typeface draws its missing-glyph box for it.
constexpr juce::juce_wchar neverMapped = 0xffff;

bool outlineOfCharacter (juce::Typeface& typeface, juce::juce_wchar c, juce::Path& outline)
{
    juce::Array<int> glyphs;
    juce::Array<float> offsets;
    typeface.getGlyphPositions (juce::String::charToString (c), glyphs, offsets);
    return glyphs.size() == 1 && typeface.getOutlineForGlyph (glyphs.getFirst(), outline);
}

// Calls drawRun (run, typeface index) for each longest stretch of text drawn by one typeface.
template <typename DrawRun>
void forEachRun (const juce::String& text, const std::function<int (juce::juce_wchar)>& typefaceFor, DrawRun&& drawRun)
{
    auto runStart = text.getCharPointer();
    int runTypeface = -1;

    for (auto t = runStart;; ++t)
    {
        const bool atEnd = t.isEmpty();
        const int next = atEnd ? -1 : typefaceFor (*t);

        if (next != runTypeface)
        {
            if (runTypeface >= 0)
                drawRun (juce::String (runStart, t), runTypeface);

            runStart = t;
            runTypeface = next;
        }

        if (atEnd)
            return;
    }
}
} // namespace

FallbackTypeface::FallbackTypeface (juce::Typeface::Ptr mainTypeface, juce::Array<juce::Typeface::Ptr> standIns)
    : juce::Typeface (mainTypeface->getName(), mainTypeface->getStyle())
{
    typefaces.add (mainTypeface);
    typefaces.addArray (standIns);

    for (auto& typeface : typefaces)
    {
        juce::Path box;
        outlineOfCharacter (*typeface, neverMapped, box);
        missingGlyphOutlines.add (box);
    }
}

FallbackTypeface::~FallbackTypeface() = default;

juce::Array<juce::Typeface::Ptr> FallbackTypeface::installedStandIns()
{
    // Greek, Cyrillic and most symbols; then Chinese, Japanese and Korean; then emoji, drawn in
    // outline (colour emoji fonts hold bitmaps, which JUCE 7 does not draw). Windows ships its
    // own families for the same three.
    const char* const families[] = {
       #if JUCE_WINDOWS
        "Segoe UI", "Microsoft YaHei", "Segoe UI Symbol",
       #endif
        "DejaVu Sans", "Droid Sans Fallback", "Symbola"
    };
    const auto installed = juce::Font::findAllTypefaceNames();
    juce::Array<juce::Typeface::Ptr> standIns;

    for (const auto* family : families)
        if (installed.contains (family))
            standIns.add (juce::Font (family, 10.0f, juce::Font::plain).getTypefacePtr());

    return standIns;
}

//==============================================================================
float FallbackTypeface::getAscent() const
{
    return typefaces.getFirst()->getAscent();
}

float FallbackTypeface::getDescent() const
{
    return typefaces.getFirst()->getDescent();
}

float FallbackTypeface::getHeightToPointsFactor() const
{
    return typefaces.getFirst()->getHeightToPointsFactor();
}

float FallbackTypeface::getStringWidth (const juce::String& text)
{
    float width = 0.0f;
    forEachRun (text, [this] (juce::juce_wchar c) { return typefaceFor (c); },
                [this, &width] (const juce::String& run, int index) { width += typefaces[index]->getStringWidth (run); });
    return width;
}

void FallbackTypeface::getGlyphPositions (const juce::String& text, juce::Array<int>& glyphs, juce::Array<float>& xOffsets)
{
    xOffsets.add (0.0f);
    float x = 0.0f;

    forEachRun (text, [this] (juce::juce_wchar c) { return typefaceFor (c); },
                [this, &glyphs, &xOffsets, &x] (const juce::String& run, int index)
                {
                    juce::Array<int> runGlyphs;
                    juce::Array<float> runOffsets;
                    typefaces[index]->getGlyphPositions (run, runGlyphs, runOffsets);

                    for (int i = 0; i < runGlyphs.size(); ++i)
                    {
                        glyphs.add (runGlyphs[i] | (index << typefaceShift));
                        xOffsets.add (x + runOffsets[i + 1]);
                    }

                    x += runOffsets.getLast();
                });
}

bool FallbackTypeface::getOutlineForGlyph (int glyphNumber, juce::Path& path)
{
    return typefaceOfGlyph (glyphNumber).getOutlineForGlyph (glyphNumber & ownGlyphMask, path);
}

juce::EdgeTable* FallbackTypeface::getEdgeTableForGlyph (int glyphNumber, const juce::AffineTransform& transform, float fontHeight)
{
    return typefaceOfGlyph (glyphNumber).getEdgeTableForGlyph (glyphNumber & ownGlyphMask, transform, fontHeight);
}

bool FallbackTypeface::isHinted() const
{
    return typefaces.getFirst()->isHinted();
}

//==============================================================================
int FallbackTypeface::typefaceFor (juce::juce_wchar c)
{
    // White space and control characters draw nothing either way; they keep the main
    // typeface's advance.
    if (juce::CharacterFunctions::isWhitespace (c) || c < 0x20)
        return 0;

    for (int i = 0; i < typefaces.size(); ++i)
    {
        juce::Path outline;

        if (outlineOfCharacter (*typefaces[i], c, outline) && outline != missingGlyphOutlines[i])
            return i;
    }

    // Nobody has it: the main typeface's box shows that something is there.
    return 0;
}

juce::Typeface& FallbackTypeface::typefaceOfGlyph (int glyphNumber) const
{
    const int index = glyphNumber >> typefaceShift;
    return *typefaces[juce::isPositiveAndBelow (index, typefaces.size()) ? index : 0];
}
} // namespace nivola::ui
