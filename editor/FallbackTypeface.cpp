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

// Height of the capital H above the baseline, in units of the font height; 0 when the typeface
// has no H of its own.
float capHeight (juce::Typeface& typeface, const juce::Path& missingGlyphOutline)
{
    juce::Path outline;

    if (! outlineOfCharacter (typeface, 'H', outline) || outline == missingGlyphOutline)
        return 0.0f;

    return -outline.getBounds().getY();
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

    const float mainCapHeight = capHeight (*mainTypeface, missingGlyphOutlines.getFirst());

    for (int i = 0; i < typefaces.size(); ++i)
    {
        const float ownCapHeight = i == 0 ? 0.0f : capHeight (*typefaces[i], missingGlyphOutlines[i]);
        scales.add (mainCapHeight > 0.0f && ownCapHeight > 0.0f ? mainCapHeight / ownCapHeight : 1.0f);
    }
}

FallbackTypeface::~FallbackTypeface() = default;

juce::Array<juce::Typeface::Ptr> FallbackTypeface::installedStandIns()
{
    // Greek, Cyrillic and most symbols; then Chinese and Japanese; then Korean, whose syllables
    // the Chinese and Japanese family maps only to its missing-glyph box; then emoji, drawn in
    // outline (colour emoji fonts hold bitmaps, which JUCE 7 does not draw). Windows ships its
    // own families for the same four.
    const char* const families[] = {
       #if JUCE_WINDOWS
        "Segoe UI", "Microsoft YaHei", "Malgun Gothic", "Segoe UI Symbol",
       #endif
        "DejaVu Sans", "Droid Sans Fallback", "NanumGothic", "Symbola"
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
                [this, &width] (const juce::String& run, int index) { width += typefaces[index]->getStringWidth (run) * scales[index]; });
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

                    const float scale = scales[index];

                    for (int i = 0; i < runGlyphs.size(); ++i)
                    {
                        glyphs.add (runGlyphs[i] | (index << typefaceShift));
                        xOffsets.add (x + runOffsets[i + 1] * scale);
                    }

                    x += runOffsets.getLast() * scale;
                });
}

bool FallbackTypeface::getOutlineForGlyph (int glyphNumber, juce::Path& path)
{
    const int index = typefaceIndexOfGlyph (glyphNumber);

    if (! typefaces[index]->getOutlineForGlyph (glyphNumber & ownGlyphMask, path))
        return false;

    // Outlines stand on the baseline at the origin, so scaling about it keeps them on the line.
    if (index != 0)
        path.applyTransform (juce::AffineTransform::scale (scales[index]));

    return true;
}

juce::EdgeTable* FallbackTypeface::getEdgeTableForGlyph (int glyphNumber, const juce::AffineTransform& transform, float fontHeight)
{
    const int index = typefaceIndexOfGlyph (glyphNumber);
    const float scale = scales[index];

    // The stand-in hints its glyph for the height it is actually drawn at.
    return typefaces[index]->getEdgeTableForGlyph (glyphNumber & ownGlyphMask,
                                                   juce::AffineTransform::scale (scale).followedBy (transform),
                                                   fontHeight * scale);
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

int FallbackTypeface::typefaceIndexOfGlyph (int glyphNumber) const
{
    const int index = glyphNumber >> typefaceShift;
    return juce::isPositiveAndBelow (index, typefaces.size()) ? index : 0;
}
} // namespace nivola::ui
