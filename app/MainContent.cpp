#include "MainContent.h"

#include "ZylLog.h"

namespace
{
    // Holds the window's place until the operator's controls arrive.
    class PlaceholderContent : public juce::Component
    {
    public:
        PlaceholderContent()
        {
            setWantsKeyboardFocus(true);
            setSize(690, 415);
        }

        void paint(juce::Graphics& g) override { g.fillAll(juce::Colour(0xff232326)); }
    };
}

std::unique_ptr<juce::Component> createMainContent()
{
    ZylLog::getInstance(); // opens the log, which writes its start banner
    return std::make_unique<PlaceholderContent>();
}
