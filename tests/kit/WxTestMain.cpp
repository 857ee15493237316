// main() for the core test programs: wxWidgets (wxBase) initialised around
// the whole run.
#include <wx/init.h>

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    wxInitializer wx;
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
