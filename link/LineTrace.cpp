/*
 * Records a serial exchange as a text trace and reads such a trace back. CLineTrace writes one
 * line per burst: the time in seconds since Open, the direction and the bytes in hex. It also
 * writes '#' remark lines, and a port line whenever the named port changes. A mutex serializes
 * Bytes and Note, so several threads can share one file. Host-to-unit bytes pass through a
 * per-port matcher that writes the ID code following an ID check command as '**'. ReadTrace parses
 * the same format into TraceEntry records, tracking the current port, side and time scale, and
 * RemarkBaud pulls a baud rate out of remark text.
 */
#include "link/LineTrace.h"

#include "link/Hex.h"
#include "link/RenesasBoot.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <sstream>

namespace qwj {

namespace {

// The ID check command up to the code: the command byte, the code's address
// and its length. What follows it is the code.
constexpr uint8_t kIdCommand[] = {renesas::kIdCheck, renesas::kIdAddress[0], renesas::kIdAddress[1],
                                  renesas::kIdAddress[2], static_cast<uint8_t>(renesas::kDefaultIdCode.size())};

const char* DirectionText(TraceDirection direction)
{
    return direction == TraceDirection::HostToUnit ? "H>U" : "U>H";
}

bool StartsWith(const std::string& text, const char* prefix)
{
    return text.compare(0, std::strlen(prefix), prefix) == 0;
}

} // namespace

// A line joined by Bytes may still be open, so it gets its newline before the file closes.
CLineTrace::~CLineTrace()
{
    if (!file)
        return;
    EndLine();
    std::fclose(file);
}

// Bytes and Note return at once until this sets file, so Open comes first. start is set here,
// which makes every later time relative to opening.
Outcome CLineTrace::Open(const std::string& path, TraceSide side)
{
    file = std::fopen(path.c_str(), "w");
    if (!file)
        return Outcome::Failed(
            wxString::Format("cannot write the trace file %s: %s", wxString::FromUTF8(path), std::strerror(errno)));
    start = Clock::now();
    std::fprintf(file, "# time in seconds, H>U host to unit, U>H unit to host, bytes in hex\n");
    // The wall clock once, so the trace can be laid beside the log.
    char when[32] = "";
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    // If localtime_r fails, when stays empty and the remark ends with ", ".
    if (localtime_r(&now, &local))
        std::strftime(when, sizeof when, "%Y-%m-%d %H:%M:%S", &local);
    Note("", std::string(side == TraceSide::Host ? trace::kHostSide : trace::kUnitSide) + ", " + when);
    return Outcome::Ok();
}

double CLineTrace::Now() const
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

void CLineTrace::EndLine()
{
    if (lineOpen)
        std::fputc('\n', file);
    lineOpen = false;
}

// A port line is written only when the port changes to a non-empty name. Switching to an empty
// name just forgets the old one, so the next named port is written again.
void CLineTrace::SwitchPort(const std::string& name, double time)
{
    if (name == port)
        return;
    port = name;
    if (!name.empty())
        std::fprintf(file, "%12.6f # %s%s\n", time, trace::kPort, name.c_str());
}

void CLineTrace::Bytes(const std::string& onPort, TraceDirection direction, const uint8_t* data, size_t count,
                       const std::string& remark)
{
    if (!file || count == 0)
        return;
    std::lock_guard<std::mutex> guard(lock);
    const double now = Now();
    // Masked on the way in: the code is never in memory as trace text.
    Masker* masker = direction == TraceDirection::HostToUnit ? &maskers[onPort] : nullptr;
    std::string hex;
    hex.reserve(count * 3);
    size_t masked = 0;
    for (size_t i = 0; i < count; ++i)
    {
        const uint8_t b = data[i];
        // Bytes still owed to the code are written as ** and are not matched against the command.
        if (masker && masker->left > 0)
        {
            --masker->left;
            ++masked;
            hex += " **";
            continue;
        }
        if (masker)
        {
            // matched counts the bytes of kIdCommand seen in a row. On a mismatch the byte may
            // itself begin a new command, so matched restarts at 1 for the command byte and 0
            // otherwise. Once all five match, the next kDefaultIdCode.size() bytes are masked,
            // even if they arrive in later calls.
            if (b == kIdCommand[masker->matched])
            {
                if (++masker->matched == sizeof kIdCommand)
                {
                    masker->matched = 0;
                    masker->left = renesas::kDefaultIdCode.size();
                }
            }
            else
                masker->matched = b == kIdCommand[0] ? 1 : 0;
        }
        char text[4];
        std::snprintf(text, sizeof text, " %02X", b);
        hex += text;
    }
    std::string note = remark;
    if (masked > 0)
        note += (note.empty() ? "" : "; ") + std::string("ID code masked (") + std::to_string(masked) + " bytes)";

    // A joined line keeps its first chunk's time; the span stays under
    // joinMs so that a replay's timing is not thrown off.
    const bool join = lineOpen && onPort == port && direction == lineDirection && (now - lineStart) * 1000 < joinMs;
    // Joining needs an open line on the same port and direction, begun less than joinMs ago.
    // Example: with joinMs 5 and a line started at 1.000 s, a chunk at 1.004 s joins it, while one
    // at 1.006 s starts a new line.
    if (!join)
    {
        EndLine();
        SwitchPort(onPort, now);
        std::fprintf(file, "%12.6f %s", now, DirectionText(direction));
        lineStart = now;
        lineDirection = direction;
    }
    std::fputs(hex.c_str(), file);
    if (!note.empty())
        std::fprintf(file, "  # %s", note.c_str());
    // With joinMs 0, every call ends its own line. A remark also ends the line, because hex
    // written after it would be read back as remark text.
    lineOpen = joinMs > 0 && note.empty();
    if (!lineOpen)
        std::fputc('\n', file);
    std::fflush(file);
}

void CLineTrace::Note(const std::string& onPort, const std::string& text)
{
    if (!file)
        return;
    std::lock_guard<std::mutex> guard(lock);
    const double now = Now();
    // Any line left open by Bytes is closed first, so the remark gets a line of its own.
    EndLine();
    SwitchPort(onPort, now);
    std::fprintf(file, "%12.6f # %s\n", now, text.c_str());
    std::fflush(file);
}

// Takes only a listed prefix, then a decimal rate, then exactly " baud": "unit now at 115200 baud"
// gives 115200. Any other text, or a rate of 0 or 10 000 000 and above, gives 0.
unsigned RemarkBaud(const std::string& text)
{
    for (const char* prefix : {"opened at ", "host at ", "unit at ", "unit now at "})
    {
        if (!StartsWith(text, prefix))
            continue;
        const char* digits = text.c_str() + std::strlen(prefix);
        char* end = nullptr;
        const unsigned long baud = std::strtoul(digits, &end, 10);
        if (end != digits && std::strcmp(end, " baud") == 0 && baud > 0 && baud < 10'000'000)
            return static_cast<unsigned>(baud);
    }
    return 0;
}

Outcome ReadTrace(const std::string& path, TraceFile& trace)
{
    // trace is reset first, so after a refusal it holds the entries before the bad line.
    trace = TraceFile();
    std::ifstream in(path);
    if (!in)
        return Outcome::Failed(wxString::Format("cannot read the trace file %s", wxString::FromUTF8(path)));
    auto refuse = [&path](size_t line, const std::string& what) {
        return Outcome::Failed(
            wxString::Format("%s, line %zu: %s", wxString::FromUTF8(path), line, wxString::FromUTF8(what)));
    };
    std::string port;
    std::string text;
    for (size_t number = 1; std::getline(in, text); ++number)
    {
        // Dropping a trailing CR makes files with CRLF line ends read the same.
        if (!text.empty() && text.back() == '\r')
            text.pop_back();
        const size_t first = text.find_first_not_of(' ');
        // Lines beginning with '#', such as the header Open writes, carry no time and are skipped.
        if (first == std::string::npos || text[first] == '#')
            continue; // blank, or the header
        TraceEntry entry;
        entry.line = number;
        const char* begin = text.c_str() + first;
        char* end = nullptr;
        entry.time = std::strtod(begin, &end);
        // The time must be followed by a space, so a bare number or "1.5#x" is refused.
        if (end == begin || *end != ' ')
            return refuse(number, "no time at the start of the line");
        std::string rest(end);
        rest.erase(0, rest.find_first_not_of(' '));
        const size_t hash = rest.find('#');
        if (hash != std::string::npos)
        {
            entry.text = rest.substr(hash + 1);
            entry.text.erase(0, entry.text.find_first_not_of(' '));
        }
        // hash 0 means a time followed only by a remark, as Note and SwitchPort write. A port
        // remark sets the port for this and every later entry, and every remark is kept as an
        // entry.
        if (hash == 0)
        {
            if (StartsWith(entry.text, trace::kPort))
                port = entry.text.substr(std::strlen(trace::kPort));
            else if (StartsWith(entry.text, trace::kHostSide))
                trace.side = TraceSide::Host;
            else if (StartsWith(entry.text, trace::kTimeScale))
            {
                // A scale that fails to parse reads as 0, which, like any value not above 0,
                // leaves timeScale unchanged.
                const double scale = std::strtod(entry.text.c_str() + std::strlen(trace::kTimeScale), nullptr);
                if (scale > 0)
                    trace.timeScale = scale;
            }
            entry.port = port;
            trace.entries.push_back(std::move(entry));
            continue;
        }
        // Only text before '#' holds bytes; any remark after it was already put in entry.text.
        std::istringstream fields(rest.substr(0, hash));
        std::string token;
        fields >> token;
        if (token != "H>U" && token != "U>H")
            return refuse(number, "neither a remark nor H>U or U>H bytes");
        entry.isBytes = true;
        entry.direction = token == "H>U" ? TraceDirection::HostToUnit : TraceDirection::UnitToHost;
        entry.port = port;
        while (fields >> token)
        {
            uint8_t byte;
            // '**' is stored as -1 and accepted only from the host, since only that direction is
            // masked. Every other token must be exactly two hex digits.
            if (token == "**" && entry.direction == TraceDirection::HostToUnit)
                entry.bytes.push_back(-1);
            else if (ParseHexBytes(token, &byte, 1))
                entry.bytes.push_back(byte);
            else
                return refuse(number, "\"" + token + "\" is not a byte in hex");
        }
        trace.entries.push_back(std::move(entry));
    }
    return Outcome::Ok();
}

} // namespace qwj
