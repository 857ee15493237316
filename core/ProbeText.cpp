/*
 * Builds user-facing sentences about a probe's outcome from translated templates. The report
 * entry's port and text fill the <PORT>, <REASON> and <UNIT_MODEL> placeholders.
 */
#include "core/ProbeText.h"

#include <wx/intl.h>

#include <cerrno>

wxString UnopenedPortText(const CProbeReport::Entry& entry)
{
    wxString text;
    // The errno from the failed open picks the template. Any code not listed falls to the generic
    // template, which quotes entry.text.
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
    // The port is filled in after the switch, so every branch's template gets it, the default one
    // included.
    text.Replace("<PORT>", entry.port);
    return text;
}

wxString UnknownModelText(const CProbeReport::Entry& entry)
{
    // The placeholders are replaced after translation, so a language can put them anywhere in its
    // sentence.
    wxString text = _("The unit on <PORT> reports the model \"<UNIT_MODEL>\", which this program does not support.");
    text.Replace("<PORT>", entry.port);
    text.Replace("<UNIT_MODEL>", entry.text);
    return text;
}

wxString LostUnitText(const CProbeReport::Entry& entry)
{
    wxString text = _("The connection to the unit on <PORT> was lost (<REASON>).");
    text.Replace("<PORT>", entry.port);
    text.Replace("<REASON>", entry.text);
    return text;
}
