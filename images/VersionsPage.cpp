#include "images/VersionsPage.h"

#include "images/UpgradeData.h"

wxString GetVersionsPageHtml()
{
    wxString html = CUpgradeDataMCU::GetVersionsHtml();
    html += "<br><br>";
    html += "<table border=\"1\"><tr><td colspan=\"2\"><b>DSP Versions</b></td></tr><tr><td><b>DSP</b></td><td><b>"
            "Version</b></td></tr>";
    html += CUpgradeDataDSP::GetVersionsHtml();
    html += CUpgradeDataDX740::GetVersionsHtml();
    html += "</table><br><br>";
    html += "<table border=\"1\"><tr><td colspan=\"3\"><b>Video Versions</b></td></tr><tr><td rowspan=\"2\"><b>Video"
            "</b></td><td colspan=\"2\"><b>Version</b></td></tr><tr><td ><b>Video</b></td><td><b>VXP</b></td></tr>";
    const wxString noVxp = "<td>&nbsp</td></tr>";
    html += "<tr><td>KD510</td>" + CUpgradeDataHX904::GetVersionsHtml() + noVxp;
    html += "<tr><td>KD520</td>" + CUpgradeDataHX904L::GetVersionsHtml() + noVxp;
    html += "<tr><td>KD530</td>" + CUpgradeDataKD570::GetVersionsHtml(4) + noVxp;
    html += "<tr><td>KD530i</td>" + CUpgradeDataKD570::GetVersionsHtml(5) + noVxp;
    html += "<tr><td>KD550</td>" + CUpgradeDataHX904L::GetVersionsHtml() + noVxp;
    html += "<tr><td>KD560</td>" + CUpgradeDataVXP1::GetVersionsHtml() + CUpgradeDataVXP2::GetVersionsHtml() + "</tr>";
    html += "<tr><td>KD570</td>" + CUpgradeDataKD570::GetVersionsHtml(8) + noVxp;
    html += "<tr><td>KD580</td>" + CUpgradeDataKD570::GetVersionsHtml(9) + noVxp;
    html += "</table><br><br>";
    html += CUpgradeDataUART::GetVersionsHtml();
    return html;
}
