/*
 * Finds the settings file under the XDG config home and reads the boot loader's ID code from it.
 * The caller's code changes only when a well-formed value is found, and a missing file or key is
 * not an error.
 */
#include "core/ProgramConfig.h"

#include "link/Hex.h"

#include <wx/fileconf.h>
#include <wx/filename.h>
#include <wx/intl.h>
#include <wx/log.h>
#include <wx/utils.h>

wxString ProgramConfigPath()
{
    wxString home;
    // If XDG_CONFIG_HOME is unset or holds a relative path, ~/.config is used, as the XDG base
    // directory spec asks.
    if (!wxGetEnv("XDG_CONFIG_HOME", &home) || !wxFileName(home).IsAbsolute())
        home = wxFileName::GetHomeDir() + "/.config";
    return home + "/qwj2-loader/qwj2-loader.conf";
}

bool LoadIdCode(renesas::IdCode& code, wxString* error, const wxString& path)
{
    if (!wxFileName::FileExists(path))
        return true;
    // wxFileConfig reports a file it cannot parse through the log; the
    // caller says what went wrong instead.
    wxLogNull quiet;
    wxFileConfig config(wxEmptyString, wxEmptyString, path, wxEmptyString, wxCONFIG_USE_LOCAL_FILE);
    wxString text;
    if (!config.Read("/Renesas/IdCode", &text))
        return true;
    // Whitespace at both ends is stripped before the hex digits are parsed.
    text.Trim(true).Trim(false);
    renesas::IdCode parsed;
    if (!qwj::ParseHexBytes(text, parsed.data(), parsed.size()))
    {
        if (error)
            *error = wxString::Format(
                _("The ID code in %s is not 14 hexadecimal digits; the built-in ID code is used."), path);
        return false;
    }
    code = parsed;
    return true;
}
