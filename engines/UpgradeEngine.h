// What every module engine shares: the attempt loop with the user's retry,
// skip or terminate, the pause that ends every attempt, the download of a
// module's loader, acknowledged blocks with a sliding window, checksum
// replies and big-endian writes. One engine per module derives from this
// and supplies IsNeeded and DoUpgrade (one complete attempt); its page,
// heading and retry name come from its row of the step table.
#pragma once

#include "core/ModuleResult.h"
#include "core/UpgradeStep.h"

#include <wx/string.h>

#include <cstddef>
#include <cstdint>
#include <functional>

class CComPort;
struct EmbeddedBlock;

class CUpgradeEngine : public CUpgradeStep
{
public:
    // The answers of AskRetry (the message box's Yes, No and Cancel).
    enum RetryAnswer
    {
        ANSWER_RETRY = 2,
        ANSWER_SKIP = 8,
        ANSWER_TERMINATE = 16
    };

    // The attempts of RunUpgrade under the row's retry name, then on to the
    // next step.
    ExitCode Entry() override;

    // Runs attempts until one succeeds or the user skips (Finish(target))
    // or terminates (Finish with the finished step). name: the module as
    // the question shows it.
    void RunUpgrade(const wxString& name, int target);
    // A 50 ms break, then 2 s, then what the module still sent is dropped:
    // after every attempt, before anything else is said to the unit.
    void EndUpgrade();
    // Asks whether to retry, skip or terminate; logs and returns the answer.
    // The cause (the log line that failed), when known, follows the
    // question's own text.
    int AskRetry(const wxString& name, const wxString& cause = wxString());
    // "Main.Upgrade=Boot", then the loader once the unit answers
    // "Main.Upgrade=OK", then the loader's own announcement (pattern).
    bool DownloadBootLoader(const uint8_t* loader, size_t length, const wxString& pattern);
    // length bytes in blocks of block bytes, one "OK" per block, at most
    // window / block blocks unacknowledged; the gauge follows the data
    // handed to the port. True when every block was acknowledged.
    bool SendBlocks(const uint8_t* data, size_t length, size_t block, size_t window, unsigned timeoutMs);
    // Four bytes, big-endian, within the time-out; value unchanged on failure.
    bool ReadChecksum(uint32_t& value, unsigned timeoutMs);
    // Four bytes equal to expected; logs "timeout reading checksum" when
    // they did not all arrive.
    bool VerifyChecksum(uint32_t expected, unsigned timeoutMs);
    // Big-endian numbers, written as Send writes.
    bool WriteWord16(uint16_t value);
    bool WriteWord32(uint32_t value);
    // Bytes (or a command line) to the unit. A write that fails is logged
    // at once with the port's reason ("write error: ...") and the caller
    // ends its attempt: bytes that did not go out leave the module waiting
    // for the rest, and what it answers then would only tell the failure
    // late and under another name.
    bool Send(const void* data, size_t count);
    bool SendByte(uint8_t byte);
    bool SendLine(const wxString& command);

protected:
    // One attempt (body), its log lines kept: on failure the line that
    // failed becomes the module's cause in the setup record and Cause();
    // a success clears it.
    bool Attempt(const std::function<bool()>& body);
    const wxString& Cause() const { return cause; }
    // A cause as a paragraph that follows a question's own text; empty
    // without one.
    static wxString CauseParagraph(const wxString& cause);
    // The unit's port: the setup record's, or a closed one on which every
    // operation fails (no unit at all reads as a silent unit).
    CComPort& Port();
    // The result of a module in the setup record.
    void SetResult(int module, ModuleResult result);
    // Records the module's failure text and returns false: how an attempt
    // gives up.
    bool Failed(int module, ModuleResult result);
    // How an attempt ends well: programmed, the page's closing text and
    // the gauge at percent (-1: the whole bar).
    bool Succeeded(int module, const wxString& label, int percent = 100);
    // A loader or image block carried by the program; null if it is not in
    // the build (the attempt then fails with "download boot loader error").
    static const EmbeddedBlock* Block(const char* name);
    // Downloads the named loader block with the announcement pattern.
    bool DownloadLoader(const char* blockName, const wxString& pattern);
    // After a failed attempt: when the line went away under it (a pulled
    // cable, a hung-up adapter), says so in the log and opens the port
    // again, so that a retry after the cable is back can reach the unit.
    // A port left closed by a reopen that failed is tried again each time.
    void CheckLine();

private:
    wxString cause;
};
