#include "SdkHost.h"

#include <gtest/gtest.h>

// The module is entered on the first test that needs it and left only after the last one, as a
// host keeps a module loaded while any of its plug-ins may still be used.
int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);
    const int result = RUN_ALL_TESTS();
    sdkhost::PluginModule::unload();
    return result;
}
