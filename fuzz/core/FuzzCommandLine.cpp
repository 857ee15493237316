// The program's arguments, as a user or a script might type them, through
// the command-line parser into the setup record. Input: the arguments,
// NUL-separated (FuzzText). Every argument is kept to a plain name in a
// scratch folder, so a fuzzed "/dev/zero" cannot make a reader run forever;
// a few real image files sit there so that loads succeed too.
#include "FuzzCheck.h"
#include "FuzzText.h"
#include "core/UpgradeSetup.h"

#include <wx/filefn.h>
#include <wx/filename.h>
#include <wx/log.h>

#include <cstdlib>
#include <fstream>
#include <string>

namespace {

// A scratch folder with one small image of each kind the options name.
const wxString& Scratch()
{
    static const wxString dir = [] {
        char pattern[] = "/tmp/qwj2-fuzz-cli.XXXXXX";
        const char* made = mkdtemp(pattern);
        FUZZ_CHECK(made != nullptr);
        const std::string d = made;
        std::ofstream(d + "/a.hex") << ":0400000001020304F2\n:00000001FF\n";
        std::ofstream(d + "/a.s28") << "S2080E800001020304DD\nS804000000FB\n";
        std::ofstream(d + "/a.dsp") << "0x00000001\n0x00000002\n";
        std::ofstream(d + "/a.bin") << std::string(300, 'x');
        return wxString(d);
    }();
    return dir;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    wxLogNull quiet; // refused files are reported at error level; nobody reads it here
    const wxString& dir = Scratch();
    FuzzText in(data, size);

    wxArrayString args;
    args.Add("qwj2-loader");
    for (wxString arg = in.Next(); !arg.empty() && args.size() < 24; arg = in.Next())
    {
        // Options stay as typed; anything else names a file in the scratch folder.
        if (!arg.StartsWith("-"))
        {
            arg.Replace("/", "_");
            if (arg != "NULL" && arg != "null")
                arg = dir + "/" + arg;
        }
        args.Add(arg);
    }

    // The log's folder is looked up before the parser runs, on the same line.
    const wxString logFolder = CUpgradeSetup::LogFolderOption(args);
    FUZZ_CHECK(logFolder.empty() || args.Index(logFolder) != wxNOT_FOUND);

    CUpgradeSetup setup;
    bool helpShown = false;
    setup.showHelp = [&helpShown] { helpShown = true; };
    const bool ok = setup.ParseCommandLine(args);

    // What must hold whatever was typed.
    FUZZ_CHECK(!(ok && helpShown));
    if (!setup.options.forcedModel.empty())
    {
        static const wxString models[] = {"R410", "R420", "R430", "R440", "R450"};
        bool known = false;
        for (const wxString& m : models)
            known = known || setup.options.forcedModel == m;
        FUZZ_CHECK(known);
    }
    if (!setup.options.portOption.empty())
        FUZZ_CHECK(args.Index(setup.options.portOption) != wxNOT_FOUND);
    if (ok && setup.options.fromFiles)
    {
        bool any = false;
        for (bool s : setup.plan.selected)
            any = any || s;
        FUZZ_CHECK(any);
    }
    return 0;
}
