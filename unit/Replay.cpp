/*
 * Loads a recorded trace into two parts: the host's bytes as one stream, and a list of unit steps
 * (replies or speed changes), each tied to how many host bytes come before it and to a timing gap.
 * Run then walks the steps in order. For each step, Take reads and compares the host's bytes up to
 * that point, Run waits until the step is due, and then it sends the reply or changes the speed.
 * Say and Differ publish progress into status under the mutex, which Status reads from other
 * threads. Load must fill the data before Run uses it.
 */
#include "unit/Replay.h"

#include "link/LineTrace.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <thread>

namespace vu {

namespace {

// Reads and waits in slices this long, so a stop is noticed soon.
constexpr unsigned kSliceMs = 50;
// Bytes a difference shows of what was expected and of what came, and of
// what matched before it.
constexpr size_t kShown = 16;
constexpr size_t kShownBefore = 8;
// A reply the host read after a time-out or a purge goes out no more than
// this after it (real time): late enough for a host a little slower than
// in the recording, early enough for the wait that read it.
constexpr double kSlackMs = 50;

// Remarks about the trace itself rather than the line.
bool IsAboutTheTrace(const std::string& text)
{
    // A remark that starts with any of these prefixes describes the trace, not the line, so Load
    // skips it.
    for (const char* prefix : {qwj::trace::kHostSide, qwj::trace::kUnitSide, qwj::trace::kTimeScale, qwj::trace::kPort})
        if (text.compare(0, std::strlen(prefix), prefix) == 0)
            return true;
    return false;
}

// "4D 61 69 6E (Main)": hex, then the text with anything unprintable as ".".
std::string Shown(const std::vector<int>& bytes)
{
    std::string hex, text;
    char two[4];
    for (int b : bytes)
    {
        // A masked byte (-1) shows as "**"; its text column gets "." because -1 fails the
        // printable test below.
        if (b < 0)
            hex += " **";
        else
        {
            std::snprintf(two, sizeof two, " %02X", static_cast<unsigned>(b & 0xFF));
            hex += two;
        }
        text += b >= 0x20 && b < 0x7F ? static_cast<char>(b) : '.';
    }
    // The loop above adds nothing for an empty vector, so the empty case is decided only after it.
    if (bytes.empty())
        return "nothing";
    // substr drops the leading space, so {0x4D, 0x61} gives "4D 61 (Ma)".
    return hex.substr(1) + " (" + text + ")";
}

} // namespace

qwj::Outcome CReplay::Load(const std::string& file)
{
    path = file;
    qwj::TraceFile trace;
    if (qwj::Outcome read = qwj::ReadTrace(file, trace); !read)
        return read;
    // The last entry carrying bytes picks the port; entries of every other port are ignored below.
    const auto last = std::find_if(trace.entries.rbegin(), trace.entries.rend(),
                                   [](const qwj::TraceEntry& e) { return e.isBytes && !e.bytes.empty(); });
    if (last == trace.entries.rend())
        return qwj::Outcome::Failed(wxString::Format("%s holds no bytes to replay", wxString::FromUTF8(file)));
    port = last->port;
    recordedScale = trace.timeScale;

    hostSide = trace.side == qwj::TraceSide::Host;

    // The host's trace: its last bytes, and what it did since without one.
    double anchor = 0;
    bool anchorIsHost = false;
    double barrier = -1;
    // The unit's trace: the event before.
    double previous = -1;
    bool previousIsHost = false;
    // Host-to-unit bytes on this port are appended to host, with their offset and trace line.
    // Every other byte or speed-change event becomes a Step.
    for (const qwj::TraceEntry& e : trace.entries)
    {
        if (e.port != port || (e.isBytes && e.bytes.empty()))
            continue;
        if (e.isBytes && e.direction == qwj::TraceDirection::HostToUnit)
        {
            hostLines.emplace_back(host.size(), e.line);
            host.insert(host.end(), e.bytes.begin(), e.bytes.end());
            // New host bytes restart both timing bases and clear any barrier, so later gaps are
            // measured from these bytes.
            anchor = previous = e.time;
            anchorIsHost = previousIsHost = true;
            barrier = -1;
            continue;
        }
        Step step;
        step.hostBefore = host.size();
        if (e.isBytes)
        {
            step.bytes.assign(e.bytes.begin(), e.bytes.end());
            unitBytes += e.bytes.size();
        }
        else if (IsAboutTheTrace(e.text))
            continue;
        else if ((step.baud = qwj::RemarkBaud(e.text)) == 0)
        {
            // Only the host's own actions are remarks in its trace.
            if (hostSide)
                barrier = e.time;
            // In the host's trace, a remark without a speed (a time-out or a purge) becomes the
            // barrier that the next reply's timing is measured against.
            continue;
        }
        if (hostSide)
        {
            // For example, host bytes at 1.0 s, a time-out remark at 1.5 s and a reply read at 1.9
            // s give gap 0.5 and slack 0.4. A reply with no barrier since the host's bytes gets
            // gap 0, so it goes out as soon as those bytes arrive.
            step.fromHost = anchorIsHost;
            if (step.baud != 0)
                step.gap = e.time - anchor;
            else if (barrier >= 0)
            {
                step.gap = barrier - anchor;
                step.slack = e.time - barrier;
            }
            else
                step.gap = 0;
            // A speed change also acts as a barrier for the reply that follows it.
            if (step.baud != 0)
                barrier = e.time;
        }
        else
        {
            step.fromHost = previousIsHost;
            // Only the first event of the unit's trace has no previous time, so it gets -1 and is
            // done at once.
            step.gap = previous >= 0 ? e.time - previous : -1;
            previous = e.time;
            previousIsHost = false;
        }
        steps.push_back(std::move(step));
    }
    // Reads stop at the next speed change until it is made.
    size_t limit = SIZE_MAX;
    // This walks backwards, so each step's readLimit becomes the hostBefore of the nearest speed
    // change at or after it. Example: a change at hostBefore 10 gives limit 10 to itself and to
    // every earlier step back to the previous change; steps after the last change keep SIZE_MAX.
    for (auto step = steps.rbegin(); step != steps.rend(); ++step)
    {
        if (step->baud != 0)
            limit = step->hostBefore;
        step->readLimit = limit;
    }
    status.hostBytes = host.size();
    return qwj::Outcome::Ok();
}

ReplayStatus CReplay::Status() const
{
    std::lock_guard<std::mutex> guard(lock);
    return status;
}

size_t CReplay::TraceLineOf(size_t offset) const
{
    if (hostLines.empty())
        return 0;
    // The first chunk starts at offset 0: the one after offset has one before.
    const auto after = std::upper_bound(hostLines.begin(), hostLines.end(), std::make_pair(offset, SIZE_MAX));
    return std::prev(after)->second;
}

CReplay::Clock::time_point CReplay::ArrivalOf(size_t offset)
{
    // Each entry holds the received count after one read and that read's time. This drops reads
    // that ended before offset but always keeps one, so the front is the read that brought in byte
    // offset. Steps ask in rising order, so the dropped entries are not needed again.
    while (arrivals.size() > 1 && arrivals.front().first < offset)
        arrivals.pop_front();
    return arrivals.empty() ? Clock::now() : arrivals.front().second;
}

void CReplay::Say(const std::string& text, bool complete)
{
    {
        std::lock_guard<std::mutex> guard(lock);
        // Status is written under the lock, but the note and the tell callback run outside it, so
        // a Status call is never held up by them.
        status.hostOffset = received;
        status.traceLine = TraceLineOf(received);
        status.complete = complete;
        status.report = text;
    }
    line->Note("replay: " + text);
    if (tell)
        tell(text);
}

void CReplay::Differ(const uint8_t* got, size_t count)
{
    std::vector<int> expected;
    // Up to kShown expected bytes from the differing position; masked ones show as "**".
    for (size_t i = received; i < host.size() && expected.size() < kShown; ++i)
        expected.push_back(host[i]);
    const std::vector<int> sent(got, got + std::min(count, kShown));
    {
        std::lock_guard<std::mutex> guard(lock);
        status.differs = true;
    }
    const std::string where = "the host's byte " + std::to_string(received) + " (trace " + path + ", line " +
                              std::to_string(TraceLineOf(received)) + ")";
    if (received >= host.size())
        Say(where + " comes after the end of the recording: got " + Shown(sent) + "; silent from here", false);
    else
    {
        // This clamps at the stream's start: at received 3, from is 0 and only 3 matched bytes are
        // shown.
        const size_t from = received - std::min(received, kShownBefore);
        const std::vector<int> before(host.begin() + static_cast<std::ptrdiff_t>(from),
                                      host.begin() + static_cast<std::ptrdiff_t>(received));
        Say(where + " differs from the recording: after " + Shown(before) + " expected " + Shown(expected) + ", got " +
                Shown(sent) + "; silent from here",
            false);
    }
}

bool CReplay::Take(CUnitLine& on, size_t limit, unsigned ms)
{
    // When the limit is reached, the unread host bytes are left for after the speed change, and
    // the sleep keeps the caller's loop paced.
    if (limit <= received)
    {
        // A speed change is due first: what follows is read at the new speed.
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
        return true;
    }
    uint8_t buffer[4096];
    const size_t n = on.ReadSome(buffer, std::min(limit - received, sizeof buffer), ms);
    // received advances one matched byte at a time, so on a mismatch it names the differing byte.
    // A byte past the end of the recording also counts as different.
    for (size_t i = 0; i < n; ++i, ++received)
        if (received >= host.size() || (host[received] >= 0 && host[received] != buffer[i]))
        {
            Differ(buffer + i, n - i);
            return false;
        }
    // Each read is logged by the total count reached, for ArrivalOf.
    if (n > 0)
        arrivals.emplace_back(received, Clock::now());
    return true;
}

void CReplay::Run(CUnitLine& on, double timeScale, const Tell& teller)
{
    line = &on;
    tell = teller;
    received = 0;
    arrivals.clear();
    // Example: timeScale 2 with a recording made at 1 doubles every recorded gap.
    const double factor = timeScale / recordedScale;
    on.Note("replaying " + path + (port.empty() ? "" : " (port " + port + ")") + ": " + std::to_string(host.size()) +
            " host bytes, " + std::to_string(unitBytes) + " unit bytes");

    // After a difference, this keeps reading and discarding the host's bytes until a stop is
    // requested.
    auto silent = [&on] {
        uint8_t scratch[512];
        while (!on.StopRequested())
            on.ReadSome(scratch, sizeof scratch, kSliceMs);
    };
    auto stopped = [this] {
        Say("stopped before the end of the recording, at the host's byte " + std::to_string(received) + " of " +
                std::to_string(host.size()),
            false);
    };

    const Clock::time_point start = Clock::now();
    Clock::time_point lastDone = start;
    for (const Step& step : steps)
    {
        const size_t limit = step.readLimit;
        // All host bytes recorded before the step must arrive and match before its timing starts.
        while (received < step.hostBefore)
        {
            if (on.StopRequested())
                return stopped();
            if (!Take(on, limit, kSliceMs))
                return silent();
        }
        if (step.gap >= 0)
        {
            using Seconds = std::chrono::duration<double>;
            // Example: gap 0.5 s, slack 0.4 s and factor 1 give 0.5 + min(0.2, 0.05) = 0.55 s. A
            // negative result is clamped to 0 below.
            const Seconds wait(step.gap * factor + std::min(step.slack * factor / 2, kSlackMs / 1000));
            // The base is when the host's bytes before the step arrived, or else the replay's
            // start (host's trace) or the end of the previous step (unit's trace).
            const auto due = (step.fromHost ? ArrivalOf(step.hostBefore)
                              : hostSide    ? start
                                            : lastDone) +
                             std::chrono::duration_cast<Clock::duration>(Seconds(std::max(0.0, wait.count())));
            for (auto now = Clock::now(); now < due; now = Clock::now())
            {
                if (on.StopRequested())
                    return stopped();
                const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(due - now).count();
                // While waiting, the host's bytes are still read and checked in slices of 1 to 50
                // ms, so a difference or a stop is noticed on time.
                if (!Take(on, limit, static_cast<unsigned>(std::clamp<long long>(left, 1, kSliceMs))))
                    return silent();
            }
        }
        if (step.baud != 0)
            on.SetUnitBaud(step.baud);
        else
            on.Write(step.bytes.data(), step.bytes.size());
        lastDone = Clock::now();
    }
    // After the last step, the rest of the host's recorded bytes must still arrive and match
    // before the replay counts as complete.
    while (received < host.size())
    {
        if (on.StopRequested())
            return stopped();
        if (!Take(on, SIZE_MAX, kSliceMs))
            return silent();
    }
    Say("complete: the host sent the " + std::to_string(host.size()) + " recorded bytes and got the " +
            std::to_string(unitBytes) + " recorded reply bytes",
        true);
    // Any further byte lies past the recording's end, so Take reports it through Differ and the
    // replay goes silent.
    while (!on.StopRequested())
        if (!Take(on, SIZE_MAX, kSliceMs))
            return silent();
}

} // namespace vu
