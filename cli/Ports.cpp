// The "ports" command.
#include "cli/FlashSession.h"
#include "cli/PortInfo.h"
#include "core/ProbeText.h"

#include <wx/intl.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

namespace {

wxString Cell(const wxString& text)
{
    return text.empty() ? wxString("-") : text;
}

} // namespace

// Reports every port that ListPortInfo finds in three ways: a JSON "port" event for each port as
// the loop reaches it, then one table of all rows, then the advice texts for the ports that cannot
// be opened, in port order. It returns FLASH_OK even when no port was found.
int ListPorts(CFlashOutput& output)
{
    const std::vector<PortInfo> ports = ListPortInfo();
    if (ports.empty())
    {
        output.Result(_("No serial ports were found."));
        return FLASH_OK;
    }

    // One row a port, the columns as wide as their widest cell.
    std::vector<std::vector<wxString>> rows;
    rows.push_back({_("Device"), _("Driver"), _("USB"), _("Product"), _("Serial number"), _("Can be opened")});
    wxArrayString advice;
    for (const PortInfo& port : ports)
    {
        // Builds the USB cell as vendor:product, for example "0403:6001". A port that is not on
        // USB has no vendor, so the cell is left empty and Cell shows "-".
        const wxString usb = port.usbVendor.empty() ? wxString() : port.usbVendor + ":" + port.usbProduct;
        wxString product = port.manufacturer;
        if (!port.product.empty())
            product += (product.empty() ? "" : " ") + port.product;
        const wxString problem = port.Problem();
        wxString open = _("yes");
        if (problem == "busy")
            open = port.heldBy.empty() ? wxString(_("no: busy")) : wxString::Format(_("no: busy, %s"), port.heldBy);
        else if (problem == "permission")
            open = _("no: permission");
        else if (problem == "missing")
            open = _("no: missing");
        else if (!problem.empty())
            open = wxString::Format(_("no: %s"), wxString(std::strerror(port.accessError)));
        rows.push_back({port.path, Cell(port.driver), Cell(usb), Cell(product), Cell(port.serial), open});
        // A port that another process holds can still have accessError 0, because Problem puts
        // "busy" before the errno check. For that reason busy passes EBUSY, so the advice names
        // the real cause.
        if (!problem.empty())
            advice.Add(UnopenedPortText(
                {port.path, wxString(std::strerror(port.accessError)), problem == "busy" ? EBUSY : port.accessError}));

        CJsonObject event;
        event.Add("event", "port").Add("path", port.path);
        AddTexts(event, {{"driver", port.driver},
                         {"usbVendor", port.usbVendor},
                         {"usbProduct", port.usbProduct},
                         {"manufacturer", port.manufacturer},
                         {"product", port.product},
                         {"serial", port.serial}});
        event.Add("canOpen", problem.empty());
        AddTexts(
            event,
            {{"problem", problem}, {"heldBy", port.heldBy}, {"advice", problem.empty() ? wxString() : advice.back()}});
        output.Event(event);
    }

    // The table is printed only after the loop, so every column can be as wide as its widest cell
    // over all ports.
    output.ResultTable(rows);
    for (const wxString& text : advice)
        output.Say(text);
    return FLASH_OK;
}
