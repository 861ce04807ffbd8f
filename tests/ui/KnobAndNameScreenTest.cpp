// The attenuation knob's look and feel and the rename dialog's content.

#include "UiTestSupport.h"

#include "ui/AttenuationKnobLookAndFeel.h"
#include "ui/TextFieldScreens.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace
{
    // A knob set up as the main window's: 65 x 82, text box 65 x 27, white-smoke ring.
    struct Knob
    {
        // Declared before the slider so that it is destroyed after it: members go in reverse
        // order, and the slider refers to this object without owning it.
        AttenuationKnobLookAndFeel lookAndFeel;
        juce::Slider slider { juce::Slider::Rotary, juce::Slider::TextBoxBelow };

        Knob()
        {
            slider.setLookAndFeel(&lookAndFeel);
            // The default value 0.0 is the top of this range, so a fresh knob stands at its
            // maximum until a test sets another value.
            slider.setRange(-127.5, 0.0, 0.5);
            slider.setColour(juce::Slider::rotarySliderFillColourId, juce::Colour(0xfff5f5f5));
            slider.setColour(juce::Slider::rotarySliderOutlineColourId, juce::Colour(0xfff5f5f5));
            slider.setColour(juce::Slider::textBoxHighlightColourId, juce::Colour(0xff1c4d7f));
            slider.setTextBoxStyle(juce::Slider::TextBoxBelow, false, 65, 27);
            slider.setSize(65, 82);
        }
        // Lets go of the look and feel while both members still exist, as JUCE expects no
        // component to be using one when it is destroyed.
        ~Knob() { slider.setLookAndFeel(nullptr); }

        // Counts the pixels of the knob area drawn in (nearly) `colour`.
        int pixelsOf(juce::Colour colour)
        {
            // The height is the slider's 82 less the 27 of the text box. The image starts fully
            // transparent, so pixels the drawing never touches fail the alpha check below.
            juce::Image image(juce::Image::ARGB, 65, 55, true);
            juce::Graphics g(image);
            const auto& rotary = slider.getRotaryParameters();
            // The knob's place in its range from 0 to 1: at -60 dB it is (127.5 - 60) / 127.5,
            // about 0.53.
            const auto position = static_cast<float>(slider.valueToProportionOfLength(slider.getValue()));
            // Calls the drawing method directly instead of painting the component, so the text box
            // adds no pixels to the count. The slider is still passed in, as the source of the
            // colours and the enabled state.
            lookAndFeel.drawRotarySlider(g, 0, 0, 65, 55, position, rotary.startAngleRadians, rotary.endAngleRadians, slider);
            int count = 0;
            for (int y = 0; y < image.getHeight(); ++y)
                for (int x = 0; x < image.getWidth(); ++x)
                {
                    const auto pixel = image.getPixelAt(x, y);
                    // Requiring near-full alpha leaves out the soft edges of the anti-aliased
                    // shapes. Each colour channel may be off by at most 2, which absorbs rounding
                    // in the blending.
                    count += pixel.getAlpha() > 250 && std::abs(pixel.getRed() - colour.getRed()) < 3
                                     && std::abs(pixel.getGreen() - colour.getGreen()) < 3
                                     && std::abs(pixel.getBlue() - colour.getBlue()) < 3
                                 ? 1
                                 : 0;
                }
            return count;
        }
    };

    // Hosts the rename screen the way a dialog window does: as the content of a modal top-level parent.
    struct ModalHost
    {
        juce::Component window;
        TextFieldScreen screen;
        // Stands for "not ended yet"; the dialog itself ends with 0 or 1, so -1 can't be mistaken
        // for a result.
        int result = -1;

        explicit ModalHost(const juce::String& presetName) : screen(TextFieldScreens::unitName(presetName))
        {
            window.setSize(442, 181);
            window.addAndMakeVisible(screen);
            // The callback writes into this object, and it runs from the message loop, not inside
            // the call that ends the modal state. Tests must therefore pump messages before
            // reading the result, and the host must outlive the callback.
            window.enterModalState(false, juce::ModalCallbackFunction::create([this](int r) { result = r; }));
        }
        // Runs the message loop until the modal state has ended with a result.
        bool waitForResult()
        {
            return pumpMessagesUntil([this] { return result != -1; }, std::chrono::seconds(5));
        }

        ~ModalHost()
        {
            // A test may finish, or fail, with the window still modal. Ending that state and
            // pumping here lets the pending callback run while the result member still exists.
            if (window.isCurrentlyModal())
                window.exitModalState(0);
            pumpMessages(20ms);
        }
    };
}

TEST(AttenuationKnobTest, TextBoxSitsCentredBelowTheKnobWhateverThePositionAsked)
{
    Knob knob;
    for (const auto position : { juce::Slider::TextBoxBelow, juce::Slider::TextBoxAbove, juce::Slider::TextBoxLeft })
    {
        knob.slider.setTextBoxStyle(position, false, 65, 27);
        const auto layout = knob.lookAndFeel.getSliderLayout(knob.slider);
        EXPECT_EQ(layout.sliderBounds, juce::Rectangle<int>(0, 0, 65, 55));
        EXPECT_EQ(layout.textBoxBounds, juce::Rectangle<int>(0, 55, 65, 27));
    }
    // A box narrower than the knob is centred by whole pixels: (65 - 40) / 2 is 12.5, which
    // becomes 12.
    knob.slider.setTextBoxStyle(juce::Slider::TextBoxBelow, false, 40, 27);
    EXPECT_EQ(knob.lookAndFeel.getSliderLayout(knob.slider).textBoxBounds, juce::Rectangle<int>(12, 55, 40, 27));
}

TEST(AttenuationKnobTest, TextBoxTakesTheSlidersColoursAndABrightenedFocusOutline)
{
    Knob knob;
    knob.slider.setColour(juce::Slider::textBoxTextColourId, juce::Colours::white);
    knob.slider.setColour(juce::Slider::textBoxBackgroundColourId, juce::Colour(0xff232326));
    // The look and feel hands over a newly created label, and no slider adopts it here, so the
    // test has to own it.
    std::unique_ptr<juce::Label> box(knob.lookAndFeel.createSliderTextBox(knob.slider));
    EXPECT_EQ(box->getJustificationType(), juce::Justification::centred);
    // Each channel lies a sixth of the way from the highlight colour to white, rounded down: red
    // goes from 28 to 28 + 227 / 6 = 65, which is 0x41.
    EXPECT_EQ(box->findColour(juce::TextEditor::focusedOutlineColourId), juce::Colour(0xff416a94));
    EXPECT_EQ(box->findColour(juce::TextEditor::highlightColourId), juce::Colour(0xff1c4d7f));
    EXPECT_EQ(box->findColour(juce::Label::backgroundColourId), juce::Colour(0xff232326));
    EXPECT_EQ(box->findColour(juce::TextEditor::textColourId), juce::Colours::white);
}

TEST(AttenuationKnobTest, DrawsInTheSlidersColoursAndAllGreyWhenDisabled)
{
    const juce::Colour smoke(0xfff5f5f5), grey(0xff808080);
    Knob knob;
    knob.slider.setValue(-60.0);
    // The lower bound is loose because the exact count depends on how the shapes are rasterised.
    // The zero for the other colour is strict: the two states must not share a colour.
    EXPECT_GT(knob.pixelsOf(smoke), 50);
    EXPECT_EQ(knob.pixelsOf(grey), 0);

    juce::Component group; // disabling a parent disables the knob too
    group.addAndMakeVisible(knob.slider);
    group.setEnabled(false);
    EXPECT_GT(knob.pixelsOf(grey), 50);
    EXPECT_EQ(knob.pixelsOf(smoke), 0);
    // The group never owned the knob; it is only taken out of the group again before both go out
    // of scope.
    group.removeChildComponent(&knob.slider);
}

TEST(NameScreenTest, TypingAndPastingKeepOnlyAllowedCharactersUpToTwentyNine)
{
    // An empty preset leaves the field empty, so the texts expected below come from the insertions
    // alone.
    TextFieldScreen screen(TextFieldScreens::unitName({}));
    auto& field = screen.field;
    EXPECT_EQ(screen.getWidth(), 442);
    EXPECT_EQ(screen.getHeight(), 181); // with its problem line
    EXPECT_EQ(field.getBounds(), juce::Rectangle<int>(43, 50, 357, 29));
    EXPECT_EQ(field.getTooltip(),
              "Rename RVX Unit (max 29 alpha-numeric, underscore, hyphen, period, and space characters only)");

    // Refused characters are dropped one by one and the rest of the paste is kept, including the
    // spaces around them.
    field.insertTextAtCaret("Stage/Left: #1 (main)");
    EXPECT_EQ(field.getText(), "StageLeft 1 main");
    field.clear();
    // The u-umlaut is a letter but not one of A-Z or a-z, so it goes; the space before the euro
    // sign stays as a trailing space.
    field.insertTextAtCaret(juce::String::fromUTF8("Bühne_links-2.0 \xe2\x82\xac"));
    EXPECT_EQ(field.getText(), "Bhne_links-2.0 ");
    field.clear();
    field.insertTextAtCaret(juce::String::repeatedString("abc", 12)); // 36 characters offered
    EXPECT_EQ(field.getText().length(), 29);
}

TEST(NameScreenTest, SaysWhichCharactersItTakesWhenOneIsRefusedAndWhenTheTwentyNinthIsReached)
{
    TextFieldScreen screen(TextFieldScreens::unitName({}));
    auto& field = screen.field;
    // JUCE's own filter still keeps what the field takes.
    EXPECT_NE(dynamic_cast<juce::TextEditor::LengthAndCharacterRestriction*>(field.getInputFilter()), nullptr);
    auto& line = control<juce::Label>(screen, "problem");
    EXPECT_TRUE(line.isVisible());
    EXPECT_TRUE(screen.getLocalBounds().contains(line.getBounds()));

    const juce::String takes = "A unit name takes only A-Z, a-z, 0-9, space, _ - and .";
    const juce::String full = "29 characters: a unit name holds no more.";
    // Builds an edit to run later. It keeps only the pointer to the text, which is fine for string
    // literals, as they last for the whole program.
    const auto type = [&](const char* utf8) { return [&field, utf8] { field.insertTextAtCaret(juce::String::fromUTF8(utf8)); }; };
    const struct
    {
        const char* what;
        // Edits run in table order on the same field, so each starts from the text the previous
        // row left. In the third row 10 characters are already there, so 19 of the 27 pasted fit
        // and the text ends at "h".
        std::function<void()> edit;
        juce::String text;
        juce::String problem; // each row's differs from the one before: the line is seen to change
    } rows[] = {
        { "a paste with characters a name does not hold", type("B\xc3\xbchne, Links!"), "Bhne Links", takes },
        { "a name the field takes whole", [&] { field.selectAll(); field.insertTextAtCaret("Stage Left"); }, "Stage Left", "" },
        { "a paste cut at the 29th character", type("_0123456789abcdefghijklmnop"), "Stage Left_0123456789abcdefgh", full },
        { "a refused character in a full field", type("\xc3\xbc"), "Stage Left_0123456789abcdefgh", takes + "\n" + full },
        { "a character deleted", [&] { field.deleteBackwards(false); }, "Stage Left_0123456789abcdefg", "" },
        { "a refused character typed", type("!"), "Stage Left_0123456789abcdefg", takes },
        { "the 29th character typed", type("h"), "Stage Left_0123456789abcdefgh", full },
        { "two edits JUCE tells of at once", [&] { field.deleteBackwards(false); type("\xc3\xbc")(); }, "Stage Left_0123456789abcdefg", takes },
    };
    for (const auto& row : rows)
    {
        row.edit();
        EXPECT_EQ(field.getText(), row.text) << row.what;
        // The text is checked straight after the edit, but the problem line may follow only once
        // the message loop has turned, so it is waited for.
        EXPECT_TRUE(pumpMessagesUntil([&] { return screen.getProblem() == row.problem; }, std::chrono::seconds(5)))
            << row.what << ": the problem line says \"" << screen.getProblem() << "\"";
    }
}

TEST(NameScreenTest, AcceptEndsWithOneAndTheTextCancelEndsWithZero)
{
    {
        ModalHost host("Old");
        host.screen.field.setText("New Name", juce::dontSendNotification);
        // The handler is called directly, so the test needs neither a real key press nor keyboard
        // focus.
        host.screen.textEditorReturnKeyPressed(host.screen.field);
        EXPECT_TRUE(host.waitForResult());
        EXPECT_EQ(host.result, 1);
        EXPECT_EQ(host.screen.getAcceptedText(), "New Name");
    }
    {
        ModalHost host("Old");
        control<juce::Button>(host.screen, "OK").onClick();
        EXPECT_TRUE(host.waitForResult());
        EXPECT_EQ(host.result, 1);
        EXPECT_EQ(host.screen.getAcceptedText(), "Old"); // unchanged: the caller sends nothing
    }
    for (const bool escape : { true, false })
    {
        ModalHost host("Old");
        host.screen.field.setText("Typed", juce::dontSendNotification);
        if (escape)
            host.screen.textEditorEscapeKeyPressed(host.screen.field);
        else
            control<juce::Button>(host.screen, "Cancel").onClick();
        EXPECT_TRUE(host.waitForResult());
        EXPECT_EQ(host.result, 0) << (escape ? "Escape" : "Cancel");
        // The typed text is discarded and the preset comes back, just as after accepting an
        // unchanged name. Only the result, 0 or 1, tells the two apart.
        EXPECT_EQ(host.screen.getAcceptedText(), "Old");
    }
}

TEST(NameScreenTest, APresetNameOverTheLimitBlocksAcceptingUntilShortened)
{
    const juce::String thirty = juce::String::repeatedString("x", 30);
    // 31 characters, two over the limit, the last being one the field would refuse if typed.
    ModalHost host(thirty + "!");
    EXPECT_EQ(host.screen.field.getText(), thirty + "!"); // preset text bypasses the filter
    host.screen.textEditorReturnKeyPressed(host.screen.field);
    pumpMessages(20ms); // a bounded look for a result that must not come
    EXPECT_EQ(host.result, -1);
    EXPECT_TRUE(host.window.isCurrentlyModal());

    // 28 letters and the "!" make exactly 29, the longest name that can be accepted.
    host.screen.field.setText(thirty.substring(0, 28) + "!", juce::dontSendNotification);
    host.screen.textEditorReturnKeyPressed(host.screen.field);
    EXPECT_TRUE(host.waitForResult());
    EXPECT_EQ(host.result, 1);
    EXPECT_EQ(host.screen.getAcceptedText(), thirty.substring(0, 28) + "!"); // characters of the preset stay
}

TEST(NameScreenTest, TheFieldTakesTheFocusWithTheNameSelected)
{
    ModalHost host("Stage Left");
    // A component needs a native window before it can hold keyboard focus, so this test, unlike
    // the others here, puts the host on the desktop.
    host.window.addToDesktop(0);
    host.window.setVisible(true);
    // The modal state was entered without asking for focus, so the field has to gain it by other
    // means, and that may take some turns of the message loop.
    EXPECT_TRUE(pumpMessagesUntil([&] { return host.screen.field.hasKeyboardFocus(false); }, 5s));
    EXPECT_EQ(host.screen.field.getHighlightedText(), "Stage Left");
}
