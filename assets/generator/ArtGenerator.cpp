// Paints the editor's bitmap art: the face, the four key strips, the menu panel and the two
// text-button faces. Everything is drawn in the editor's 1200 x 960 design units on a context
// scaled by two, so rectangles given in design units land on whole pixels.
//
//   nivola_art <output-folder>        write the eight PNGs
//   nivola_art --check <folder>       verify the written PNGs (formats, strips, registration)

#include "ArtLayout.h"

#include <juce_events/juce_events.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <iostream>

namespace art
{
namespace
{
using juce::Colour;
using juce::Graphics;
using juce::Image;
using juce::Path;

// Paints the editor's face once per key look and writes it, its top strips, a menu panel and two
// button faces as PNGs. render loads the typeface and builds the brushed ground and the two
// spun-metal images once. It then calls renderFace four times; each call copies the ground, scales
// the context by scale and paints frame, bands, panels, keys and knobs in a fixed order, so later
// layers cover earlier ones. Only keyFace depends on the look, and it clips to each key face, so
// the strips cut by topRows differ from the idle panel only there, which the --check mode
// verifies. Shadows and glows are drawn as single-channel masks that are box-blurred at pixel
// resolution and composited back through the same transform.
const Colour steelLight { 0xffc3cbcb }, steelDark { 0xff696f71 };
const Colour ink { 0xff4a3e2d };
const Colour windowNavy { 0xff040713 };
const Colour peachLight { 0xfffddab5 }, mutedAmber { 0xffc7a06c };
const Colour amberBright { 0xffebbb88 }, amberDim { 0xff756b5e }, amberWall { 0xff906b3f };
const Colour barUnlit { 0xff8e714c }, barLit { 0xfffed9b6 };
const Colour lampUnlit { 0xff5d462b }, lampLit { 0xffffead8 };
const Colour slate { 0xff1d272f }, surround { 0xff03060f }, menuField { 0xff040712 }, rimGrey { 0xff7d8382 };

//==============================================================================
// Deterministic noise: the same seed gives the same art on every machine.

uint32_t mixBits (uint32_t x)
{
    // Alternating xor-shifts and multiplies by odd constants; unsigned 32-bit arithmetic wraps by
    // definition, so the output is identical across compilers.
    x ^= x >> 16; x *= 0x7feb352dU;
    x ^= x >> 15; x *= 0x846ca68bU;
    return x ^ (x >> 16);
}

float hash01 (uint32_t a, uint32_t stream)
{
    // Keeps the top 24 bits of the mixed value and divides by 2^24, giving a float in [0, 1) that
    // is exactly representable; stream selects a separate sequence for the same a.
    return (float) (mixBits (a * 0x9e3779b1U ^ mixBits (stream + 0x85ebca6bU)) >> 8) / 16777216.0f;
}

float smoothNoise (float x, uint32_t stream)
{
    // Value noise along one axis: random values at whole numbers, blended with the smoothstep
    // f*f*(3 - 2f), so the curve is continuous and flat at each integer; x = 2.5 lands halfway
    // between the values at 2 and 3.
    const auto cell = std::floor (x);
    auto f = x - cell;
    f = f * f * (3.0f - 2.0f * f);
    // Converting through int32_t makes a negative cell wrap to a large unsigned value instead of
    // converting a negative float straight to unsigned.
    const auto i = (uint32_t) (int32_t) cell;
    return hash01 (i, stream) + (hash01 (i + 1, stream) - hash01 (i, stream)) * f;
}

Colour shifted (Colour c, float levels)
{
    // Adds the same level offset to red, green and blue, rounding and clamping to 0..255 while
    // alpha is kept; 200 shifted by 70 gives 255.
    auto channel = [levels] (juce::uint8 v) { return (juce::uint8) juce::jlimit (0, 255, juce::roundToInt ((float) v + levels)); };
    return Colour (channel (c.getRed()), channel (c.getGreen()), channel (c.getBlue()), c.getAlpha());
}

// Horizontal brushing: each pixel row gets its own grain that fades in and out along the row.
// Grain varies slowly along x, which keeps the PNG small.
Image brushedGround()
{
    // Opaque RGB: topRows copies rows out of images of this format byte for byte.
    Image img (Image::RGB, faceWidth * scale, faceHeight * scale, false);
    Image::BitmapData data (img, Image::BitmapData::writeOnly);
    const auto w = (float) img.getWidth(), h = (float) img.getHeight();

    for (int y = 0; y < img.getHeight(); ++y)
    {
        // Per-row values: grain up to ±0.5, a band that drifts over about seven rows, and a phase
        // so neighbouring rows fade in and out at different places.
        const auto grain = hash01 ((uint32_t) y, 11) - 0.5f;
        const auto band = smoothNoise ((float) y / 7.0f, 12) - 0.5f;
        const auto phase = hash01 ((uint32_t) y, 13) * 64.0f;

        for (int x = 0; x < img.getWidth(); ++x)
        {
            const auto u = (float) x / w, v = (float) y / h;
            // Diagonal position from 0 at the top left to 1 at the bottom right, in pixels (x +
            // 1.15y) / (w + 1.15h), so vertical distance darkens the steel slightly faster.
            const auto t = juce::jlimit (0.0f, 1.0f, (u * w + v * h * 1.15f) / (w + h * 1.15f));
            // A highlight that peaks at 1 along the line where (u - 0.28) + 0.6(v - 0.3) is zero
            // and falls off on either side.
            const auto sheen = std::exp (-std::pow ((u - 0.28f) + (v - 0.3f) * 0.6f, 2.0f) / 0.05f);
            // Between 0.35 and 1, changing over about 240 pixels; using the row as the noise
            // stream gives each row its own pattern.
            const auto fade = 0.35f + 0.65f * smoothNoise ((float) x / 240.0f + phase, (uint32_t) y);
            const auto base = steelLight.interpolatedWith (steelDark, std::pow (t, 1.15f));
            // Shifts of at most ±5 levels from grain, ±2.5 from the band and up to +7 from the
            // sheen.
            data.setPixelColour (x, y, shifted (base, 10.0f * grain * fade + 5.0f * band + 7.0f * sheen));
        }
    }
    return img;
}

// Concentric grain with the two bright lobes a spun metal cap shows under light from the upper left.
Image spunMetal (float radius, Colour base, uint32_t seed)
{
    // The image is the face diameter in pixels, rounded down, and knob draws it at the face's
    // top-left corner.
    const auto size = (int) (radius * 2.0f * scale);
    const auto rPx = radius * scale, centre = (float) size * 0.5f;
    Image img (Image::ARGB, size, size, true);
    Image::BitmapData data (img, Image::BitmapData::writeOnly);

    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x)
        {
            const auto dx = (float) x + 0.5f - centre, dy = (float) y + 0.5f - centre;
            const auto r = std::hypot (dx, dy);
            // Antialiased coverage: 1 when the pixel centre is half a pixel or more inside the
            // radius, 0 when half a pixel outside, linear between.
            const auto cover = juce::jlimit (0.0f, 1.0f, rPx - r + 0.5f);
            if (cover <= 0.0f)
                continue;

            // Angle with y pointing up; the doubled cosine peaks at 2.3562 radians, the upper-left
            // diagonal, and at the opposite one, and the fourth power narrows both lobes.
            const auto angle = std::atan2 (-dy, dx);
            const auto lobes = std::pow (0.5f + 0.5f * std::cos (2.0f * (angle - 2.3562f)), 4.0f);
            // One hashed value per ring about two-thirds of a pixel wide, which makes the grain
            // concentric.
            const auto ring = hash01 ((uint32_t) (r * 1.5f), seed) - 0.5f;
            const auto edge = r / rPx;
            // Lobes brighten by up to 46 levels, the top half is lifted and the bottom darkened by
            // up to 12, and the last part of the radius darkens cubically by up to 16.
            const auto levels = 46.0f * lobes - 12.0f * dy / rPx - 16.0f * edge * edge * edge + 9.0f * ring;
            data.setPixelColour (x, y, shifted (base, levels).withAlpha (cover));
        }
    return img;
}

//==============================================================================
// Soft shadows and glows, blurred at pixel resolution.

void blurPass (float* line, int count, int stride, int radius, std::vector<float>& scratch)
{
    // One box blur of width 2*radius + 1 over count samples spaced stride apart, done in place.
    // Samples are copied to scratch first so written outputs never feed later sums, and indices
    // past either end clamp to the edge sample. The running sum adds the entering sample and drops
    // the leaving one, so the cost does not grow with the radius.
    scratch.resize ((size_t) count);
    for (int i = 0; i < count; ++i)
        scratch[(size_t) i] = line[i * stride];

    const auto norm = 1.0f / (float) (2 * radius + 1);
    auto at = [&] (int i) { return scratch[(size_t) juce::jlimit (0, count - 1, i)]; };
    float sum = 0.0f;
    for (int i = -radius; i <= radius; ++i)
        sum += at (i);
    for (int i = 0; i < count; ++i)
    {
        line[i * stride] = sum * norm;
        sum += at (i + radius + 1) - at (i - radius);
    }
}

void blurMask (Image& mask, float blurUnits)
{
    // Three box passes approximate a Gaussian; the 1.7 divisor turns blur units into a per-pass
    // radius in pixels, at least 1, so blur 2.5 at scale 2 gives roundToInt (2.94) = 3.
    const auto radius = juce::jmax (1, juce::roundToInt (blurUnits * scale / 1.7f));
    const auto w = mask.getWidth(), h = mask.getHeight();
    // Work in floats so the six passes round only once, when values are written back.
    std::vector<float> values ((size_t) (w * h)), scratch;
    // Reads and writes the first byte of each pixel only, so the mask must be single-channel, as
    // softShadow creates it.
    Image::BitmapData data (mask, Image::BitmapData::readWrite);

    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            values[(size_t) (y * w + x)] = *data.getPixelPointer (x, y);

    for (int pass = 0; pass < 3; ++pass)
    {
        for (int y = 0; y < h; ++y)
            blurPass (values.data() + y * w, w, 1, radius, scratch);
        for (int x = 0; x < w; ++x)
            blurPass (values.data() + x, h, w, radius, scratch);
    }

    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            *data.getPixelPointer (x, y) = (juce::uint8) juce::jlimit (0, 255, juce::roundToInt (values[(size_t) (y * w + x)]));
}

void softShadow (Graphics& g, const Path& shape, Colour colour, float blur, Pt offset = {})
{
    // The margin of twice the blur plus two units keeps the blurred falloff inside the mask, and
    // rounding out to whole units keeps the mask on whole pixels.
    const auto area = shape.getBounds().translated (offset.x, offset.y).expanded (blur * 2.0f + 2.0f).getSmallestIntegerContainer();
    Image mask (Image::SingleChannel, area.getWidth() * scale, area.getHeight() * scale, true);
    {
        Graphics mg (mask);
        mg.setColour (juce::Colours::white);
        // Moves the shape into mask-local units, then scales to mask pixels.
        mg.fillPath (shape, juce::AffineTransform::translation (offset.x - (float) area.getX(), offset.y - (float) area.getY())
                                .scaled ((float) scale));
    }
    blurMask (mask, blur);
    g.setColour (colour);
    // With the caller's scale transform, 1/scale maps each mask pixel onto one device pixel; the
    // mask then serves as alpha for the current colour.
    g.drawImageTransformed (mask, juce::AffineTransform::scale (1.0f / scale).translated ((float) area.getX(), (float) area.getY()), true);
}

void innerShadow (Graphics& g, const Path& shape, Colour colour, float blur, Pt offset)
{
    // Builds a frame, a large rectangle with the shape cut out by even-odd filling, and blurs it
    // as an ordinary shadow; clipping to the shape leaves only the part that falls inward. The
    // rectangle reaches three blurs plus four units past the shape, so the blur of its outer
    // border never reaches inside.
    Path outside;
    outside.addRectangle (shape.getBounds().expanded (blur * 3.0f + 4.0f));
    outside.addPath (shape);
    outside.setUsingNonZeroWinding (false);

    Graphics::ScopedSaveState state (g);
    g.reduceClipRegion (shape);
    softShadow (g, outside, colour, blur, offset);
}

Path roundedRect (Rect r, float radius)
{
    Path p;
    p.addRoundedRectangle (r, radius);
    return p;
}

//==============================================================================
// Capital lettering on the embedded typeface, measured so that captions hit their cap heights.

enum class Align { left, centre, right };

// Text as filled paths sized by cap height: capRatio is the height of an H as a fraction of the
// font height, measured once at size 100.
class Lettering
{
public:
    // capRatio's initializer calls glyphs, which reads typeface, so typeface must stay declared
    // before capRatio.
    explicit Lettering (juce::Typeface::Ptr tf)
        : typeface (tf), capRatio (glyphs ("H", 100.0f, 0.0f).getBounds().getHeight() / 100.0f)
    {
    }

    // Ink starts at x = 0, the cap line is y = 0 and the baseline y = capHeight.
    Path shape (const juce::String& text, float capHeight, float tracking) const
    {
        // Font height is the cap height divided by capRatio: a ratio of 0.7 and a cap height of 14
        // give a font height of 20.
        auto p = glyphs (text, capHeight / capRatio, tracking);
        p.applyTransform (juce::AffineTransform::translation (-p.getBounds().getX(), capHeight));
        return p;
    }

private:
    juce::Typeface::Ptr typeface;
    float capRatio;

    // Baseline at y = 0.
    Path glyphs (const juce::String& text, float fontHeight, float tracking) const
    {
        juce::GlyphArrangement arrangement;
        arrangement.addLineOfText (juce::Font (typeface).withHeight (fontHeight), text, 0.0f, 0.0f);
        // Glyph i moves right by tracking * i, so each gap widens by tracking and the first glyph
        // stays put.
        for (int i = 1; i < arrangement.getNumGlyphs(); ++i)
            arrangement.moveRangeOfGlyphs (i, 1, tracking * (float) i, 0.0f);
        Path p;
        arrangement.createPath (p);
        return p;
    }
};

void paintLetters (Graphics& g, const Path& p, Colour colour, bool engraved)
{
    // A faint white copy 0.7 units lower shows under the ink as a lit lower lip.
    if (engraved)
    {
        g.setColour (juce::Colours::white.withAlpha (0.38f));
        g.fillPath (p, juce::AffineTransform::translation (0.0f, 0.7f));
    }
    g.setColour (colour);
    g.fillPath (p);
}

void drawCaps (Graphics& g, const Lettering& letters, const juce::String& text, float x, Align align, float capTop,
               float capHeight, Colour colour, bool engraved = true)
{
    auto p = letters.shape (text, capHeight, 0.0f);
    const auto width = p.getBounds().getWidth();
    // x is the ink's left edge, its centre or its right edge, depending on align.
    const auto left = align == Align::left ? x : align == Align::centre ? x - width * 0.5f : x - width;
    p.applyTransform (juce::AffineTransform::translation (left, capTop));
    paintLetters (g, p, colour, engraved);
}

// Makes the ink run exactly from x0 to x1: wider words are spaced out, narrower ones condensed.
void drawCapsSpan (Graphics& g, const Lettering& letters, const juce::String& text, float x0, float x1, float capTop,
                   float capHeight, Colour colour, bool engraved = true)
{
    auto p = letters.shape (text, capHeight, 0.0f);
    const auto natural = p.getBounds().getWidth();
    // Wider spans spread the extra space over the gaps between characters, with the divisor kept
    // at least 1 for single letters. Narrower spans squeeze the shape horizontally about x = 0,
    // where the ink starts. Ink 80 wide in a 100-unit span with six characters gives 20 / 5 = 4
    // extra units per gap.
    if (natural < x1 - x0)
        p = letters.shape (text, capHeight, (x1 - x0 - natural) / (float) juce::jmax (1, text.length() - 1));
    else
        p.applyTransform (juce::AffineTransform::scale ((x1 - x0) / natural, 1.0f));
    p.applyTransform (juce::AffineTransform::translation (x0, capTop));
    paintLetters (g, p, colour, engraved);
}

//==============================================================================
// Surface details.

void engravedOutline (Graphics& g, Rect r, float radius, float strength)
{
    // Lit copy offset down and right, dark line on top, so the outline reads as cut into the
    // metal.
    g.setColour (juce::Colours::white.withAlpha (0.42f * strength));
    g.drawRoundedRectangle (r.translated (0.6f, 0.9f), radius, 1.0f);
    g.setColour (juce::Colours::black.withAlpha (0.34f * strength));
    g.drawRoundedRectangle (r, radius, 1.0f);
}

void engravedRule (Graphics& g, float x0, float x1, float y)
{
    // A dark line with a light one directly below it.
    g.setColour (juce::Colours::black.withAlpha (0.3f));
    g.fillRect (Rect (x0, y, x1 - x0, 1.0f));
    g.setColour (juce::Colours::white.withAlpha (0.4f));
    g.fillRect (Rect (x0, y + 1.0f, x1 - x0, 1.0f));
}

// A shallow plate pressed into the face: slightly darker, shadowed along its top edge.
void recess (Graphics& g, Rect r, float radius, float depth)
{
    const auto shape = roundedRect (r, radius);
    // depth scales the darkening and the top shadow together.
    g.setGradientFill (juce::ColourGradient (juce::Colours::black.withAlpha (0.10f * depth), r.getX(), r.getY(),
                                             juce::Colours::black.withAlpha (0.03f * depth), r.getX(), r.getBottom(), false));
    g.fillPath (shape);
    innerShadow (g, shape, juce::Colours::black.withAlpha (0.35f * depth), 2.5f, { 0.0f, 1.5f });
    engravedOutline (g, r, radius, 0.8f);
}

void tray (Graphics& g, Rect r)
{
    const auto shape = roundedRect (r, 7.0f);
    // A darker well than the face, with a strong inner shadow and a lit lower lip just outside it.
    g.setGradientFill (juce::ColourGradient (Colour (0xff464c4f), r.getX(), r.getY(), Colour (0xff5c6265), r.getX(), r.getBottom(), false));
    g.fillPath (shape);
    innerShadow (g, shape, juce::Colours::black.withAlpha (0.7f), 3.0f, { 0.0f, 2.0f });
    g.setColour (juce::Colours::white.withAlpha (0.45f));
    g.drawRoundedRectangle (r.expanded (0.5f).translated (0.0f, 0.6f), 7.5f, 1.0f);
    g.setColour (juce::Colours::black.withAlpha (0.45f));
    g.drawRoundedRectangle (r.expanded (0.5f), 7.5f, 1.0f);
}

// Near-black glass set into the face; the lip around it is lit from above.
void window (Graphics& g, Rect r, float radius = 4.0f)
{
    // The lip is drawn half a unit outside r before the glass fills r itself, so the brightness
    // step between them falls on r's boundary.
    g.setGradientFill (juce::ColourGradient (juce::Colours::black.withAlpha (0.25f), r.getX(), r.getY(),
                                             juce::Colours::white.withAlpha (0.45f), r.getX(), r.getBottom(), false));
    g.drawRoundedRectangle (r.expanded (0.5f), radius + 0.5f, 1.0f);

    const auto shape = roundedRect (r, radius);
    g.setGradientFill (juce::ColourGradient (windowNavy, r.getX(), r.getY(), Colour (0xff060a18), r.getX(), r.getBottom(), false));
    g.fillPath (shape);
    innerShadow (g, shape, juce::Colours::black.withAlpha (0.9f), 2.5f, { 0.0f, 1.5f });
}

//==============================================================================
// Keys. Only what lies inside a key face may change between the four strips, so every
// look-dependent layer is clipped to the face.

enum class KeyLook { idle, active, pressed, latchedOff };

bool isLit (KeyLook look) { return look == KeyLook::active || look == KeyLook::pressed; }

void keyBed (Graphics& g, const KeyFace& key)
{
    // Drawn outside keyFace's clip and identical in every look, so the shadow spilling onto the
    // face matches across all strips.
    softShadow (g, roundedRect (key.face, 4.0f), juce::Colours::black.withAlpha (0.55f), 2.5f, { 0.0f, 1.8f });
}

void indicatorBar (Graphics& g, Rect bar, bool lit)
{
    const auto shape = roundedRect (bar, 1.5f);
    // Called inside keyFace's clip, so the lit bar's glow is cut off at the key face.
    if (lit)
    {
        softShadow (g, shape, Colour (0xffffb36b), 5.0f);
        g.setColour (barLit);
        g.fillPath (shape);
        g.setColour (juce::Colours::white.withAlpha (0.2f));
        g.fillRect (bar.reduced (1.5f, 1.2f));
        return;
    }
    g.setColour (barUnlit);
    g.fillPath (shape);
    g.setColour (juce::Colours::black.withAlpha (0.35f));
    g.fillRect (bar.withHeight (0.7f).reduced (1.0f, 0.0f));
}

void lamp (Graphics& g, KeyLook look)
{
    const auto c = lampCentre;
    // Every look except latched-off gets the dark bezel with its lit lower rim.
    if (look != KeyLook::latchedOff)
    {
        g.setColour (Colour (0xff090b0e));
        g.fillEllipse (Rect (15.0f, 15.0f).withCentre (c));
        g.setGradientFill (juce::ColourGradient (juce::Colours::transparentWhite, c.x, c.y - 7.5f,
                                                 juce::Colours::white.withAlpha (0.22f), c.x, c.y + 7.5f, false));
        g.drawEllipse (Rect (14.2f, 14.2f).withCentre (c), 0.8f);
    }

    if (isLit (look))
    {
        Path disc;
        disc.addEllipse (Rect (11.0f, 11.0f).withCentre (c));
        softShadow (g, disc, Colour (0xffffb36b), 7.0f);
        softShadow (g, disc, Colour (0xffffd7a8).withAlpha (0.8f), 2.5f);
        juce::ColourGradient glass (Colour (0xfffff8f0), c.x - 1.2f, c.y - 1.5f, Colour (0xfff4cfa6), c.x + 6.0f, c.y, true);
        glass.addColour (0.35, lampLit);
        g.setGradientFill (glass);
        g.fillPath (disc);
        return;
    }

    // Unlit looks get a dome, and latched-off uses the smaller radius.
    const auto radius = look == KeyLook::latchedOff ? 4.5f : 5.5f;
    juce::ColourGradient dome (lampUnlit.brighter (0.55f), c.x - radius * 0.35f, c.y - radius * 0.45f,
                               lampUnlit.darker (0.5f), c.x + radius, c.y + radius, true);
    dome.addColour (0.3, lampUnlit);
    g.setGradientFill (dome);
    g.fillEllipse (Rect (radius * 2.0f, radius * 2.0f).withCentre (c));
}

void keyFace (Graphics& g, const KeyFace& key, KeyLook look)
{
    Graphics::ScopedSaveState state (g);
    // The clip rounds the face to whole units, which at scale two are whole pixels, so
    // look-dependent layers cannot spill past it.
    g.reduceClipRegion (key.face.toNearestInt());

    const auto r = key.face;
    const auto shape = roundedRect (r, 4.0f);
    const auto pressed = look == KeyLook::pressed;
    const auto glossy = pressed && key.kind == KeyKind::arrow;

    // Later assignments win, so the glossy colours override the pressed ones.
    Colour top (0xff34414b), bottom (0xff151c22);
    if (look == KeyLook::latchedOff) { top = Colour (0xff2c343b); bottom = Colour (0xff171c21); }
    if (pressed) { top = Colour (0xff0f1418); bottom = Colour (0xff1b242b); }
    if (glossy) { top = Colour (0xff06080a); bottom = Colour (0xff0c0f12); }

    juce::ColourGradient body (top, r.getX(), r.getY(), bottom, r.getX(), r.getBottom(), false);
    body.addColour (0.5, top.interpolatedWith (bottom, 0.35f));
    g.setGradientFill (body);
    g.fillPath (shape);

    if (pressed)
    {
        // A deep inner shadow offset downward makes the pressed face look sunk.
        innerShadow (g, shape, juce::Colours::black.withAlpha (0.9f), 4.0f, { 0.0f, 3.5f });
        if (glossy)
        {
            // The shine ellipse reaches above and beyond the face; the clip keeps only its lower
            // part.
            const auto shine = Rect (r.getX() - r.getWidth() * 0.3f, r.getY() - r.getHeight() * 0.55f, r.getWidth() * 1.6f, r.getHeight());
            g.setGradientFill (juce::ColourGradient (juce::Colours::white.withAlpha (0.22f), r.getX(), r.getY(),
                                                     juce::Colours::white.withAlpha (0.03f), r.getX(), shine.getBottom(), false));
            g.fillEllipse (shine);
            g.setColour (juce::Colours::white.withAlpha (0.1f));
            g.drawRoundedRectangle (r.reduced (0.5f), 3.5f, 1.0f);
        }
    }
    else
    {
        const auto rim = look == KeyLook::latchedOff ? 0.16f : 0.28f;
        g.setColour (juce::Colours::white.withAlpha (0.13f));
        g.drawRoundedRectangle (r.reduced (0.5f), 3.5f, 1.0f);
        g.setGradientFill (juce::ColourGradient (juce::Colours::white.withAlpha (rim), r.getX(), r.getY(),
                                                 juce::Colours::white.withAlpha (0.0f), r.getX(), r.getY() + 5.0f, false));
        g.drawRoundedRectangle (r.reduced (0.5f), 3.5f, 1.0f);
        g.setColour (juce::Colours::black.withAlpha (0.5f));
        // Dark lower lip, inset three units so it clears the rounded corners.
        g.fillRect (r.withTop (r.getBottom() - 1.0f).reduced (3.0f, 0.0f));
    }

    if (key.kind == KeyKind::bar)
        indicatorBar (g, { r.getCentreX() - key.barWidth * 0.5f, 401.5f, key.barWidth, 3.0f }, isLit (look));
    if (key.kind == KeyKind::lamp)
        lamp (g, look);
}

//==============================================================================
// Knobs.

void tickMarks (Graphics& g, Pt c, int count, float rIn, float rOut, float rLong, int longEvery)
{
    // Ticks sweep 270 degrees clockwise from 225 degrees, with y negated for screen coordinates;
    // 31 ticks give steps of 9 degrees, and count must be at least 2.
    const auto step = 270.0f / (float) (count - 1);
    // The first pass draws a light copy 0.7 units lower, the second the ink on top.
    for (int pass = 0; pass < 2; ++pass)
        for (int i = 0; i < count; ++i)
        {
            const auto a = juce::degreesToRadians (225.0f - step * (float) i);
            const Pt dir { std::cos (a), -std::sin (a) };
            // longEvery of 0 disables long ticks and avoids a modulo by zero; with 31 ticks and
            // longEvery 3, ticks 0, 3, ... 30 give eleven long ones.
            const auto major = longEvery > 0 && i % longEvery == 0;
            const auto outer = major ? rLong : rOut;
            const auto shift = pass == 0 ? Pt { 0.0f, 0.7f } : Pt {};
            g.setColour (pass == 0 ? juce::Colours::white.withAlpha (0.35f) : ink);
            g.drawLine ({ c + dir * rIn + shift, c + dir * outer + shift }, major ? 1.7f : 1.3f);
        }
}

void knob (Graphics& g, Pt c, float faceRadius, float rimRadius, const Image& metal)
{
    Path rim;
    rim.addEllipse (Rect (rimRadius * 2.0f, rimRadius * 2.0f).withCentre (c));
    // The shadow's blur and drop both grow with the rim radius.
    softShadow (g, rim, juce::Colours::black.withAlpha (0.6f), rimRadius * 0.06f + 1.5f, { 0.0f, rimRadius * 0.04f + 1.5f });

    g.setGradientFill (juce::ColourGradient (Colour (0xff3a4146), c.x, c.y - rimRadius, Colour (0xff0d1013), c.x, c.y + rimRadius, false));
    g.fillPath (rim);

    // Knurled grip on the skirt.
    const auto grooves = juce::roundToInt (rimRadius * 1.6f);
    // Roughly 1.6 grooves per unit of rim radius, drawn between the face and the rim's outer edge.
    for (int i = 0; i < grooves; ++i)
    {
        const auto a = juce::MathConstants<float>::twoPi * (float) i / (float) grooves;
        const Pt dir { std::cos (a), std::sin (a) };
        g.setColour (juce::Colours::black.withAlpha (0.45f));
        g.drawLine ({ c + dir * (faceRadius + 1.5f), c + dir * (rimRadius - 0.8f) }, 0.7f);
    }

    g.setGradientFill (juce::ColourGradient (juce::Colours::white.withAlpha (0.22f), c.x, c.y - rimRadius,
                                             juce::Colours::white.withAlpha (0.0f), c.x, c.y, false));
    g.drawEllipse (Rect (rimRadius * 2.0f - 1.6f, rimRadius * 2.0f - 1.6f).withCentre (c), 0.8f);

    Path face;
    face.addEllipse (Rect (faceRadius * 2.0f, faceRadius * 2.0f).withCentre (c));
    softShadow (g, face, juce::Colours::black.withAlpha (0.7f), 1.5f, { 0.0f, 1.0f });
    // Scaled by 1/scale, the metal's pixels land one-to-one on device pixels, with its corner at
    // the face's top-left; metal must be the image made for this faceRadius.
    g.drawImageTransformed (metal, juce::AffineTransform::scale (1.0f / scale).translated (c.x - faceRadius, c.y - faceRadius));

    g.setGradientFill (juce::ColourGradient (juce::Colours::white.withAlpha (0.4f), c.x, c.y - faceRadius,
                                             juce::Colours::black.withAlpha (0.35f), c.x, c.y + faceRadius, false));
    g.drawEllipse (Rect (faceRadius * 2.0f - 0.8f, faceRadius * 2.0f - 0.8f).withCentre (c), 0.8f);
}

//==============================================================================
// The perspective room in the display.

Pt floorPoint (float x, float y) { return { (1.0f - 0.77f * y) * 295.0f * x + 414.0f, 310.0f - 113.0f * y }; }

Path floorLine (Pt a, Pt b)
{
    Path p;
    p.startNewSubPath (a);
    p.lineTo (b);
    return p;
}

void roomDrawing (Graphics& g, const Lettering& letters)
{
    Graphics::ScopedSaveState state (g);
    // Clipping keeps the glow and the lines inside the display.
    g.reduceClipRegion (layout::roomDrawingClip);

    Path walls;
    walls.startNewSubPath (346, 180); walls.lineTo (100, 233); walls.lineTo (119, 310);
    walls.startNewSubPath (482, 180); walls.lineTo (728, 233); walls.lineTo (709, 310);
    g.setColour (amberWall.withAlpha (0.42f));
    g.strokePath (walls, juce::PathStrokeType (0.9f));

    g.setColour (amberWall.withAlpha (0.06f));
    g.fillRect (Rect (346, 180, 136, 17));
    g.setColour (amberWall);
    g.drawRect (Rect (346, 180, 136, 17), 1.0f);

    g.setColour (amberDim);
    for (float x : { -0.5f, 0.0f, 0.5f })
        g.strokePath (floorLine (floorPoint (x, 0.0f), floorPoint (x, 1.0f)), juce::PathStrokeType (0.8f));
    for (float y : { 0.2f, 0.4f, 0.6f, 0.8f })
        g.strokePath (floorLine (floorPoint (-1.0f, y), floorPoint (1.0f, y)), juce::PathStrokeType (0.8f));

    Path outline;
    outline.startNewSubPath (floorPoint (-1, 0));
    outline.lineTo (floorPoint (1, 0)); outline.lineTo (floorPoint (1, 1)); outline.lineTo (floorPoint (-1, 1));
    outline.closeSubPath();
    Path stroke;
    // The outline becomes a filled stroke path so the same shape can first be blurred as a glow
    // and then filled sharply.
    juce::PathStrokeType (1.3f, juce::PathStrokeType::mitered).createStrokedPath (stroke, outline);
    softShadow (g, stroke, amberBright.withAlpha (0.45f), 3.0f);
    g.setColour (amberBright);
    g.fillPath (stroke);

    drawCaps (g, letters, "FAR", 746, Align::right, 199.5f, 10.5f, mutedAmber.withAlpha (0.85f), false);
    drawCapsSpan (g, letters, "NEAR", 712, 746, 304.5f, 11, peachLight, false);
}

//==============================================================================
// Sections of the face.

void topBand (Graphics& g, const Lettering& letters)
{
    drawCapsSpan (g, letters, "NIVOLA", 42, 142, 48, 18, ink);

    tray (g, { 300, 26, 368, 62 });
    tray (g, { 940, 26, 226, 62 });
    window (g, layout::presetWindow.toFloat());

    // One small marker per interface size, a dark outline under a lighter fill.
    for (int i = 0; i < (int) layout::interfaceSizes.size(); ++i)
    {
        const Rect dash = layout::sizeMarker (i);
        g.setColour (Colour (0xff2a2219));
        g.fillRoundedRectangle (dash.expanded (0.6f), 1.6f);
        g.setColour (Colour (0xff6a5237));
        g.fillRoundedRectangle (dash, 1.2f);
    }
}

void plate (Graphics& g, Rect r)
{
    g.setGradientFill (juce::ColourGradient (juce::Colours::white.withAlpha (0.06f), r.getX(), r.getY(),
                                             juce::Colours::black.withAlpha (0.05f), r.getX(), r.getBottom(), false));
    g.fillRoundedRectangle (r, 9.0f);
    engravedOutline (g, r, 9.0f, 1.0f);
}

void displayPanel (Graphics& g, const Lettering& letters)
{
    plate (g, { 36, 120, 756, 302 });
    window (g, layout::roomDisplayWindow.toFloat(), 6.0f);
    drawCaps (g, letters, "SPATIAL FIELD", 72, Align::left, 150, 13, peachLight, false);
    roomDrawing (g, letters);

    drawCaps (g, letters, "ROUTING", 52, Align::left, 347, 10, ink);
    drawCaps (g, letters, "LISTEN", 310, Align::left, 347, 10, ink);
}

void depthPanel (Graphics& g, const Lettering& letters, const Image& metal)
{
    plate (g, { 812, 120, 352, 302 });
    drawCaps (g, letters, "DEPTH", depthCentre.x, Align::centre, 137, 14, ink);
    tickMarks (g, depthCentre, 31, 74, 77, 79, 3);
    knob (g, depthCentre, depthFaceRadius, depthRimRadius, metal);
    drawCaps (g, letters, "NEAR", 856, Align::left, 332, 10, ink);
    drawCaps (g, letters, "FAR", 1115, Align::right, 332, 10, ink);
    window (g, layout::depthValueWindow.toFloat());
}

void groupPanels (Graphics& g, const Lettering& letters, const Image& metal)
{
    // Three columns by two rows of group plates, with titles listed row by row.
    const float columns[][2] = { { 36, 392 }, { 408, 792 }, { 808, 1164 } };
    const float rows[][2] = { { 440, 628 }, { 646, 836 } };
    const char* titles[] = { "ROOM", "SPACE", "REVERB TAIL", "CLARITY", "STEREO & LEVEL", "OUTPUT" };

    for (int row = 0; row < 2; ++row)
        for (int col = 0; col < 3; ++col)
        {
            const auto x0 = columns[col][0], x1 = columns[col][1], top = rows[row][0];
            plate (g, { x0, top, x1 - x0, rows[row][1] - top });
            // The title index row * 3 + col walks the titles in reading order.
            drawCaps (g, letters, titles[row * 3 + col], x0 + 16, Align::left, top + 17, 12, ink);
            engravedRule (g, x0 + 16, x1 - 16, top + 38);
        }

    for (auto& k : smallKnobs)
    {
        const Pt c { k.cx, k.cy };
        // The caption's cap top sits 64 units above the knob centre.
        drawCaps (g, letters, k.caption, k.cx, Align::centre, k.cy - 64, 11, ink);
        tickMarks (g, c, 15, 32, 35, 35, 0);
        knob (g, c, smallFaceRadius, smallRimRadius, metal);
        window (g, k.valueWindow);
    }
}

void makerLogo (Graphics& g, Pt c)
{
    g.setColour (ink);
    g.drawEllipse (Rect (24, 24).withCentre (c), 1.6f);
    for (int i = 0; i < 3; ++i)
    {
        Path arc;
        const auto r = 3.0f + 2.6f * (float) i;
        // Three arcs of growing radius open to the right of a point four units left of centre,
        // with a dot at that point.
        arc.addCentredArc (c.x - 4.0f, c.y, r, r, 0.0f, 0.6f, 2.55f, true);
        g.strokePath (arc, juce::PathStrokeType (1.2f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    }
    g.fillEllipse (Rect (3.4f, 3.4f).withCentre (c.translated (-4.0f, 0.0f)));
}

void bottomBand (Graphics& g, const Lettering& letters)
{
    recess (g, { 36, 872, 184, 62 }, 6.0f, 0.8f);
    makerLogo (g, { 62, 903 });
    drawCaps (g, letters, "DROVASK AUDIO", 84, Align::left, 897.5f, 11, ink);

    window (g, layout::statusWindow.toFloat(), 5.0f);
    recess (g, { 980, 872, 184, 62 }, 6.0f, 0.8f);
}

void faceFrame (Graphics& g)
{
    // The border gradient runs diagonally from lit top left to dark bottom right.
    g.setGradientFill (juce::ColourGradient (juce::Colours::white.withAlpha (0.5f), 0, 0,
                                             juce::Colours::black.withAlpha (0.4f), faceWidth, faceHeight, false));
    g.drawRect (Rect (0, 0, faceWidth, faceHeight), 1.5f);
    engravedOutline (g, { 10, 10, 1180, 940 }, 8.0f, 1.0f);
    engravedOutline (g, { 20, 104, 1160, 752 }, 12.0f, 0.8f);
}

// Built once in render and shared by all four faces; each image only fits the face radius it was
// made for.
struct Metals
{
    Image large = spunMetal (depthFaceRadius, Colour (0xff6d7579), 21);
    Image small = spunMetal (smallFaceRadius, Colour (0xff6d7579), 22);
};

Image renderFace (const Image& ground, const Lettering& letters, const Metals& metals, KeyLook look)
{
    // Copies the ground so the four renders can share it.
    auto img = ground.createCopy();
    Graphics g (img);
    // From here on everything is drawn in design units.
    g.addTransform (juce::AffineTransform::scale ((float) scale));
    g.setImageResamplingQuality (Graphics::highResamplingQuality);

    faceFrame (g);
    topBand (g, letters);
    displayPanel (g, letters);
    depthPanel (g, letters, metals.large);
    for (auto& key : keyFaces())
    {
        // Each key's bed goes down before its face so the face covers the bed's centre.
        keyBed (g, key);
        keyFace (g, key, look);
    }
    groupPanels (g, letters, metals.small);
    bottomBand (g, letters);
    return img;
}

Image topRows (const Image& face)
{
    // Copies whole rows byte for byte, which only works because face and strip are both RGB, so
    // the source pixel stride also fits the destination.
    Image strip (Image::RGB, face.getWidth(), stripHeight * scale, false);
    const Image::BitmapData src (face, Image::BitmapData::readOnly);
    Image::BitmapData dst (strip, Image::BitmapData::writeOnly);
    for (int y = 0; y < strip.getHeight(); ++y)
        std::memcpy (dst.getLinePointer (y), src.getLinePointer (y), (size_t) (strip.getWidth() * src.pixelStride));
    return strip;
}

//==============================================================================
// Menu panel and text-button faces (opaque ARGB, drawn as nine-slice frames by the editor).

Image renderMenuPanel()
{
    // ARGB, but the surround fill covers every pixel, so the image is fully opaque as checkArt
    // requires.
    Image img (Image::ARGB, 400 * scale, 320 * scale, true);
    Graphics g (img);
    g.addTransform (juce::AffineTransform::scale ((float) scale));
    const Rect all { 0, 0, 400, 320 };

    g.fillAll (surround);
    g.setGradientFill (juce::ColourGradient (rimGrey.brighter (0.25f), 0, 0, rimGrey.darker (0.25f), 0, 320, false));
    g.fillRoundedRectangle (all, 4.0f);
    g.setColour (juce::Colours::white.withAlpha (0.3f));
    g.drawRoundedRectangle (all.reduced (0.5f), 3.5f, 1.0f);

    // The dark field is inset three units, leaving a grey rim around it.
    const auto field = all.reduced (3.0f);
    g.setColour (Colour (0xff1a1e22));
    g.fillRoundedRectangle (field.expanded (0.5f), 2.5f);
    g.setColour (menuField);
    g.fillRoundedRectangle (field, 2.0f);
    innerShadow (g, roundedRect (field, 2.0f), juce::Colours::black.withAlpha (0.8f), 2.0f, { 0.0f, 1.0f });
    return img;
}

Image renderTextButton (bool down)
{
    Image img (Image::ARGB, 240 * scale, 56 * scale, true);
    Graphics g (img);
    g.addTransform (juce::AffineTransform::scale ((float) scale));
    // Fully opaque, like the menu panel.
    g.fillAll (surround);

    const Rect face { 4, 3, 232, 48 };
    const auto shape = roundedRect (face, 6.0f);
    softShadow (g, shape, juce::Colours::black.withAlpha (0.8f), 2.0f, { 0.0f, 1.5f });
    juce::ColourGradient body (Colour (0xff27323b), 0, face.getY(), Colour (0xff141b21), 0, face.getBottom(), false);
    body.addColour (0.5, slate);
    g.setGradientFill (body);
    g.fillPath (shape);

    // The pressed shading stays inside the outer 16 units, which the editor never stretches.
    if (down)
    {
        // The pressed darkening only spans 12 units at the right and 10 at the bottom, inside the
        // unstretched border.
        g.setGradientFill (juce::ColourGradient (juce::Colours::black.withAlpha (0.0f), face.getRight() - 12.0f, 0,
                                                 juce::Colours::black.withAlpha (0.4f), face.getRight(), 0, false));
        g.fillPath (shape);
        g.setGradientFill (juce::ColourGradient (juce::Colours::black.withAlpha (0.0f), 0, face.getBottom() - 10.0f,
                                                 juce::Colours::black.withAlpha (0.45f), 0, face.getBottom(), false));
        g.fillPath (shape);
    }

    g.setGradientFill (juce::ColourGradient (juce::Colours::white.withAlpha (0.3f), 0, face.getY(),
                                             juce::Colours::white.withAlpha (0.0f), 0, face.getY() + 8.0f, false));
    g.drawRoundedRectangle (face.reduced (0.5f), 5.5f, 1.0f);
    g.setColour (juce::Colours::black.withAlpha (0.75f));
    g.fillRect (face.withTop (face.getBottom() - 1.0f).reduced (5.0f, 0.0f));
    return img;
}

//==============================================================================

bool writePng (const Image& img, const juce::File& file)
{
    // Deleting first matters because FileOutputStream appends to an existing file.
    file.deleteFile();
    juce::FileOutputStream out (file);
    return out.openedOk() && juce::PNGImageFormat().writeImageToStream (img, out);
}

int render (const juce::File& folder)
{
    // The font path is a compile-time definition; without it no lettering can be drawn.
    const juce::File fontFile (NIVOLA_ART_FONT);
    juce::MemoryBlock fontData;
    if (! fontFile.loadFileAsData (fontData))
    {
        std::cerr << "cannot read " << fontFile.getFullPathName() << "\n";
        return 1;
    }
    const Lettering letters (juce::Typeface::createSystemTypefaceFor (fontData.getData(), fontData.getSize()));
    const Metals metals;
    const auto ground = brushedGround();

    folder.createDirectory();
    // The idle strip is cut from this same panel, so it equals the panel's top rows exactly.
    const auto panel = renderFace (ground, letters, metals, KeyLook::idle);
    const std::pair<const char*, Image> outputs[] = {
        { "panel.png", panel },
        { "idle.png", topRows (panel) },
        { "active.png", topRows (renderFace (ground, letters, metals, KeyLook::active)) },
        { "pressed.png", topRows (renderFace (ground, letters, metals, KeyLook::pressed)) },
        { "latched_off.png", topRows (renderFace (ground, letters, metals, KeyLook::latchedOff)) },
        { "context.png", renderMenuPanel() },
        { "context_button_up.png", renderTextButton (false) },
        { "context_button_down.png", renderTextButton (true) } };

    // Writing stops at the first failure, leaving any files already written in place.
    for (auto& [name, img] : outputs)
        if (! writePng (img, folder.getChildFile (name)))
        {
            std::cerr << "cannot write " << name << "\n";
            return 1;
        }
    return 0;
}

} // namespace
} // namespace art

int main (int argc, char* argv[])
{
    // Typefaces and image drawing need the JUCE runtime initialised for the whole run.
    const juce::ScopedJuceInitialiser_GUI juceRuntime;
    juce::StringArray args;
    for (int i = 1; i < argc; ++i)
        args.add (argv[i]);

    const auto cwd = juce::File::getCurrentWorkingDirectory();
    // Folder arguments are resolved against the current working directory.
    if (args.size() == 2 && args[0] == "--check")
        return art::checkArt (cwd.getChildFile (args[1]));
    // A single argument starting with a dash is treated as a misused option, not a folder.
    if (args.size() == 1 && ! args[0].startsWith ("-"))
        return art::render (cwd.getChildFile (args[0]));

    std::cerr << "usage: nivola_art <output-folder> | nivola_art --check <folder>\n";
    // Exit code 2 separates usage errors from failed renders or checks, which return 1.
    return 2;
}
