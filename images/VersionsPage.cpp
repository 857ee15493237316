/*
 * Builds two listings of the carried firmware versions. The HTML page is assembled from the image
 * classes' static table fragments. The plain-text list selects each build and board on a local
 * CUpgradeImages and asks each object for its version. CModuleVersions merges the text rows, so
 * each version appears once per module together with the hardware it serves. GetProgramVersionText
 * puts the program name, its version and a line about the image set in front of that list.
 */
#include "images/VersionsPage.h"

#include "firmware/EmbeddedBlocks.h"
#include "images/UpgradeData.h"
#include "link/BuildInfo.h"
#include "version/ProgramVersion.h"

#include <wx/intl.h>

#include <utility>
#include <vector>

namespace {

// The versions of one module in the order first met, each with the hardware
// it serves.
class CModuleVersions
{
public:
    // The linear search keeps first-seen order, and a repeated hardware name for the same version
    // is dropped.
    void Add(const wxString& version, const wxString& hardware)
    {
        for (auto& entry : entries)
            if (entry.first == version)
            {
                if (entry.second.Index(hardware) == wxNOT_FOUND)
                    entry.second.Add(hardware);
                return;
            }
        // An empty hardware name still creates the version's line, with nothing after the version,
        // as for the UART.
        entries.emplace_back(version, wxArrayString());
        if (!hardware.empty())
            entries.back().second.Add(hardware);
    }

    // The module's name on its first line only, the columns aligned.
    wxString Lines(const wxString& module) const
    {
        wxString text;
        wxString name = module;
        for (const auto& [version, hardware] : entries)
        {
            // The name is padded to 11 columns and the version to 8; later lines get a blank name
            // of the same width. The main list comes out as one line: version v2.14 followed by
            // R410, R420, R430, R440, R450.
            wxString line = wxString::Format("  %-11s %-8s", name, version);
            for (size_t i = 0; i < hardware.size(); ++i)
                line << (i == 0 ? " " : ", ") << hardware[i];
            // Trim drops the padding left at the end of a line that has no hardware.
            text << line.Trim() << '\n';
            name.clear();
        }
        return text;
    }

private:
    std::vector<std::pair<wxString, wxArrayString>> entries;
};

} // namespace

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
    // Fills the VXP column for boards without a VXP; only the KD560 row gets a real second cell.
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

wxString GetVersionsText()
{
    CUpgradeImages images;
    CBuildInfo names;
    wxString text;

    // The main image is chosen by the whole build string; named by model,
    // the list stays short.
    CModuleVersions main;
    for (const wxString& build : CUpgradeDataMCU::GetBuilds())
    {
        // Each build from GetBuilds matches a row, so every call moves the selection and
        // GetVersion reads the newly selected row.
        images.mcuImage.SelectBuild(build);
        main.Add(images.mcuImage.GetVersion(), build.BeforeFirst('_'));
    }
    text += main.Lines(wxGetTranslation(names.GetModuleName(MODULE_MAIN)));

    // The DX740 audio module takes a DSP board's place (DX730).
    CModuleVersions dsp;
    for (int board = 0; board < CBuildInfo::GetOptionCount(ROW_DSP_BOARD); ++board)
    {
        const wxString name = CBuildInfo::GetDSPBoardName(board);
        // Boards whose SelectBoard refuses them are left out of the list.
        if (board == DSP_BOARD_DX730 && images.dx740Image.SelectBoard(board))
            dsp.Add(images.dx740Image.GetVersion(), name);
        else if (board != DSP_BOARD_DX730 && images.dspImage.SelectBoard(board))
            dsp.Add(images.dspImage.GetVersion(), name);
    }
    text += dsp.Lines(wxGetTranslation(names.GetModuleName(MODULE_DSP)));

    CModuleVersions video;
    for (int board = 0; board < CBuildInfo::GetOptionCount(ROW_VIDEO_BOARD); ++board)
        if (const wxString version = images.VideoVersion(board); !version.empty())
            video.Add(version, CBuildInfo::GetOptionName(ROW_VIDEO_BOARD, board));
    text += video.Lines(wxGetTranslation(names.GetModuleName(MODULE_VIDEO)));

    // The KD560's controller and VXP are modules of their own.
    names.videoBoardIndex = VIDEO_BOARD_KD560;
    const wxString kd560 = CBuildInfo::GetOptionName(ROW_VIDEO_BOARD, VIDEO_BOARD_KD560);
    for (const auto& [module, version] : {std::make_pair(MODULE_VIDEO, images.vxp1Image.GetVersion()),
                                          std::make_pair(MODULE_VXP, images.vxp2Image.GetVersion())})
    {
        // Each KD560 module gets its own CModuleVersions, so its name leads its single line.
        CModuleVersions rows;
        rows.Add(version, kd560);
        text += rows.Lines(wxGetTranslation(names.GetModuleName(module)));
    }

    CModuleVersions velmo;
    velmo.Add(CUpgradeImages::VelmoVersion(), _("fetched by the module itself"));
    text += velmo.Lines(wxGetTranslation(names.GetModuleName(MODULE_VELMO)));

    CModuleVersions uart;
    uart.Add(images.uartImage.GetVersion(), wxString());
    text += uart.Lines(wxGetTranslation(names.GetModuleName(MODULE_UART)));
    return text;
}

wxString GetProgramVersionText(const wxString& program)
{
    // QWJ_VERSION is joined by literal concatenation, so it must expand to a string literal.
    wxString text = program + " " QWJ_VERSION "\n";
    if (AnyStandInBlocks())
        text += _("TEST BUILD: its firmware images are stand-ins. Never program a real receiver with it.\n");
    else
        text += _("Firmware images: the receiver maker's own.\n");
    return text + _("Firmware carried:\n") + GetVersionsText();
}
