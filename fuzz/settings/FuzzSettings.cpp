// Setting lines as a unit might send them, through the same translation and
// storing Retrieve applies. Input: the unit's main version, a text whose
// length picks the DSP board index, then the dump, cut into lines at CR and
// LF as the port does.
#include "FuzzCheck.h"
#include "FuzzText.h"
#include "settings/UnitSettings.h"

#include <wx/log.h>
#include <wx/regex.h>

#include <vector>

namespace {

std::vector<wxString> SplitLines(const wxString& dump)
{
    std::vector<wxString> lines;
    wxString line;
    for (wxUniChar c : dump)
    {
        if (c != '\r' && c != '\n')
        {
            line += c;
        }
        else if (!line.empty())
        {
            lines.push_back(line);
            line.clear();
        }
    }
    // The port drops a line the silence cut short; kept here so that its
    // text is fuzzed too.
    if (!line.empty())
        lines.push_back(line);
    return lines;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    wxLogNull quiet; // the lines are logged with the flag; nobody reads them here
    FuzzText in(data, size);
    const wxString version = in.Next();
    const int dsp = static_cast<int>(in.Next().length() % 8);

    CUnitSettings settings;
    const size_t catalogueSize = settings.values.size();
    wxString rest;
    for (wxString text = in.Next(); !text.empty(); text = in.Next())
        rest += text + "\r";

    for (wxString line : SplitLines(rest))
    {
        const wxString received = line;
        CUnitSettings::TranslateLine(line, version, dsp);
        // Translation gives current names and values: doing it again changes nothing.
        wxString again = line;
        CUnitSettings::TranslateLine(again, version, dsp);
        FUZZ_CHECK(again == line);
        // Only setting lines are rewritten, and they stay setting lines.
        if (received.find('=') == wxString::npos || received[0] == '=')
            FUZZ_CHECK(line == received);
        else
            FUZZ_CHECK(line.find('=') != wxString::npos);

        // A line lands in values only as a catalogue key with "="; otherwise
        // whole in extras, or nowhere when it starts with "=". Only the
        // line's own key may change.
        const size_t eq = line.find('=');
        const wxString key = line.substr(0, eq);
        const auto known = settings.values.find(key);
        const bool catalogueKey = known != settings.values.end();
        const wxString valueBefore = catalogueKey ? known->second : wxString();
        const CUnitSettings::Map extrasBefore = settings.extras;
        settings.StoreLine(line, true);
        FUZZ_CHECK(settings.values.size() == catalogueSize);
        if (eq == 0)
        {
            FUZZ_CHECK(settings.extras == extrasBefore);
        }
        else if (eq != wxString::npos && catalogueKey)
        {
            FUZZ_CHECK(settings.extras == extrasBefore);
            FUZZ_CHECK(settings.values.at(key) == line.substr(eq + 1));
        }
        else
        {
            if (catalogueKey)
                FUZZ_CHECK(settings.values.at(key) == valueBefore);
            FUZZ_CHECK(settings.extras.at(key) == (eq == wxString::npos ? line : line.substr(eq + 1)));
        }

        // Whatever key the unit sent, the reply expression built from it compiles.
        wxRegEx reply;
        FUZZ_CHECK(reply.Compile(CUnitSettings::ReplyExpression(line.BeforeFirst('=')), wxRE_EXTENDED | wxRE_ICASE));
    }
    settings.ConvertBackSpeaker();
    FUZZ_CHECK(settings.values.size() == catalogueSize);
    return 0;
}
