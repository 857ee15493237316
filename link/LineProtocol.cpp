// The unit's text protocol on top of CComPort's byte operations: commands go
// out framed by CR, replies come back one line per CR or LF. Nothing is
// buffered here, so text and raw byte exchanges can be mixed freely.
#include "link/ComPort.h"

#include "link/FdIo.h"

#include <wx/log.h>
#include <wx/regex.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr uint8_t CR = 0x0D;
constexpr uint8_t LF = 0x0A;
// Lines inside WaitForLine may run past the budget while bytes keep coming
// this close together.
constexpr unsigned kLineStepMs = 10;

} // namespace

// The end of a wait that must not run on, however much arrives.
struct CComPort::Bound
{
    qwj::SteadyClock::time_point end;
    // Bytes still read past the end when they are already waiting.
    size_t spare = kMaxLineLength;
    // The wait that failed was cut short by the end.
    bool reached = false;
};

wxString EscapeRegex(const wxString& text, bool dotsMatchAny)
{
    static const wxString special = "\\^$|?*+()[]{}";
    wxString out;
    for (wxUniChar c : text)
    {
        const auto code = c.GetValue();
        if ((code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF)
        {
            out += '.';
            continue;
        }
        if (special.Find(c) != wxNOT_FOUND || (c == '.' && !dotsMatchAny))
            out += '\\';
        out += c;
    }
    return out;
}

bool CComPort::SendCommand(const wxString& command, bool leadingCR, bool trailingCR)
{
    std::string bytes;
    bytes.reserve(command.length() + 2);
    if (leadingCR)
        bytes += static_cast<char>(CR);
    for (wxUniChar c : command)
        bytes += static_cast<char>(CComPort::ByteOf(c));
    if (trailingCR)
        bytes += static_cast<char>(CR);
    return Write(bytes.data(), bytes.size());
}

wxUniChar CComPort::CharOf(uint8_t byte)
{
    return byte < 0x80 ? wxUniChar(byte) : wxUniChar(kHighByteBase + byte);
}

uint8_t CComPort::ByteOf(wxUniChar c)
{
    const auto code = c.GetValue();
    if (code < 0x80)
        return static_cast<uint8_t>(code);
    if (code >= kHighByteBase + 0x80 && code <= kHighByteBase + 0xFF)
        return static_cast<uint8_t>(code - kHighByteBase);
    return '_';
}

bool CComPort::ReadLine(wxString& line, unsigned budgetMs, unsigned minStepMs)
{
    return ReadLineWithin(line, budgetMs, minStepMs, nullptr);
}

bool CComPort::ReadLineUntil(wxString& line, unsigned budgetMs, unsigned minStepMs, qwj::SteadyClock::time_point end,
                             bool* endReached)
{
    Bound bound;
    bound.end = end;
    bound.spare = 0;
    const bool read = ReadLineWithin(line, budgetMs, minStepMs, &bound);
    if (endReached)
        *endReached = !read && bound.reached;
    return read;
}

bool CComPort::ReadLineWithin(wxString& line, unsigned budgetMs, unsigned minStepMs, Bound* bound)
{
    using Clock = qwj::SteadyClock;
    line.clear();
    // Inside a line too long to be the unit's: its bytes go until its end.
    bool dropping = false;
    auto start = Clock::now();
    budgetMs = time->Budget(budgetMs);
    unsigned timeout = budgetMs;
    for (;;)
    {
        if (bound)
        {
            const int left = qwj::MsLeft(bound->end);
            // A wait of the end's length, not the budget's: its time-out is
            // the end's doing.
            bound->reached = left <= 0 || static_cast<unsigned>(left) <= timeout;
            if (left > 0)
            {
                timeout = std::min<unsigned>(timeout, static_cast<unsigned>(left));
            }
            else
            {
                if (bound->spare == 0)
                    return false;
                --bound->spare;
                timeout = 0;
            }
        }
        uint8_t byte;
        if (!ReadFor(&byte, 1, nullptr, timeout))
            return false;
        if (byte == CR || byte == LF)
        {
            if (!line.empty())
                return true;
            dropping = false;
        }
        else if (line.length() == kMaxLineLength)
        {
            line.clear();
            dropping = true;
        }
        else if (!dropping)
        {
            line += CharOf(byte);
        }
        auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
        long long left = static_cast<long long>(budgetMs) - elapsed;
        timeout = std::max<long long>(left, minStepMs);
    }
}

const wxRegEx* CComPort::Compile(const wxString& text, bool ignoreCase)
{
    int flags = wxRE_EXTENDED | wxRE_NOSUB | (ignoreCase ? wxRE_ICASE : 0);
    if (!regex || regexText != text || regexFlags != flags)
    {
        regex = std::make_unique<wxRegEx>();
        regexText = text;
        regexFlags = flags;
        // wxRegEx would log a bad expression as an error, which the program
        // shows in a box; the protocol layer reports by its result only.
        wxLogNull quiet;
        if (!regex->Compile(text, flags))
        {
            regex.reset();
            return nullptr;
        }
    }
    return regex.get();
}

bool CComPort::WaitForLine(wxString& line, const wxString& expression, bool ignoreCase, unsigned budgetMs)
{
    return WaitForLine(line, expression, ignoreCase, budgetMs, nullptr);
}

bool CComPort::WaitForLine(wxString& line, const wxString& expression, bool ignoreCase, unsigned budgetMs,
                           const std::function<void(const wxString&)>& other)
{
    const wxRegEx* re = Compile(expression, ignoreCase);
    if (!re)
        return false;
    while (ReadLine(line, budgetMs, kLineStepMs))
    {
        if (re->Matches(line))
            return true;
        if (other)
            other(line);
    }
    return false;
}

bool CComPort::WaitForLineWithin(wxString& line, const wxString& expression, bool ignoreCase, unsigned budgetMs)
{
    const wxRegEx* re = Compile(expression, ignoreCase);
    if (!re)
        return false;
    Bound bound;
    bound.end = qwj::SteadyClock::now() + std::chrono::milliseconds(time->Budget(budgetMs) + kLineStepMs);
    while (ReadLineWithin(line, budgetMs, kLineStepMs, &bound))
        if (re->Matches(line))
            return true;
    return false;
}

bool CComPort::WaitForReply(const wxString& expression, bool ignoreCase, unsigned budgetMs, unsigned limitMs)
{
    const wxRegEx* re = Compile(expression, ignoreCase);
    if (!re)
        return false;
    Bound bound;
    bound.end = qwj::SteadyClock::now() + std::chrono::milliseconds(time->Budget(limitMs) + kLineStepMs);
    wxString line;
    while (ReadLineWithin(line, budgetMs, kLineStepMs, &bound))
        if (re->Matches(line))
            return true;
    return false;
}

bool CComPort::WaitFor(const wxString& expression, bool ignoreCase, unsigned budgetMs)
{
    wxString line;
    return WaitForLine(line, expression, ignoreCase, budgetMs);
}

bool CComPort::Expect(const void* bytes, size_t count, unsigned timeoutMs)
{
    if (count == 0)
        return IsOpen();
    std::vector<uint8_t> got(count);
    return Read(got.data(), count, nullptr, timeoutMs) && std::memcmp(got.data(), bytes, count) == 0;
}

bool CComPort::ExpectByte(uint8_t byte, unsigned timeoutMs)
{
    return Expect(&byte, 1, timeoutMs);
}

bool CComPort::ScanFor(const void* pattern, size_t length, unsigned timeoutMs)
{
    if (length == 0)
        return IsOpen();
    std::vector<uint8_t> window(length);
    if (!Read(window.data(), length, nullptr, timeoutMs))
        return false;
    while (std::memcmp(window.data(), pattern, length) != 0)
    {
        std::memmove(window.data(), window.data() + 1, length - 1);
        if (!Read(&window[length - 1], 1, nullptr, timeoutMs))
            return false;
    }
    return true;
}

wxString QueryUnit(CComPort& port, const wxString& key, unsigned budgetMs)
{
    port.SendCommand(key + "?", true, true);
    // The key is text, not an expression: its dots (and anything else an
    // expression would read specially) must match only themselves.
    wxString line;
    if (!port.WaitForLineWithin(line, "^" + EscapeRegex(key) + "=", true, budgetMs))
        return wxString();
    return line.AfterFirst('=');
}
