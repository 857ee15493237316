// The unit's user settings: read before the main controller is reprogrammed,
// translated for the new firmware, and written back afterwards.
#pragma once

#include <wx/string.h>

#include <functional>
#include <map>

class CComPort;

class CUnitSettings
{
public:
    // Orders keys by their characters as unsigned 16-bit codes.
    struct KeyLess
    {
        bool operator()(const wxString& a, const wxString& b) const;
    };
    using Map = std::map<wxString, wxString, KeyLess>;
    // Receives the restore progress in percent; the step forwards it to the
    // page's gauge through its event path.
    using Progress = std::function<void(int percent)>;

    CUnitSettings();
    virtual ~CUnitSettings();

    void Reset();
    void Retrieve(CComPort& port, const wxString& mainVersion, int dspBoardIndex, bool logSettings);
    void Restore(CComPort& port, const Progress& progress, bool logSettings);
    static void TranslateLine(wxString& line, const wxString& mainVersion, int dspBoardIndex);
    // One received (translated) line into values or extras; a line starting
    // with "=" is ignored, one without "=" is kept whole in extras.
    void StoreLine(const wxString& line, bool logSettings);
    // The expression Restore waits for after sending a setting: the key,
    // its dots matching any character, anything else only itself.
    static wxString ReplyExpression(const wxString& key);
    void ConvertBackSpeaker();

    Map values;
    Map extras;
};
