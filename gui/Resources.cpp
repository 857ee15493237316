/*
 * Turns PNG icons and an agreement text that are linked in as raw byte ranges, each between a
 * start symbol and its `_end` symbol, into wx objects. LoadPng decodes one icon from memory,
 * registering the PNG handler on first use. GetAppIcons bundles every stored size, and
 * GetAppBitmap picks the nearest stored size and rescales it. The agreement text and the title
 * suffix gain a warning only when AnyStandInBlocks reports true.
 */
#include "gui/Resources.h"

#include "firmware/EmbeddedBlocks.h"

#include <wx/icon.h>
#include <wx/image.h>
#include <wx/intl.h>
#include <wx/mstream.h>

#include <cstdint>
#include <cstdlib>

// Declares a resource's start and one-past-end symbols with C linkage so their names are not
// mangled; the resource's length is end minus start.
#define QWJ_RESOURCE(name)                                                                                             \
    extern "C" const uint8_t name[];                                                                                   \
    extern "C" const uint8_t name##_end[];

QWJ_RESOURCE(qwj_icon_16)
QWJ_RESOURCE(qwj_icon_32)
QWJ_RESOURCE(qwj_icon_48)
QWJ_RESOURCE(qwj_icon_64)
QWJ_RESOURCE(qwj_icon_96)
QWJ_RESOURCE(qwj_icon_128)
QWJ_RESOURCE(qwj_icon_256)
QWJ_RESOURCE(qwj_agreement)

namespace {

struct IconData
{
    int size;
    const uint8_t* begin;
    const uint8_t* end;
};

// Kept in ascending size order; GetAppBitmap starts from the first entry and only a strictly
// nearer size replaces it, so ties go to the smaller icon.
const IconData kIcons[] = {
    {16, qwj_icon_16, qwj_icon_16_end},    {32, qwj_icon_32, qwj_icon_32_end}, {48, qwj_icon_48, qwj_icon_48_end},
    {64, qwj_icon_64, qwj_icon_64_end},    {96, qwj_icon_96, qwj_icon_96_end}, {128, qwj_icon_128, qwj_icon_128_end},
    {256, qwj_icon_256, qwj_icon_256_end},
};

wxImage LoadPng(const IconData& icon)
{
    // Registers the handler only when none is found, so repeated calls don't add duplicates.
    if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG))
        wxImage::AddHandler(new wxPNGHandler);
    wxMemoryInputStream stream(icon.begin, icon.end - icon.begin);
    return wxImage(stream, wxBITMAP_TYPE_PNG);
}

} // namespace

wxIconBundle GetAppIcons()
{
    wxIconBundle bundle;
    for (const IconData& data : kIcons)
    {
        wxIcon icon;
        icon.CopyFromBitmap(wxBitmap(LoadPng(data)));
        bundle.AddIcon(icon);
    }
    return bundle;
}

wxBitmap GetAppBitmap(int size)
{
    // Example: for size 40, 32 and 48 are both 8 away; the strict < keeps 32, which is then scaled
    // up to 40.
    const IconData* best = &kIcons[0];
    for (const IconData& data : kIcons)
        if (std::abs(data.size - size) < std::abs(best->size - size))
            best = &data;
    wxImage image = LoadPng(*best);
    // An exact match such as 64 is returned unscaled.
    if (best->size != size)
        image.Rescale(size, size, wxIMAGE_QUALITY_HIGH);
    return wxBitmap(image);
}

wxString GetTestBuildNotice()
{
    if (!AnyStandInBlocks())
        return wxString();
    // The dash stays out of the translated text, which must be plain ASCII.
    return wxString::FromUTF8(" \xE2\x80\x94 ") + _("TEST BUILD: stand-in firmware, do not program a real receiver");
}

wxString GetAgreementHtml()
{
    // Read with an explicit length, so the embedded text needs no terminating zero.
    wxString html = wxString::FromUTF8(reinterpret_cast<const char*>(qwj_agreement), qwj_agreement_end - qwj_agreement);
    if (AnyStandInBlocks())
    {
        const wxString notice = "<p><font color=\"#b00000\"><b>" +
                                wxString(_("TEST BUILD: this program carries stand-in firmware. Do not use it to "
                                           "program a real receiver: the receiver would stop working.")) +
                                "</b></font></p><hr>\n";
        // Only a bare `<body>` tag matches; 6 is its length, so the notice lands just after it. A
        // body tag with attributes is not found, and the notice goes before everything.
        const int body = html.Find("<body>");
        if (body != wxNOT_FOUND)
            html.insert(body + 6, "\n" + notice);
        else
            html.Prepend(notice);
    }
    return html;
}
