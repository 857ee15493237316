#include "engines/UpgradeEngine.h"

#include "core/UpgradeSetup.h"
#include "engines/AttemptLog.h"
#include "firmware/EmbeddedBlocks.h"
#include "link/ByteOrder.h"
#include "link/ComPort.h"

#include <wx/defs.h>
#include <wx/intl.h>
#include <wx/log.h>

#include <algorithm>

namespace {

const uint8_t kOK[2] = {'O', 'K'};
constexpr unsigned kBreakMs = 50;
constexpr unsigned kAfterAttemptMs = 2000;
constexpr unsigned kUpgradeOkMs = 3000;
constexpr unsigned kBeforeLoaderMs = 100;
constexpr unsigned kAnnouncementMs = 3000;
// A unit that keeps sending other lines instead of its answer is given up
// on after this long in all (each line alone still gets the usual budget).
constexpr unsigned kTalkLimitMs = 10000;

} // namespace

wxThread::ExitCode CUpgradeEngine::Entry()
{
    RunUpgrade(row ? row->RetryName() : wxString(), STEP_NEXT);
    return 0;
}

void CUpgradeEngine::RunUpgrade(const wxString& name, int target)
{
    for (;;)
    {
        const bool ok = Attempt([this] { return DoUpgrade(); });
        EndUpgrade();
        if (ok)
            break;
        CheckLine();
        const int answer = AskRetry(name, cause);
        if (answer == ANSWER_SKIP)
            break;
        if (answer == ANSWER_TERMINATE)
        {
            Finish(STEP_FINISHED);
            return;
        }
    }
    Finish(target);
}

void CUpgradeEngine::EndUpgrade()
{
    CComPort& port = Port();
    // The break tells the module's loader that the attempt is over; a port
    // that cannot send one leaves that to the loader's own time-out, which
    // the log must show when a module then does not answer.
    if (!port.SendBreak(kBreakMs))
        wxLogMessage("no break sent on %s: %s", port.GetName(), port.BreakError());
    Delay(kAfterAttemptMs);
    // An attempt that failed at a wrong checksum leaves the module's further
    // replies unread; they must not run into the reply to the next command.
    port.Purge();
}

int CUpgradeEngine::AskRetry(const wxString& name, const wxString& failed)
{
    wxString text = _("An error has occured loading the <MODULE> firmware.  Do you want to retry?\n\nPress Yes to "
                      "retry.\nPress No to proceed to the next step.\nPress Cancel to terminate remaining steps.");
    text.Replace("<MODULE>", name);
    text += CauseParagraph(failed);
    const int answer = Ask(text, _("Firmware Load Error - Retry?"), wxYES_NO | wxCANCEL | wxICON_ERROR);
    if (answer == wxYES)
    {
        wxLogMessage("retry selected");
        return ANSWER_RETRY;
    }
    if (answer == wxNO)
    {
        wxLogMessage("skip step selected");
        return ANSWER_SKIP;
    }
    // Closing the box counts as Cancel.
    wxLogMessage("terminate selected");
    return ANSWER_TERMINATE;
}

bool CUpgradeEngine::DownloadBootLoader(const uint8_t* loader, size_t length, const wxString& pattern)
{
    CComPort& port = Port();
    if (SendLine("Main.Upgrade=Boot") && port.WaitForReply("^Main\\.Upgrade=OK$", true, kUpgradeOkMs, kTalkLimitMs))
    {
        Delay(kBeforeLoaderMs);
        if (Send(loader, length) && port.WaitForReply(pattern, true, kAnnouncementMs, kTalkLimitMs))
        {
            wxLogMessage("download boot loader OK");
            return true;
        }
    }
    wxLogMessage("download boot loader error");
    return false;
}

bool CUpgradeEngine::SendBlocks(const uint8_t* data, size_t length, size_t block, size_t window, unsigned timeoutMs)
{
    if (block == 0)
        return length == 0;
    CComPort& port = Port();
    // A window smaller than a block still lets one block go out at a time.
    const size_t limit = std::max<size_t>(1, window / block);
    size_t outstanding = 0;
    for (size_t offset = 0; offset < length; offset += block)
    {
        SetGauge(static_cast<int>(static_cast<uint64_t>(offset) * 100 / length));
        if (outstanding >= limit)
        {
            if (!port.Expect(kOK, sizeof kOK, timeoutMs))
                return false;
            --outstanding;
        }
        if (!Send(data + offset, std::min(block, length - offset)))
            return false;
        ++outstanding;
    }
    for (; outstanding > 0; --outstanding)
        if (!port.Expect(kOK, sizeof kOK, timeoutMs))
            return false;
    return true;
}

bool CUpgradeEngine::ReadChecksum(uint32_t& value, unsigned timeoutMs)
{
    uint8_t bytes[4];
    if (!Port().Read(bytes, sizeof bytes, nullptr, timeoutMs))
        return false;
    value = qwj::GetBE32(bytes);
    return true;
}

bool CUpgradeEngine::VerifyChecksum(uint32_t expected, unsigned timeoutMs)
{
    uint8_t bytes[4];
    if (!Port().Read(bytes, sizeof bytes, nullptr, timeoutMs))
    {
        wxLogMessage("timeout reading checksum");
        return false;
    }
    return qwj::GetBE32(bytes) == expected;
}

bool CUpgradeEngine::WriteWord16(uint16_t value)
{
    uint8_t bytes[2];
    qwj::PutBE16(bytes, value);
    return Send(bytes, sizeof bytes);
}

bool CUpgradeEngine::WriteWord32(uint32_t value)
{
    uint8_t bytes[4];
    qwj::PutBE32(bytes, value);
    return Send(bytes, sizeof bytes);
}

bool CUpgradeEngine::Send(const void* data, size_t count)
{
    CComPort& port = Port();
    if (port.Write(data, count))
        return true;
    wxLogMessage("write error: %s", port.WriteError());
    return false;
}

bool CUpgradeEngine::SendByte(uint8_t byte)
{
    return Send(&byte, 1);
}

bool CUpgradeEngine::SendLine(const wxString& command)
{
    CComPort& port = Port();
    if (port.SendCommand(command, true, true))
        return true;
    wxLogMessage("write error: %s", port.WriteError());
    return false;
}

bool CUpgradeEngine::Attempt(const std::function<bool()>& body)
{
    bool ok;
    {
        CAttemptLog attempt;
        ok = body();
        cause = ok ? wxString() : attempt.Cause();
    }
    const int module = Module();
    if (setup && module >= 0)
        setup->causes[module] = cause;
    return ok;
}

wxString CUpgradeEngine::CauseParagraph(const wxString& cause)
{
    return cause.empty() ? wxString() : "\n\n" + wxString::Format(_("The log says: %s"), cause);
}

CComPort& CUpgradeEngine::Port()
{
    if (setup && setup->port)
        return *setup->port;
    // Never opened: every operation fails, as with a unit that is silent.
    thread_local CComPort closed;
    return closed;
}

void CUpgradeEngine::SetResult(int module, ModuleResult result)
{
    if (setup && module >= 0 && module < MODULE_COUNT)
        setup->results[module] = result;
}

bool CUpgradeEngine::Failed(int module, ModuleResult result)
{
    SetResult(module, result);
    return false;
}

bool CUpgradeEngine::Succeeded(int module, const wxString& label, int percent)
{
    SetResult(module, ModuleResult::ProgramOk);
    SetPanelLabel(label);
    SetGauge(percent);
    LayoutPanel();
    return true;
}

const EmbeddedBlock* CUpgradeEngine::Block(const char* name)
{
    return FindEmbeddedBlock(name);
}

bool CUpgradeEngine::DownloadLoader(const char* blockName, const wxString& pattern)
{
    const EmbeddedBlock* loader = Block(blockName);
    if (!loader)
    {
        wxLogMessage("the loader %s is not part of this build", blockName);
        wxLogMessage("download boot loader error");
        return false;
    }
    return DownloadBootLoader(loader->data, loader->size, pattern);
}

void CUpgradeEngine::CheckLine()
{
    // A port that an earlier reopen could not open stays closed: every
    // retry tries again, so a unit back on its port is found.
    if (!setup || !setup->port || setup->found.portName.empty() || (setup->port->IsOpen() && !setup->port->IsGone()))
        return;
    CComPort& port = *setup->port;
    if (port.IsGone())
        wxLogMessage("lost the unit on %s: %s", setup->found.portName, port.Line().Reason());
    if (const qwj::Outcome opened = port.Open(setup->found.portName, 115200))
        wxLogMessage("%s opened again", setup->found.portName);
    else
        wxLogMessage("error opening %s: %s", setup->found.portName, opened.Reason());
}
