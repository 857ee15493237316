// Step 3: no unit answered. The page says what the search met (ports that
// could not be opened, a model we do not know, a unit that went away) and
// what to check; only Previous, back to the COM port page.
#include "app/SimplePanel.h"
#include "app/UpgradeSetup.h"
#include "app/UpgradeStep.h"

#include <wx/intl.h>
#include <wx/stattext.h>

#include <cerrno>

namespace {

// Why a port did not open, in the user's terms.
wxString UnopenedText(const CProbeReport::Entry& entry)
{
    wxString text;
    switch (entry.error)
    {
    case EBUSY:
        text = _("<PORT> is in use by another program (or by another copy of this one). Close that program, "
                 "then retry.");
        break;
    case EACCES:
    case EPERM:
        // The usual first-run trouble on Linux.
        text = _("You do not have permission to open <PORT>: your user account must be a member of the "
                 "\"dialout\" group (then log out and back in).");
        break;
    case ENOENT:
    case ENOTDIR:
        text = _("<PORT> does not exist. Check the port name, and that the USB serial adapter (if any) is "
                 "plugged in.");
        break;
    case ENOTTY:
    case EISDIR:
    case ENXIO:
    case ENODEV:
    case EIO:
    case EINVAL:
        text = _("<PORT> is not a serial port.");
        break;
    default:
        text = _("<PORT> could not be opened: <REASON>.");
        text.Replace("<REASON>", entry.text);
        break;
    }
    text.Replace("<PORT>", entry.port);
    return text;
}

wxString NotFoundText(const CProbeReport& probe)
{
    wxString text = _("No <MODEL> was found.\n\n");
    for (const CProbeReport::Entry& entry : probe.unopened)
        text += UnopenedText(entry) + "\n\n";
    for (const CProbeReport::Entry& entry : probe.unknownModels)
    {
        wxString line = _("The unit on <PORT> reports the model \"<UNIT_MODEL>\", which this program does not "
                          "support.");
        line.Replace("<PORT>", entry.port);
        line.Replace("<UNIT_MODEL>", entry.text);
        text += line + "\n\n";
    }
    for (const CProbeReport::Entry& entry : probe.lost)
    {
        wxString line = _("The connection to the unit on <PORT> was lost (<REASON>).");
        line.Replace("<PORT>", entry.port);
        line.Replace("<REASON>", entry.text);
        text += line + "\n\n";
    }
    // Cable and power are worth checking only where a port did open; when
    // none did, the reasons above are the whole story.
    if (probe.opened > 0 || probe.unopened.empty())
        text += _("Please double check the connection to the PC and the COM port selection.  Using the power "
                  "switch at the back of the unit, turn off the power, wait at least 5 seconds, turn the power "
                  "back on, and then wait at least another 5 seconds.\n\n");
    text += _("Press the previous button to retry.\n");
    text.Replace("<MODEL>", "QWJ2");
    return text;
}

} // namespace

class CNotFoundStep : public CUpgradeStep
{
public:
    wxWindow* CreatePanel(wxWindow* parent) override
    {
        auto* page = new SimplePanel(parent);
        page->label->SetLabel(NotFoundText(setup->probe));
        page->label->Show();
        panel = page;
        return page;
    }

    int GetPreviousStep() override { return STEP_COM_PORT; }
    bool CanGoPrevious() override { return true; }

    wxDECLARE_DYNAMIC_CLASS(CNotFoundStep);
};

wxIMPLEMENT_DYNAMIC_CLASS(CNotFoundStep, CUpgradeStep);
