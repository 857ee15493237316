// The unit's user settings: read before the main controller is reprogrammed,
// translated for the new firmware, and written back afterwards.
#pragma once

#include "link/Outcome.h"

#include <wx/string.h>

#include <functional>
#include <map>
#include <vector>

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

    // Every catalogue key back at its default value, no extras.
    void Reset();
    // Sends the group queries and stores every line that comes back,
    // translated for the new firmware, until the unit has been silent for
    // a while (the silence restarts with every line); a line cut short by
    // the silence is dropped. Then the back-speaker pairs are converted.
    // With logSettings every changed value and every extra line is logged.
    // A dump is a few hundred lines in a few seconds: a line that keeps
    // talking past kRetrieveLimitMs or kMaxRetrieveLines fails, and what was
    // read then is no copy of the unit's settings to rely on.
    qwj::Outcome Retrieve(CComPort& port, const wxString& mainVersion, int dspBoardIndex, bool logSettings);
    static constexpr unsigned kRetrieveLimitMs = 60000;
    static constexpr size_t kMaxRetrieveLines = 2000;
    // A dump carries no checksum: Retrieve, each time into fresh defaults,
    // until two reads agree (values and extras alike), at most kMaxReads
    // times; those then are the settings. Fails when a read fails or no two
    // agree, leaving the maps as they were.
    qwj::Outcome RetrieveChecked(CComPort& port, const wxString& mainVersion, int dspBoardIndex, bool logSettings);
    static constexpr int kMaxReads = 4;
    // Writes every value back, in key order, each waited for by its echo
    // within a short budget (longer for Audyssey keys, which are unlocked
    // first); an unconfirmed setting is logged with logSettings and the
    // next follows. progress gets the share sent so far. Returns how many
    // the unit confirmed: the unit echoes every setting it took.
    size_t Restore(CComPort& port, const Progress& progress, bool logSettings);

    // A setting the unit holds otherwise than it was written.
    struct Mismatch
    {
        wxString key;
        wxString written;
        wxString read;
        bool operator==(const Mismatch& other) const
        {
            return key == other.key && written == other.written && read == other.read;
        }
    };
    // Restore, then the unit's settings read back (translated for the
    // firmware the unit runs) and compared with values key by key, as flash
    // is verified after it is written; keys the unit reports beyond values
    // are not looked at. Each setting that differs is written once more and
    // read back again; what still differs goes to notKept. Returns how many
    // the unit confirmed, as Restore; a read back that fails leaves
    // readBack failed, and nothing is verified then.
    size_t RestoreVerified(CComPort& port, const Progress& progress, bool logSettings, const wxString& mainVersion,
                           int dspBoardIndex);
    // True when the last RestoreVerified found every setting as written.
    bool Verified() const { return readBack && notKept.empty(); }
    // What the person is told of a restore that was not verified: the
    // settings that differ by name, with the value written and the value
    // read, or why they could not be read back. Empty when Verified.
    wxString NotKeptText() const;
    // Rewrites one received "group.item=value" line for the firmware about
    // to be programmed (renamed items, values older firmware cannot hold,
    // Audyssey on a DX730); other lines are left as they are.
    static void TranslateLine(wxString& line, const wxString& mainVersion, int dspBoardIndex);
    // One received (translated) line into values or extras; a line starting
    // with "=" is ignored, one without "=" is kept whole in extras.
    void StoreLine(const wxString& line, bool logSettings);
    // The expression Restore waits for after sending a setting: the key,
    // its dots matching any character, anything else only itself.
    static wxString ReplyExpression(const wxString& key);
    // Turns each group's "Speaker.Back.Config1/Config2" extras into the
    // "Speaker.Back.Config" and "Speaker.Back.Mode" values; groups without
    // both are left alone.
    void ConvertBackSpeaker();

    Map values;
    Map extras;
    // Of the last RestoreVerified (cleared by Reset).
    qwj::Outcome readBack = qwj::Outcome::Ok();
    std::vector<Mismatch> notKept;

private:
    // Writes the given settings, as Restore does all of values.
    size_t Write(CComPort& port, const Map& settings, const Progress& progress, bool logSettings);
    // The settings of values that the unit, read once, holds otherwise.
    qwj::Outcome Compare(CComPort& port, const wxString& mainVersion, int dspBoardIndex,
                         std::vector<Mismatch>& differ) const;
};
