// The hidden versions window: every firmware version this program carries.
// Built once at start-up as a modeless child of the wizard; Ctrl+Shift+V
// shows and hides it, OK and the close box hide it.
#pragma once

class wxDialog;
class wxWindow;

// Builds the window hidden and returns it; the parent owns it.
wxDialog* CreateVersionsDialog(wxWindow* parent);
