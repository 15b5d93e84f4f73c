// The version badge: its states, drawing and mouse behaviour, fed by the
// shared update check through a kept list or a fetch from a local server.

#include "QuellisTestSupport.h"

#include <quellis/VersionTag.h>

#include <gtest/gtest.h>

#include "common/GlyphWidth.h"

#include <vector>

using quellis::UpdateCheck;
using quellis::VersionTag;
using namespace quellis::testing;

namespace
{
    // The same instant is stored as the last attempt by keepList and handed to the service
    // overrides by the fixture, so the kept attempt and the service's present time are zero
    // milliseconds apart.
    constexpr juce::int64 fakeNow = 1700000000000;
    // An upper bound, not a delay: waiting for the fetch thread returns as soon as the thread
    // ends.
    constexpr int threadLimitMs = 15000;
    // Must stay wider than the longest update text at this font height. Otherwise the reference
    // drawing would shorten the text with dots, and x = 0 would no longer lie outside the
    // clickable area.
    constexpr int badgeWidth = 420;
    constexpr int badgeHeight = 60;
    constexpr float fontHeight = 40.0f;   // large, so that glyph stems cover whole pixels

    // Both colours are opaque. The tests rely on that to tell update text at rest (alpha 204) from
    // hovered update text (alpha 255).
    const juce::Colour idle (0xFFA0959F);
    const juce::Colour highlight (0xFFF3E6E1);

    const juce::String tooltipText = "A newer version is available. Click to open the downloads page.";

    // An empty download leaves the property out of the JSON altogether instead of storing an empty
    // string; this is how the cases without an address are made.
    juce::String listWith (const juce::String& version, const juce::String& download)
    {
        // The object is reference-counted: the juce::var made from it below takes it over and
        // frees it, so there is no delete here.
        auto* object = new juce::DynamicObject();
        object->setProperty ("Osprane Vovu", version);

        if (download.isNotEmpty())
            object->setProperty ("download", download);

        return juce::JSON::toString (juce::var (object), true);
    }

    float textWidth (const juce::String& text) { return glyphStringWidth (juce::Font (fontHeight), text); }

    // Event time and press time are equal and one click is counted, so a drag differs from a click
    // just in its press position and the drag flag.
    juce::MouseEvent mouseEvent (juce::Component& target, juce::Point<float> position, bool dragged)
    {
        // A dragged press started 10 px to the left of where it is released.
        const auto now = juce::Time::getCurrentTime();
        const auto pressedAt = dragged ? position.translated (-10.0f, 0.0f) : position;
        return { juce::Desktop::getInstance().getMainMouseSource(), position, juce::ModifierKeys(),
                 juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                 juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
                 juce::MouseInputSource::defaultTiltY, &target, &target, now, pressedAt, now, 1, dragged };
    }

    /** Everything the badge shows, drawn into an image. */
    struct Rendering
    {
        juce::Image image;

        // The image starts fully transparent, so any pixel with alpha above zero was drawn by
        // paint. Calling paint directly needs no window, but the badge must already have its size.
        explicit Rendering (VersionTag& tag)
            : image (juce::Image::ARGB, tag.getWidth(), tag.getHeight(), true)
        {
            juce::Graphics g (image);
            tag.paint (g);
        }

        /** The most opaque pixel, unpremultiplied. */
        juce::Colour strongestPixel() const
        {
            // Glyph edges are antialiased and only partly opaque, so the pixel with the highest
            // alpha shows the colour the text was drawn in. A blank image gives transparent black.
            juce::Colour best (0x00000000);

            for (int y = 0; y < image.getHeight(); ++y)
                for (int x = 0; x < image.getWidth(); ++x)
                    if (image.getPixelAt (x, y).getAlpha() > best.getAlpha())
                        best = image.getPixelAt (x, y);

            return best;
        }

        // Both ends are included: from 10 to 12 looks at three pixels.
        int inkInRow (int y, int fromX, int toX) const
        {
            int count = 0;

            for (int x = fromX; x <= toX; ++x)
                if (image.getPixelAt (x, y).getAlpha() > 0)
                    ++count;

            return count;
        }
    };

    /** The expected text drawn into the badge's area, right-aligned. */
    juce::Image reference (const juce::String& text, juce::Colour colour)
    {
        // Has the size, font and justification that makeBadge and the badge's drawing use, so a
        // match in sameImage proves position as well as text and colour.
        juce::Image image (juce::Image::ARGB, badgeWidth, badgeHeight, true);
        juce::Graphics g (image);
        g.setFont (juce::Font (fontHeight));
        g.setColour (colour);
        g.drawText (text, juce::Rectangle<float> (0.0f, 0.0f, (float) badgeWidth, (float) badgeHeight),
                    juce::Justification::centredRight, true);
        return image;
    }

    /** True when the images agree in every pixel, to within rounding. */
    bool sameImage (const juce::Image& a, const juce::Image& b)
    {
        // The loop takes its bounds from the first image; callers pass two images of the badge's
        // size. A channel may differ by 2, so 204 matches 206 but not 207.
        for (int y = 0; y < a.getHeight(); ++y)
            for (int x = 0; x < a.getWidth(); ++x)
            {
                const auto pa = a.getPixelAt (x, y), pb = b.getPixelAt (x, y);

                if (std::abs (pa.getAlpha() - pb.getAlpha()) > 2 || std::abs (pa.getRed() - pb.getRed()) > 2
                    || std::abs (pa.getGreen() - pb.getGreen()) > 2 || std::abs (pa.getBlue() - pb.getBlue()) > 2)
                    return false;
            }

        return true;
    }

    void expectColourNear (juce::Colour actual, juce::Colour expected)
    {
        // Alpha is compared exactly because it separates the hovered state from the resting one.
        // The colour channels get some room for rounding in premultiplied storage.
        EXPECT_EQ (actual.getAlpha(), expected.getAlpha());
        EXPECT_NEAR (actual.getRed(),   expected.getRed(),   2);
        EXPECT_NEAR (actual.getGreen(), expected.getGreen(), 2);
        EXPECT_NEAR (actual.getBlue(),  expected.getBlue(),  2);
    }
}

//==============================================================================
class VersionTagTest : public ::testing::Test
{
protected:
    // Skipping here also skips the test body, but TearDown still runs. That works because
    // previousLauncher is filled when the fixture is constructed, not here.
    void SetUp() override
    {
        if (! TemporaryHome::isSupported())
            GTEST_SKIP() << "the settings folder cannot be redirected on this platform";

        // Records the address instead of opening a browser. Passing true keeps the query part, so
        // "?p=vovu" takes part in the comparison.
        VersionTag::urlLauncher = [this] (const juce::URL& url) { opened.push_back (url.toString (true)); };
    }

    void TearDown() override
    {
        // The launcher is static and the lambda holds this fixture's pointer, so it must be put
        // back before the fixture goes away.
        VersionTag::urlLauncher = previousLauncher;
    }

    /** A kept list with a recent attempt: the service replays it and does not fetch. */
    void keepList (const juce::String& list)
    {
        // Call this before makeBadge, since the badge shows the replayed result from its
        // construction on. An empty list leaves the "list" key out and keeps just the attempt
        // time.
        std::map<juce::String, juce::String> settings { { "lastAttempt", juce::String (fakeNow) } };

        if (list.isNotEmpty())
            settings["list"] = list;

        home.writeSettings (settings);
    }

    static std::unique_ptr<VersionTag> makeBadge()
    {
        auto tag = std::make_unique<VersionTag> (idle, highlight, juce::Font (fontHeight));
        // Without a size there would be nothing to render, and neither hitTest nor the comparison
        // with reference would have an area to work on.
        tag->setSize (badgeWidth, badgeHeight);
        return tag;
    }

    static bool intercepts (VersionTag& tag)
    {
        // Both flags start at the opposite of what a plain badge should report or what children
        // must report, so a call that left them untouched would fail the check on children.
        bool self = false, children = true;
        tag.getInterceptsMouseClicks (self, children);
        EXPECT_FALSE (children);
        return self;
    }

    /** Releases the mouse on the text, as the framework would: only a badge
        that takes clicks at that point receives the event. */
    void click (VersionTag& tag, bool dragged)
    {
        // Five pixels from the right edge, at (415, 30), lies on the text because the text is
        // right-aligned. A dragged press starts at x = 405.
        const juce::Point<int> onText (badgeWidth - 5, badgeHeight / 2);

        if (intercepts (tag) && tag.hitTest (onText.x, onText.y))
            tag.mouseUp (mouseEvent (tag, onText.toFloat(), dragged));
    }

    // Order matters in these members. The overrides need the server's address, so the server comes
    // first; destruction runs in reverse, so the overrides end before the server does, and the
    // temporary home outlives both.
    TemporaryHome home;
    ScopedEnvironmentVariable noOverride { "QUELLIS_UPDATE_URL", std::nullopt };
    // Keeps requests to the local server from being sent through a proxy set in the environment.
    // Both spellings are set because HTTP clients differ in which one they read.
    ScopedEnvironmentVariable noProxy { "no_proxy", juce::String ("127.0.0.1") };
    ScopedEnvironmentVariable noProxyUpper { "NO_PROXY", juce::String ("127.0.0.1") };
    // Serves 0.7.0, a version no kept list in these tests uses, so a result that came from this
    // server can be told from a replayed one.
    LocalHttpServer server { LocalHttpServer::versionList (listWith ("0.7.0", "https://corvainaudio.com/get")) };
    ScopedServiceOverrides overrides { fakeNow, server.url() };

    std::vector<juce::String> opened;
    // Copied while the fixture is constructed, which is before SetUp installs the recording
    // launcher.
    VersionTag::UrlLauncher previousLauncher = VersionTag::urlLauncher;
};

TEST_F (VersionTagTest, EachStateShowsItsTextAndTakesTheMouseAccordingly)
{
    // Showing an update and being clickable are separate: a newer version without an address
    // changes the text, yet available stays false.
    struct Case
    {
        const char* name;
        juce::String list;          // kept list; empty for none
        juce::String text;          // what the badge shows
        bool available;
        juce::String opensOnClick;  // empty: a click opens nothing
    };

    // In the last case 1.0 is newer than 0.5.2, but the plain http address rules out the whole
    // list, so not even the version is shown.
    const Case cases[] = {
        { "no list",                   {},                                             "v0.5.2",            false, {} },
        { "list not newer",            listWith ("0.5.2", "https://corvainaudio.com"), "v0.5.2",            false, {} },
        { "newer, no address",         listWith ("0.6.0", {}),                         "v0.6.0 available",  false, {} },
        { "newer, with address",       listWith ("0.6.0", "https://corvainaudio.com/downloads?p=vovu"),
                                       "v0.6.0 available", true, "https://corvainaudio.com/downloads?p=vovu" },
        { "newer, plain http address", listWith ("1.0", "http://corvainaudio.com/dl"), "v0.5.2",            false, {} },   // the list is ignored
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        opened.clear();
        keepList (c.list);

        // The previous round's badge was destroyed at the end of its scope and the shared service
        // with it, so this badge gets a new service that reads the settings just written.
        auto tag = makeBadge();   // shows the replayed result without waiting for the timer
        const auto updateShown = c.text != "v0.5.2";

        if (updateShown)
        {
            EXPECT_EQ (tag->updateText(), c.text);
        }

        EXPECT_EQ (intercepts (*tag), c.available);
        EXPECT_EQ (tag->getTooltip(), c.available ? tooltipText : juce::String());
        EXPECT_TRUE (tag->getMouseCursor() == juce::MouseCursor (c.available ? juce::MouseCursor::PointingHandCursor
                                                                               : juce::MouseCursor::NormalCursor));

        // Drawing: the text, right-aligned, in the state's colour (the update text at alpha 0.8).
        const Rendering plain (*tag);
        // Alpha 204 is 0.8 of 255.
        EXPECT_TRUE (sameImage (plain.image, reference (c.text, updateShown ? highlight.withAlpha ((juce::uint8) 204) : idle)));

        // Hovering brightens and underlines the update text, and leaves the plain text as it is.
        tag->mouseEnter (mouseEvent (*tag, {}, false));
        // The enter event sits at the origin, outside the text, so the hover look has to follow
        // from the event itself and not from its position. It is expected for update text even
        // without an address.
        const Rendering hoveredRendering (*tag);
        tag->mouseExit (mouseEvent (*tag, {}, false));

        // The text box is 40 high and centred in 60, so it spans 10 to 50, and row 50 lies just
        // beneath it. The check on the plain image proves that no glyph reaches that row, so ink
        // found there when hovering is the underline.
        const auto underlineRow = juce::roundToInt ((float) badgeHeight * 0.5f + fontHeight * 0.5f);
        const auto tw = textWidth (c.text);
        const auto textLeft = juce::roundToInt ((float) badgeWidth - tw);

        EXPECT_EQ (plain.inkInRow (underlineRow, 0, badgeWidth - 1), 0);

        if (updateShown)
        {
            expectColourNear (hoveredRendering.strongestPixel(), highlight);
            // With a text 300 wide, textLeft is 120 and the range 121 to 418 holds 298 pixels,
            // which is 420 - 2 - 120. The outermost pixels are left out because a fractional text
            // width may cover them partly.
            EXPECT_EQ (hoveredRendering.inkInRow (underlineRow, textLeft + 1, badgeWidth - 2), badgeWidth - 2 - textLeft);
            EXPECT_EQ (hoveredRendering.inkInRow (underlineRow, 0, textLeft - 2), 0);
        }
        else
        {
            EXPECT_TRUE (sameImage (hoveredRendering.image, plain.image));
        }

        // Leaving must undo the hover look completely.
        EXPECT_TRUE (sameImage (Rendering (*tag).image, plain.image));

        // A press, drag and release never opens anything; a click opens only a web address.
        click (*tag, true);
        EXPECT_TRUE (opened.empty());

        click (*tag, false);

        if (c.opensOnClick.isEmpty())
            EXPECT_TRUE (opened.empty());
        else
            EXPECT_EQ (opened, std::vector<juce::String> { c.opensOnClick });

        // The attempt was just made as far as the service can tell, so a replay must not contact
        // the server.
        EXPECT_EQ (server.requestCount(), 0);
    }
}

TEST_F (VersionTagTest, HitTestCoversOnlyTheTextAndAMargin)
{
    for (const auto& list : { juce::String(), listWith ("0.6.0", {}), listWith ("0.6.0", "https://corvainaudio.com/dl") })
    {
        SCOPED_TRACE (list.isEmpty() ? "plain" : list);
        keepList (list);
        auto tag = makeBadge();

        const auto updateShown = list.isNotEmpty();
        // The area starts 4 px left of the text. With a width of 300.5 the boundary is 115.5, so x
        // = 116 is the first column inside and 115 the last outside. The plain badge is probed at
        // the same columns and must refuse them all.
        const auto boundary = (float) badgeWidth - textWidth ("v0.6.0 available") - 4.0f;
        const auto firstInside = (int) std::ceil (boundary);

        // Runs from 50 above the badge to 50 below it: the answer depends on x alone, as the
        // framework asks about points within the bounds anyway.
        for (int y = -50; y <= badgeHeight + 50; y += 5)
        {
            EXPECT_FALSE (tag->hitTest (0, y));
            EXPECT_FALSE (tag->hitTest (firstInside - 1, y));
            EXPECT_EQ (tag->hitTest (firstInside, y), updateShown);
            EXPECT_EQ (tag->hitTest (badgeWidth - 1, y), updateShown);
        }
    }
}

TEST_F (VersionTagTest, AddressesThatAreNotSecureWebPagesAreNeverOpened)
{
    // Each is paired with version 0.6.0, which would show as an update on its own, so the address
    // must be what makes the list unusable.
    const juce::String addresses[] = {
        "http://corvainaudio.com/downloads",
        "file:///etc/passwd",
        "/home/user/downloads/index.html",
        "C:\\Users\\user\\Downloads\\setup.exe",
        "\\\\server\\share\\setup.exe",
        "ftp://corvainaudio.com/osprane-vovu.zip",
        "javascript:alert(1)",
        "mailto:support@corvainaudio.com",
        "corvainaudio.com/downloads",
        "http:corvainaudio.com",
    };

    for (const auto& address : addresses)
    {
        SCOPED_TRACE (address);
        opened.clear();
        keepList (listWith ("0.6.0", address));

        // The service ignores such a list altogether, so the badge stays plain.
        auto tag = makeBadge();
        EXPECT_TRUE (sameImage (Rendering (*tag).image, reference ("v0.5.2", idle)));
        EXPECT_EQ (tag->getTooltip(), juce::String());
        EXPECT_FALSE (intercepts (*tag));

        click (*tag, false);
        EXPECT_TRUE (opened.empty());
    }
}

TEST_F (VersionTagTest, FollowsTheServiceOnItsTimer)
{
    struct Case
    {
        const char* name;
        juce::String kept, served;
        juce::String textBefore, textAfter;
        juce::String opensAfter;
    };

    const Case cases[] = {
        { "update found by the fetch",  {},   listWith ("0.7.0", "https://corvainaudio.com/get"),
          "v0.5.2",           "v0.7.0 available", "https://corvainaudio.com/get" },
        { "fetch no longer newer",      listWith ("0.6.0", "https://corvainaudio.com/old"), listWith ("0.5.2", "https://corvainaudio.com/get"),
          "v0.6.0 available", "v0.5.2",           "" },
        // The same version with another address: the badge takes the new address over.
        { "only the address changed",   listWith ("0.6.0", "https://corvainaudio.com/old"), listWith ("0.6.0", "https://corvainaudio.com/new"),
          "v0.6.0 available", "v0.6.0 available", "https://corvainaudio.com/new" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        opened.clear();

        // A server for each round starts its request count at zero and serves that round's list.
        // Declared before the overrides, the badge and the service, it is destroyed after them.
        LocalHttpServer fetchServer (LocalHttpServer::versionList (c.served));
        ScopedServiceOverrides fetchOverrides (fakeNow, fetchServer.url());
        // No lastAttempt is written, so a fetch is due even when a list is kept.
        home.writeSettings (c.kept.isEmpty() ? std::map<juce::String, juce::String>()
                                             : std::map<juce::String, juce::String> { { "list", c.kept } });

        auto tag = makeBadge();
        // The badge is alive, so this returns the service it already uses and does not start
        // another.
        auto service = UpdateCheck::getShared();
        ASSERT_TRUE (service->waitForThreadToExit (threadLimitMs));
        ASSERT_EQ (fetchServer.requestCount(), 1);

        const auto colourFor = [] (const juce::String& text) { return text == "v0.5.2" ? idle : highlight.withAlpha ((juce::uint8) 204); };

        // The fetch has finished, yet the badge still shows the old text: it takes results over in
        // timerCallback, which is called by hand because no message loop runs here.
        EXPECT_TRUE (sameImage (Rendering (*tag).image, reference (c.textBefore, colourFor (c.textBefore))));   // not polled yet
        tag->timerCallback();
        EXPECT_TRUE (sameImage (Rendering (*tag).image, reference (c.textAfter, colourFor (c.textAfter))));

        // Where just the address changed, both texts are equal, so this click is what proves that
        // the new address was taken.
        click (*tag, false);

        if (c.opensAfter.isEmpty())
            EXPECT_TRUE (opened.empty());
        else
            EXPECT_EQ (opened, std::vector<juce::String> { c.opensAfter });
    }
}

TEST_F (VersionTagTest, TwoBadgesShareOneServiceAndOneFetch)
{
    // With no settings there is neither a list nor an attempt, so the first badge must cause a
    // fetch.
    ASSERT_FALSE (home.settingsFile().exists());

    auto first = makeBadge();
    auto second = makeBadge();

    auto service = UpdateCheck::getShared();
    EXPECT_EQ (service.use_count(), 3);   // both badges and this test

    ASSERT_TRUE (service->waitForThreadToExit (threadLimitMs));
    EXPECT_EQ (server.requestCount(), 1);

    for (auto* tag : { first.get(), second.get() })
    {
        tag->timerCallback();
        EXPECT_EQ (tag->updateText(), "v0.7.0 available");
        EXPECT_EQ (tag->getTooltip(), tooltipText);
        EXPECT_TRUE (intercepts (*tag));
    }

    EXPECT_TRUE (sameImage (Rendering (*first).image, Rendering (*second).image));

    // Closing one editor keeps the service; closing both ends it.
    std::weak_ptr<UpdateCheck> watched = service;
    // The test's own reference has to go first, or the service would outlive both badges and the
    // last check could not hold.
    service.reset();
    first.reset();
    EXPECT_FALSE (watched.expired());
    second.reset();
    EXPECT_TRUE (watched.expired());
}
