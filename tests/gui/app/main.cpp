// GUI tests: a real wx application (the program's own application class,
// without its start-up), an active event loop, and library assertions
// turned into test failures.
#include "gui/App.h"

#include <wx/evtloop.h>
#include <wx/init.h>
#include <wx/log.h>

#include <gtest/gtest.h>

wxIMPLEMENT_APP_NO_MAIN(upgradeApp);

namespace {

void FailOnAssert(const wxString& file, int line, const wxString& func, const wxString& cond, const wxString& msg)
{
    ADD_FAILURE_AT(file.utf8_str().data(), line)
        << "wx assertion in " << func.ToStdString() << ": " << cond.ToStdString() << " " << msg.ToStdString();
}

} // namespace

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    // Listing the tests needs no display.
    if (testing::GTEST_FLAG(list_tests))
        return RUN_ALL_TESTS();
    if (!wxEntryStart(argc, argv))
    {
        std::fprintf(stderr, "test_app: cannot start wxWidgets (is there a display?)\n");
        return 1;
    }
    wxSetAssertHandler(FailOnAssert);
    // No message boxes from the library's own log target while tests run.
    delete wxLog::SetActiveTarget(new wxLogStderr);
    int status;
    {
        wxGUIEventLoop loop;
        wxEventLoopActivator active(&loop);
        status = RUN_ALL_TESTS();
    }
    wxEntryCleanup();
    return status;
}
