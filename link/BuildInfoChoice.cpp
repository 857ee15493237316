// The window half of CBuildInfo::FillChoice; the choice of entries and of the
// selection is made by GetChoiceEntries, which needs no display.
#include "link/BuildInfo.h"

#include <wx/ctrlsub.h>

#include <cstdint>

void CBuildInfo::FillChoice(wxItemContainer* control, int row) const
{
    const ChoiceEntries entries = GetChoiceEntries(row, control->GetStringSelection());
    control->Clear();
    for (size_t i = 0; i < entries.names.size(); ++i)
        control->Append(entries.names[i], reinterpret_cast<void*>(intptr_t(entries.indices[i])));
    if (entries.selection >= 0)
        control->SetSelection(entries.selection);
}
