// qwj2-loader: the wizard. Exit status 0 after a normal run; see ExitStatus
// for the others.
#include "app/App.h"
#include "app/UpgradeDialog.h"

wxIMPLEMENT_APP_NO_MAIN(upgradeApp);

int main(int argc, char** argv)
{
    const int status = wxEntry(argc, argv);
    if (status != 0 && upgradeApp::startFailure != EXIT_STATUS_OK)
        return upgradeApp::startFailure;
    if (status == 0 && upgradeApp::runStatus != EXIT_STATUS_OK)
        return upgradeApp::runStatus;
    return status;
}
