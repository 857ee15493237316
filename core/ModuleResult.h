// How a module's last attempt in this pass ended. The pages, the log and the
// JSON of qwj2-flash all show it through ResultText, in the same words.
#pragma once

#include <wx/string.h>

enum class ModuleResult
{
    None,          // not tried in this pass
    ProgramOk,     // "Program OK"
    Error,         // no answer, refused, or ended before programming
    ProgramError,  // a block was not accepted
    ChecksumError, // programmed, but the module's checksum does not match
    EraseError,    // the flash would not erase
};

// The result's words ("Program OK"); empty for None. Not translated: a log
// line and a JSON field carry the same text as the page.
wxString ResultText(ModuleResult result);

inline bool Programmed(ModuleResult result)
{
    return result == ModuleResult::ProgramOk;
}
