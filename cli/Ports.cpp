// The "ports" command.
#include "cli/FlashSession.h"
#include "cli/PortInfo.h"
#include "steps/ProbeText.h"

#include <wx/intl.h>

#include <cstring>

int ListPorts(CFlashOutput& output)
{
    const std::vector<PortInfo> ports = ListPortInfo();
    if (ports.empty())
        output.Say(_("No serial ports were found."));
    for (const PortInfo& port : ports)
    {
        wxString line = port.path;
        if (!port.driver.empty())
            line += "  " + port.driver;
        CJsonObject event;
        event.Add("event", "port").Add("path", port.path).Add("driver", port.driver);
        if (!port.usbVendor.empty())
        {
            line += wxString::Format("  USB %s:%s", port.usbVendor, port.usbProduct);
            for (const wxString* text : {&port.manufacturer, &port.product})
                if (!text->empty())
                    line += " " + *text;
            if (!port.serial.empty())
                line += wxString::Format(_(", serial number %s"), port.serial);
            event.AddRaw("usb", CJsonObject()
                                    .Add("vendor", port.usbVendor)
                                    .Add("product", port.usbProduct)
                                    .Add("manufacturer", port.manufacturer)
                                    .Add("productName", port.product)
                                    .Add("serial", port.serial)
                                    .Text());
        }
        else
            event.AddNull("usb");
        event.Add("canOpen", port.accessError == 0);
        output.Say(line);
        if (port.accessError != 0)
        {
            const wxString problem =
                UnopenedPortText({port.path, wxString(std::strerror(port.accessError)), port.accessError});
            output.Say("    " + problem);
            event.Add("problem", problem);
        }
        else
            event.AddNull("problem");
        output.Event(event);
    }
    return FLASH_OK;
}
