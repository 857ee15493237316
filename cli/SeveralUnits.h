// qwj2-flash detect, update and program on several units at once (--all, or
// --port given more than once): one session per port, each on a worker of
// its own, found and served at the same time; then one table of them all.
#pragma once

#include "cli/FlashOptions.h"

#include <wx/arrstr.h>
#include <wx/string.h>

#include <functional>

#include <vector>

class CConsole;
class CFlashOutput;
class CUpgradeSetup;

// Every unit's log lines carry this prefix in the run's log: "[PORT] ".
wxString UnitLogPrefix(const wxString& port);

// The ports --all tries: the system's serial ports, then the device paths
// in extra (colon-separated; pseudo-terminals, which the system does not
// list), each once.
wxArrayString PortsForAll(const wxString& extra);

// The exit status of a run of several units from each unit's own (the
// status of a port where no unit answered is FLASH_NOT_FOUND): no unit found,
// FLASH_NOT_FOUND; a module failed or skipped on any unit, FLASH_MODULE_FAILED;
// otherwise the first other status in the order of the ports, or FLASH_OK.
// countMissing: a port without a unit counts (it was named with --port).
int CombinedStatus(const std::vector<int>& statuses, bool countMissing);

// The command on every unit of options.all or options.ports; the exit
// status. prepare readies each unit's session before it runs (the test
// clock, the boot loader's ID code).
int RunSeveralUnits(const FlashOptions& options, CFlashOutput& output, CConsole& console, const wxString& program,
                    const std::function<void(CUpgradeSetup& setup)>& prepare);
