// The Velmo network module ("Velmo/OSD") upgrades itself from a USB stick or
// an upgrade server. The step asks the user to get one ready and press Start,
// downloads the module's loader, answers the module's two questions, and
// follows its status lines until it reports success or an error, or the user
// presses Cancel.
//
// The page's one button (Start, later Cancel) is the step's: the page, a
// test or a terminal front end presses it from any thread with Press(); the
// step tells the page the button's label and state through its view.
#pragma once

#include "engines/UpgradeEngine.h"
#include "engines/VelmoStatus.h"

#include <condition_variable>
#include <mutex>

class CUpgradeVelmoStep : public CUpgradeEngine
{
public:
    bool IsNeeded() override;
    bool DoUpgrade() override;

    // The button, from any thread. It counts only while the button is
    // enabled (and then disables it, as a click does); false otherwise.
    bool Press();
    // The same, only while the button reads Start (Cancel): a caller that
    // means one of them cannot press the other by coming too early or late.
    bool PressStart();
    bool PressCancel();

private:
    enum class Button
    {
        None,
        Start,
        Cancel
    };

    // Clears the pressed flag and offers the button with this label.
    void Offer(Button button);
    bool PressIf(Button wanted);
    bool Pressed();
    void WaitForPress();
    // The page's text: the status lines so far (line, when given, is
    // logged if log is set, and appended or replaces them) and, below them,
    // a detail line (empty for none) that is neither kept nor logged.
    void ShowStatus(const velmo::Text* line, const wxString& detail, bool log, bool replace);
    // Follows the module until it ends the upgrade; true on success.
    bool FollowModule();
    // The gauge's segments and the selected one for a status's step a of b.
    void ShowStep(const velmo::Status& status);

    wxString statusText;
    int shownSteps = 0; // segments the gauge has (0: one, as it started)
    int shownStep = 0;

    std::mutex buttonMutex;
    std::condition_variable buttonPressed;
    Button button = Button::None;
    bool enabled = false;
    bool pressed = false;
};
