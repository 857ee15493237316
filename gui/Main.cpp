// qwj2-loader: the wizard. Exit status 0 after a normal run; see ExitStatus
// for the others.
#include "gui/App.h"
#include "gui/UpgradeDialog.h"
#include "images/VersionsPage.h"

#include <wx/strconv.h>

#include <cstdio>
#include <string>
#include <vector>

wxIMPLEMENT_APP_NO_MAIN(upgradeApp);

int main(int argc, char** argv)
{
    // --version (or -version, in any letter case, as every option) prints
    // and ends before wxWidgets starts: it needs no display.
    for (int i = 1; i < argc; ++i)
    {
        const wxString arg = wxString::FromUTF8(argv[i]).Lower();
        if (arg == "--version" || arg == "-version")
        {
            const wxString text = GetProgramVersionText("qwj2-loader");
            std::printf("%s", static_cast<const char*>(text.utf8_str()));
            return EXIT_STATUS_OK;
        }
    }

    // wxWidgets would decode the arguments by the locale and drop any it
    // cannot (under LC_ALL=C, every name with a "ü"), so it gets them as
    // UTF-8 with any other byte kept as a private-use character, which never
    // fails; the names themselves are read from the bytes (OnInit).
    const wxMBConvUTF8 utf8(wxMBConvUTF8::MAP_INVALID_UTF8_TO_PUA);
    std::vector<std::wstring> wide;
    for (int i = 0; i < argc; ++i)
    {
        upgradeApp::systemArguments.push_back(argv[i]);
        const wxWCharBuffer decoded = utf8.cMB2WC(argv[i]);
        wide.push_back(decoded.data() ? decoded.data() : L"");
    }
    std::vector<wchar_t*> pointers;
    for (std::wstring& arg : wide)
        pointers.push_back(&arg[0]);
    pointers.push_back(nullptr);

    int count = argc;
    const int status = wxEntry(count, pointers.data());
    if (status != 0 && upgradeApp::startFailure != EXIT_STATUS_OK)
        return upgradeApp::startFailure;
    if (status == 0 && upgradeApp::runStatus != EXIT_STATUS_OK)
        return upgradeApp::runStatus;
    return status;
}
