// The window draws a name whose characters its typefaces lack (Hebrew, say) in DejaVu Sans, not as
// the missing-glyph boxes JUCE draws on its own; a name its typefaces have keeps them. Drawn into
// images, without a display.

#include "UiTestSupport.h"

#include "ControlledWindow.h"

#include "ui/EmbeddedTypefaces.h"
#include "ui/TextFieldScreens.h"
#include "ui/TypefaceChoice.h"
#include "ui/WindowLookAndFeel.h"

#include <gtest/gtest.h>

namespace
{
    // "במה שמאל" (stage left), and as many missing characters with the same space: the boxes.
    const juce::String hebrew = juce::String::fromUTF8("\xd7\x91\xd7\x9e\xd7\x94 \xd7\xa9\xd7\x9e\xd7\x90\xd7\x9c");
    const juce::String missing = juce::String::fromUTF8("\xef\xbf\xbf\xef\xbf\xbf\xef\xbf\xbf \xef\xbf\xbf\xef\xbf\xbf\xef\xbf\xbf\xef\xbf\xbf");

    juce::Font roboto() { return juce::Font(EmbeddedTypefaces::robotoRegular()).withHeight(17.0f); }
    juce::Font dejaVu() { return juce::Font(EmbeddedTypefaces::dejaVuSans()).withHeight(17.0f); }

    bool samePixels(const juce::Image& a, const juce::Image& b)
    {
        if (a.getBounds() != b.getBounds())
            return false;
        for (int y = 0; y < a.getHeight(); ++y)
            for (int x = 0; x < a.getWidth(); ++x)
                if (a.getPixelAt(x, y) != b.getPixelAt(x, y))
                    return false;
        return true;
    }

    bool blank(const juce::Image& image)
    {
        return samePixels(image, juce::Image(juce::Image::ARGB, image.getWidth(), image.getHeight(), true));
    }

    template <typename Draw>
    juce::Image drawn(int width, int height, Draw draw)
    {
        juce::Image image(juce::Image::ARGB, width, height, true);
        juce::Graphics g(image);
        draw(g);
        return image;
    }

    // A label as the status line is one, drawn by `look`.
    juce::Image label(juce::LookAndFeel& look, const juce::Font& font, const juce::String& text)
    {
        juce::Label shown;
        shown.setLookAndFeel(&look);
        shown.setFont(font);
        shown.setText(text, juce::dontSendNotification);
        shown.setColour(juce::Label::textColourId, juce::Colours::white);
        shown.setBounds(0, 0, 300, 30);
        auto image = drawn(300, 30, [&](juce::Graphics& g) { look.drawLabel(g, shown); });
        shown.setLookAndFeel(nullptr);
        return image;
    }

    juce::Image menuEntry(juce::LookAndFeel& look, const juce::String& text)
    {
        return drawn(400, 29, [&](juce::Graphics& g) {
            look.drawPopupMenuItem(g, { 0, 0, 400, 29 }, false, true, false, false, false, text, {}, nullptr, nullptr);
        });
    }

    juce::Image tooltip(juce::LookAndFeel& look, const juce::String& text)
    {
        return drawn(300, 60, [&](juce::Graphics& g) { look.drawTooltip(g, text, 300, 60); });
    }
}

TEST(WindowTypefaceTest, TellsWhichTypefacesHaveEveryCharacterOfAText)
{
    const juce::String arabic = juce::String::fromUTF8("\xd9\x85\xd8\xb3\xd8\xb1\xd8\xad");  // مسرح
    const juce::String greek = juce::String::fromUTF8("\xce\xa3\xce\xba\xce\xb7\xce\xbd\xce\xae"); // Σκηνή
    const struct
    {
        juce::Typeface::Ptr typeface;
        const char* face;
        juce::String text;
        bool has;
    } cases[] = {
        { EmbeddedTypefaces::robotoRegular(), "Roboto", "Stage-Left 2.0_x", true },
        { EmbeddedTypefaces::robotoRegular(), "Roboto", juce::String::fromUTF8("B\xc3\xbchne, Links!"), true },
        { EmbeddedTypefaces::robotoRegular(), "Roboto", hebrew, false },
        { EmbeddedTypefaces::robotoRegular(), "Roboto", "FOH " + arabic, false },
        { EmbeddedTypefaces::robotoRegular(), "Roboto", missing, false },
        { EmbeddedTypefaces::heading(), "heading", "Vantrel RVX Remote", true },
        { EmbeddedTypefaces::heading(), "heading", hebrew, false },
        { EmbeddedTypefaces::dejaVuSans(), "DejaVu", hebrew, true },
        { EmbeddedTypefaces::dejaVuSans(), "DejaVu", arabic, true },
        { EmbeddedTypefaces::dejaVuSans(), "DejaVu", greek, true },
        { EmbeddedTypefaces::dejaVuSans(), "DejaVu", missing, false },
    };
    for (const auto& row : cases)
    {
        ASSERT_NE(row.typeface, nullptr) << row.face;
        EXPECT_EQ(TypefaceChoice::hasGlyphsFor(*row.typeface, row.text), row.has) << row.face << ": " << row.text;
    }
    EXPECT_EQ(TypefaceChoice::fontFor(roboto(), hebrew).getTypefacePtr(), EmbeddedTypefaces::dejaVuSans());
    EXPECT_EQ(TypefaceChoice::fontFor(roboto(), hebrew).getHeight(), 17.0f);
    EXPECT_EQ(TypefaceChoice::fontFor(roboto(), "Stage-Left").getTypefacePtr(), EmbeddedTypefaces::robotoRegular());
}

TEST(WindowTypefaceTest, AHebrewNameIsDrawnInDejaVuSansWhereJuceAloneDrawsBoxes)
{
    EmbeddedTypefaces::makeRobotoTheDefault(); // as the main window does: the tooltip's face
    WindowLookAndFeel window;
    juce::LookAndFeel_V4 plain; // JUCE's own, with no choice of typeface
    plain.setDefaultSansSerifTypeface(EmbeddedTypefaces::robotoRegular());

    // The status line: JUCE alone draws the missing glyph for each letter (a box; on Windows,
    // nothing at all).
    const auto boxes = label(plain, roboto(), hebrew);
#ifndef _WIN32
    ASSERT_FALSE(blank(boxes));
#endif
    EXPECT_TRUE(samePixels(boxes, label(plain, roboto(), missing)));
    const auto shown = label(window, roboto(), hebrew);
    ASSERT_FALSE(blank(shown));
    EXPECT_FALSE(samePixels(shown, boxes));
    EXPECT_TRUE(samePixels(shown, label(plain, dejaVu(), hebrew)));
    // A name Roboto has is drawn as before.
    EXPECT_TRUE(samePixels(label(window, roboto(), "Stage-Left"), label(plain, roboto(), "Stage-Left")));

    // A unit list entry and the tooltip: not as boxes, and the same as before for a name Roboto has.
    const auto entry = hebrew + "   |   IP: 10.77.0.9";
    EXPECT_FALSE(samePixels(menuEntry(window, entry), menuEntry(plain, entry)));
    EXPECT_FALSE(samePixels(menuEntry(window, entry), menuEntry(window, missing + "   |   IP: 10.77.0.9")));
    EXPECT_TRUE(samePixels(menuEntry(window, "Stage-Left   |   IP: 10.77.0.9"), menuEntry(plain, "Stage-Left   |   IP: 10.77.0.9")));
    int width = 0, height = 0, dejaVuWidth = 0;
    window.getIdealPopupMenuItemSize(entry, false, 29, width, height);
    dejaVuWidth = juce::Font(EmbeddedTypefaces::dejaVuSans()).withHeight(window.getPopupMenuFont().getHeight()).getStringWidth(entry);
    EXPECT_EQ(width, dejaVuWidth + 2 * height); // measured in the face it is drawn in

    const auto tip = "Type: Vantrel RVX16\nName: " + hebrew;
    EXPECT_FALSE(samePixels(tooltip(window, tip), tooltip(plain, tip)));
    EXPECT_TRUE(samePixels(tooltip(window, "Type: Vantrel RVX16\nName: Stage-Left"), tooltip(plain, "Type: Vantrel RVX16\nName: Stage-Left")));
}

TEST(WindowTypefaceTest, TheMainWindowMakesItJucesDefaultForAsLongAsItExists)
{
    {
        ControlledWindow window;
        ASSERT_NE(dynamic_cast<WindowLookAndFeel*>(&juce::LookAndFeel::getDefaultLookAndFeel()), nullptr);
        // The status line naming a unit in Hebrew, as the window draws it and as JUCE alone would.
        auto& status = control<juce::Label>(window.main, "statusLabel");
        status.setText("Renamed to " + hebrew, juce::dontSendNotification);
        const auto shown = status.createComponentSnapshot(status.getLocalBounds());
        juce::LookAndFeel_V4 plain;
        status.setLookAndFeel(&plain);
        const auto boxes = status.createComponentSnapshot(status.getLocalBounds());
        status.setLookAndFeel(nullptr);
        EXPECT_FALSE(samePixels(shown, boxes));
    }
    EXPECT_EQ(dynamic_cast<WindowLookAndFeel*>(&juce::LookAndFeel::getDefaultLookAndFeel()), nullptr);
}

TEST(WindowTypefaceTest, TheRenameDialogShowsACurrentNameInHebrewInAFaceThatHasIt)
{
    TextFieldScreen hebrewName(TextFieldScreens::unitName(hebrew));
    EXPECT_EQ(hebrewName.field.getFont().getTypefacePtr(), EmbeddedTypefaces::dejaVuSans());
    EXPECT_EQ(hebrewName.field.getText(), hebrew); // as it is stored
    TextFieldScreen plainName(TextFieldScreens::unitName("Stage-Left"));
    EXPECT_EQ(plainName.field.getFont().getTypefacePtr(), EmbeddedTypefaces::robotoRegular());
}
