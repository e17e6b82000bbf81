#include "Assets.h"

#include "FallbackTypeface.h"

#include <BinaryData.h>

#include <algorithm>
#include <cmath>

namespace nivola::ui
{
namespace
{
struct Resource
{
    const char* data;
    int size;
};

// In image-index order.
const std::array<Resource, 8> imageResources {{
    { BinaryData::context_button_up_png, BinaryData::context_button_up_pngSize },
    { BinaryData::context_button_down_png, BinaryData::context_button_down_pngSize },
    { BinaryData::context_png, BinaryData::context_pngSize },
    { BinaryData::panel_png, BinaryData::panel_pngSize },
    { BinaryData::idle_png, BinaryData::idle_pngSize },
    { BinaryData::active_png, BinaryData::active_pngSize },
    { BinaryData::pressed_png, BinaryData::pressed_pngSize },
    { BinaryData::latched_off_png, BinaryData::latched_off_pngSize },
}};

struct AssetsCache
{
    juce::SpinLock lock;
    std::weak_ptr<Assets> cached;
};

std::unique_ptr<Assets> makeAssets()
{
    auto assets = std::make_unique<Assets>();

    // JUCE's image cache is keyed by the data's address, so an editor reopened soon after the
    // last one closed gets the decoded pixels back without decoding the 13 million pixels again.
    for (size_t i = 0; i < imageResources.size(); ++i)
        assets->images[i] = juce::ImageCache::getFromMemory (imageResources[i].data, imageResources[i].size);

    const auto embedded = juce::Typeface::createSystemTypefaceFor (BinaryData::SpaceGroteskMedium_ttf,
                                                                   (size_t) BinaryData::SpaceGroteskMedium_ttfSize);
    assets->typeface = new FallbackTypeface (embedded, FallbackTypeface::installedStandIns());
    return assets;
}
} // namespace

std::shared_ptr<Assets> getAssets()
{
    static AssetsCache cache;

    // Made while the lock is held, so that a second caller waits and receives the same object
    // rather than decoding everything twice.
    const juce::SpinLock::ScopedLockType lock (cache.lock);

    if (auto shared = cache.cached.lock())
        return shared;

    std::shared_ptr<Assets> shared (makeAssets());
    cache.cached = shared;
    return shared;
}

juce::Font makeFont (const Assets& assets, float height)
{
    // The one place that stands in for building a font from font options on a typeface: name and
    // style come from the typeface, only the height is set.
    return juce::Font (assets.typeface).withHeight (height);
}

void drawNineSlice (juce::Graphics& g, const juce::Image& image, juce::Rectangle<int> area, int border)
{
    const juce::Graphics::ScopedSaveState savedState (g);
    g.setOpacity (1.0f);
    g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);

    // Two slices meeting between device pixels each cover the shared pixel only in part, and what
    // lies behind shows through as a seam. Where a frame starts on the device is up to whoever
    // draws it, so each slice instead reaches at least a device pixel on into the slices drawn
    // after it (to its right and below), showing more of the image there: the shared pixel is
    // then covered whole before the next slice's soft edge is drawn over it.
    const float reach = 1.0f / g.getInternalContext().getPhysicalPixelScaleFactor();

    const int sourceBorder = 2 * border;
    const int sourceX[] = { 0, sourceBorder, image.getWidth() - sourceBorder, image.getWidth() };
    const int sourceY[] = { 0, sourceBorder, image.getHeight() - sourceBorder, image.getHeight() };
    const int destX[] = { area.getX(), area.getX() + border, area.getRight() - border, area.getRight() };
    const int destY[] = { area.getY(), area.getY() + border, area.getBottom() - border, area.getBottom() };

    // How many more source pixels a slice drawn at this scale needs to reach on, within the image.
    const auto reachInPixels = [reach] (float scale, int from, int limit)
    {
        return std::min ((int) std::ceil (reach / scale), limit - from);
    };

    for (int r = 0; r < 3; ++r)
    {
        for (int c = 0; c < 3; ++c)
        {
            // An area narrower or lower than two borders has no middle band to draw.
            if (destX[c + 1] <= destX[c] || destY[r + 1] <= destY[r])
                continue;

            const int sourceWidth = sourceX[c + 1] - sourceX[c];
            const int sourceHeight = sourceY[r + 1] - sourceY[r];

            if (sourceWidth <= 0 || sourceHeight <= 0)
                continue;

            const float scaleX = (float) (destX[c + 1] - destX[c]) / (float) sourceWidth;
            const float scaleY = (float) (destY[r + 1] - destY[r]) / (float) sourceHeight;
            const int extraX = c < 2 ? reachInPixels (scaleX, sourceX[c + 1], image.getWidth()) : 0;
            const int extraY = r < 2 ? reachInPixels (scaleY, sourceY[r + 1], image.getHeight()) : 0;

            const juce::Rectangle<int> source (sourceX[c], sourceY[r], sourceWidth + extraX, sourceHeight + extraY);
            g.drawImageTransformed (image.getClippedImage (source),
                                    juce::AffineTransform::scale (scaleX, scaleY).translated ((float) destX[c], (float) destY[r]));
        }
    }
}
} // namespace nivola::ui
