// The command-line help window, shown when the command line is wrong.
#pragma once

class wxDialog;

// Builds the window (no parent), not shown.
wxDialog* CreateHelpDialog();
// Shows it modally and destroys it when it is closed.
void ShowCommandLineHelp();
