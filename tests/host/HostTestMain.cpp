#include "PluginHost.h"

#include <gtest/gtest.h>

// A plain console host: the message manager lives for the whole run, as in a DAW, and the plug-in
// module stays loaded from the first scan until every test is done with it.
int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);

    juce::ScopedJuceInitialiser_GUI juceInitialiser;
    PluginHost host;

    return RUN_ALL_TESTS();
}
