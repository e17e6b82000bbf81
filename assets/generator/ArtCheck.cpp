// Verification of written art: pixel formats, opacity, the strips' identity with the face
// outside the key faces, and that windows, key faces and knob rims have their edges exactly on
// the design rectangles at two pixels per unit.

#include "ArtLayout.h"

#include <iostream>

namespace art
{
namespace
{
using juce::Image;

// Loads the eight written PNGs from a folder and checks them, counting failures instead of
// stopping at the first one. checkArt first checks each file's size and alpha channel, and that
// the ARGB files are fully opaque. If any of those fail it returns 1 before the pixel comparisons,
// which read panel pixels at the strips' coordinates. It then compares each strip with the top
// rows of panel.png and confirms key faces by where the idle and pressed strips differ. Last, it
// looks for brightness edges of windows and knob circles at their design positions times scale.
// Checker holds the shared failure count, every check reports through expect, and the result is 0
// only when that count stays zero.
struct Checker
{
    // Number of failed expectations; any nonzero count makes checkArt return 1.
    int failures = 0;

    // Records a failure and prints its description to stderr without stopping, so one run reports
    // every problem it finds.
    void expect (bool ok, const juce::String& what)
    {
        if (! ok)
        {
            ++failures;
            std::cerr << "FAIL " << what << "\n";
        }
    }

    // Perceived brightness from 0 to 255 as a weighted sum of the channels, ignoring alpha; pure
    // white gives 0.3*255 + 0.59*255 + 0.11*255 = 255.
    static float luma (const Image& img, int x, int y)
    {
        const auto c = img.getPixelAt (x, y);
        return 0.3f * (float) c.getRed() + 0.59f * (float) c.getGreen() + 0.11f * (float) c.getBlue();
    }

    // Brightness change across boundary p, between pixels p - 1 and p, in row fixed when alongX is
    // true, otherwise in column fixed; both pixels must lie inside the image.
    static float step (const Image& img, int fixed, int p, bool alongX)
    {
        return alongX ? std::abs (luma (img, p, fixed) - luma (img, p - 1, fixed))
                      : std::abs (luma (img, fixed, p) - luma (img, fixed, p - 1));
    }

    // An edge sits on pixel boundary p (between pixels p - 1 and p) when the brightness step
    // there is clear and larger than at either neighbouring boundary: one pixel off fails.
    void edgeAt (const Image& img, int fixed, int p, bool alongX, const juce::String& what)
    {
        const auto here = step (img, fixed, p, alongX);
        // The 12-level floor keeps faint texture steps from counting as an edge; the neighbour
        // comparisons are strict, so a tie between two adjacent boundaries also fails.
        const auto ok = here >= 12.0f && here > step (img, fixed, p - 1, alongX) && here > step (img, fixed, p + 1, alongX);
        expect (ok, what + ": no edge at pixel boundary " + juce::String (p) + (alongX ? " in row " : " in column ")
                        + juce::String (fixed));
    }

    void rectangleEdges (const Image& img, Rect r, const juce::String& what)
    {
        // Design units become pixel boundaries, so x1 and y1 are the first pixels past the
        // rectangle: x 10, width 20 at scale 2 gives boundaries 20 and 60.
        const auto x0 = juce::roundToInt (r.getX() * scale), x1 = juce::roundToInt (r.getRight() * scale);
        const auto y0 = juce::roundToInt (r.getY() * scale), y1 = juce::roundToInt (r.getBottom() * scale);
        // Each side is probed once, halfway along it, in the row or column through the rectangle's
        // middle.
        const auto mx = (x0 + x1) / 2, my = (y0 + y1) / 2;
        const auto name = what + " " + r.toString();
        edgeAt (img, my, x0, true, name);
        edgeAt (img, my, x1, true, name);
        edgeAt (img, mx, y0, false, name);
        edgeAt (img, mx, y1, false, name);
    }

    // A key face is exactly the area in which the pressed strip differs from the idle one.
    void faceByDifference (const Image& idle, const Image& pressed, Rect r)
    {
        const auto x0 = juce::roundToInt (r.getX() * scale), x1 = juce::roundToInt (r.getRight() * scale);
        const auto y0 = juce::roundToInt (r.getY() * scale), y1 = juce::roundToInt (r.getBottom() * scale);
        const auto mx = (x0 + x1) / 2, my = (y0 + y1) / 2;
        // Samples the innermost pixel on each side, x1 - 1 and y1 - 1 being the last pixels
        // inside; that nothing outside differs is covered by the strip-versus-panel comparison in
        // checkArt.
        const juce::Point<int> inside[] = { { x0, my }, { x1 - 1, my }, { mx, y0 }, { mx, y1 - 1 } };
        for (auto p : inside)
            expect (idle.getPixelAt (p.x, p.y) != pressed.getPixelAt (p.x, p.y),
                    "key face " + r.toString() + " not pressed at pixel " + p.toString());
    }

    void circleEdges (const Image& img, Pt c, float radius, const juce::String& what)
    {
        // Centre and radius round to pixels separately: centre x 100 with radius 30.3 at scale 2
        // gives cx 200 and rp 61, so edges are sought at boundaries 139 and 261.
        const auto cx = juce::roundToInt (c.x * scale), cy = juce::roundToInt (c.y * scale);
        const auto rp = juce::roundToInt (radius * scale);
        const auto name = what + " radius " + juce::String (radius);
        // The leftmost, rightmost, top and bottom points are where the circle crosses the pixel
        // grid squarely, so the edge there is a single clear step.
        edgeAt (img, cy, cx - rp, true, name);
        edgeAt (img, cy, cx + rp, true, name);
        edgeAt (img, cx, cy - rp, false, name);
        edgeAt (img, cx, cy + rp, false, name);
    }

    void opaque (const Image& img, const juce::String& what)
    {
        // Reports at most one failure per image, returning at the first pixel whose alpha is below
        // 255.
        for (int y = 0; y < img.getHeight(); ++y)
            for (int x = 0; x < img.getWidth(); ++x)
                if (img.getPixelAt (x, y).getAlpha() != 255)
                {
                    expect (false, what + " has a transparent pixel");
                    return;
                }
    }
};

} // namespace

int checkArt (const juce::File& folder)
{
    Checker c;
    // A missing or unreadable file gives an invalid image, which fails the size check and skips
    // the opacity scan.
    auto load = [&] (const char* name, int w, int h, bool alpha)
    {
        auto img = juce::ImageFileFormat::loadFrom (folder.getChildFile (name));
        c.expect (img.isValid() && img.getWidth() == w && img.getHeight() == h && img.hasAlphaChannel() == alpha,
                  juce::String (name) + " size or pixel format");
        if (alpha && img.isValid())
            c.opaque (img, name);
        return img;
    };

    // panel.png is 1200 x 960 design units at two pixels per unit; each strip keeps the full width
    // and must match the panel's first 848 rows.
    const auto panel = load ("panel.png", 2400, 1920, false);
    const Image strips[] = { load ("idle.png", 2400, 848, false), load ("active.png", 2400, 848, false),
                             load ("pressed.png", 2400, 848, false), load ("latched_off.png", 2400, 848, false) };
    // The menu and button images are loaded only for the format and opacity checks.
    load ("context.png", 800, 640, true);
    load ("context_button_up.png", 480, 112, true);
    load ("context_button_down.png", 480, 112, true);
    // Pixel loops below assume every strip and the panel have the expected sizes, so they run only
    // when loading passed.
    if (c.failures > 0)
        return 1;

    const auto keys = keyFaces();
    // A pixel counts as inside a key when its centre lies within some key face scaled to pixels.
    auto insideKey = [&] (int x, int y)
    {
        for (auto& k : keys)
            if ((k.face * (float) scale).contains ((float) x + 0.5f, (float) y + 0.5f))
                return true;
        return false;
    };

    // Returns the first differing pixel as "x,y" in row-major order, or an empty string when none
    // differs; allowInsideKeys exempts pixels inside key faces.
    auto firstMismatch = [&] (const Image& strip, bool allowInsideKeys) -> juce::String
    {
        for (int y = 0; y < strip.getHeight(); ++y)
            for (int x = 0; x < strip.getWidth(); ++x)
                if (strip.getPixelAt (x, y) != panel.getPixelAt (x, y) && ! (allowInsideKeys && insideKey (x, y)))
                    return juce::String (x) + "," + juce::String (y);
        return {};
    };
    const char* stripNames[] = { "idle.png", "active.png", "pressed.png", "latched_off.png" };
    for (int s = 0; s < 4; ++s)
    {
        // The idle strip must equal the panel everywhere, key faces included; the other three
        // looks may differ only inside key faces.
        const auto at = firstMismatch (strips[s], s > 0);
        c.expect (at.isEmpty(), juce::String (stripNames[s]) + " differs from panel.png outside the key faces at " + at);
    }

    for (auto& r : windows())
        c.rectangleEdges (panel, r, "window");
    // Together with the strip comparison above, this ties every key face to the region that
    // changes between the idle and pressed looks.
    for (auto& k : keys)
        c.faceByDifference (strips[0], strips[2], k.face);

    // Both the outer rim and the inner face circle of each knob are checked on the panel image.
    c.circleEdges (panel, depthCentre, depthRimRadius, "depth knob rim");
    c.circleEdges (panel, depthCentre, depthFaceRadius, "depth knob face");
    for (auto& k : smallKnobs)
    {
        c.circleEdges (panel, { k.cx, k.cy }, smallRimRadius, juce::String (k.caption) + " knob rim");
        c.circleEdges (panel, { k.cx, k.cy }, smallFaceRadius, juce::String (k.caption) + " knob face");
    }

    std::cout << (c.failures == 0 ? "all checks passed\n" : "checks failed\n");
    return c.failures == 0 ? 0 : 1;
}
} // namespace art
