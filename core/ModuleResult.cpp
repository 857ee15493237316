/*
 * Maps each module result to its fixed English words, and None to empty text.
 */
#include "core/ModuleResult.h"

wxString ResultText(ModuleResult result)
{
    switch (result)
    {
    case ModuleResult::None:
        return wxString();
    case ModuleResult::ProgramOk:
        return "Program OK";
    case ModuleResult::Error:
        return "Error";
    case ModuleResult::ProgramError:
        return "Program Error";
    case ModuleResult::ChecksumError:
        return "Checksum Error";
    case ModuleResult::EraseError:
        return "Erase Error";
    }
    // Only a value outside the listed enumerators reaches this line, and it also gets empty text.
    return wxString();
}
