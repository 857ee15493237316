/*
 * Plays the unit's side of a serial link on a pseudo-terminal, on a worker thread started at
 * construction and stopped and joined at destruction. The thread polls the master side, builds
 * lines from the incoming bytes and passes each whole line to Handle. Handle answers a "group?"
 * query from the stored settings, the scripted lines and an optional answer counter, and applies
 * and echoes a "key=value" line. It can also send a chatter line on a timer. The setters and
 * Received run on the test's thread, so they share one mutex with Handle, and the chatter period
 * and the stop flag are atomics.
 */
#include "ScriptedUnit.h"

#include <algorithm>
#include <chrono>

#include <poll.h>

// The lambda captures this and starts Run at once. The thread member is declared last, so every
// other member is built before the thread touches it.
ScriptedUnit::ScriptedUnit() : thread([this] { Run(); }) {}

ScriptedUnit::~ScriptedUnit()
{
    // Run checks stop once per pass, and a pass waits at most 20 ms in poll, so join returns soon
    // after.
    stop = true;
    thread.join();
}

void ScriptedUnit::SetSettings(const Settings& s)
{
    std::lock_guard<std::mutex> lock(mutex);
    settings = s;
}

void ScriptedUnit::AddLines(const std::string& group, const std::vector<std::string>& lines)
{
    std::lock_guard<std::mutex> lock(mutex);
    // Lines for the same group add up over calls. They are never replaced.
    auto& to = scripted[group];
    to.insert(to.end(), lines.begin(), lines.end());
}

void ScriptedUnit::NumberAnswers(const std::string& group)
{
    std::lock_guard<std::mutex> lock(mutex);
    // Setting the counter to 0 makes the first numbered answer 1, because Handle increments the
    // counter before it uses it.
    numbered[group] = 0;
}

void ScriptedUnit::Chatter(const std::string& line, unsigned everyMs)
{
    std::lock_guard<std::mutex> lock(mutex);
    // The line is read under the mutex, but the period is atomic, so Run can test it on every pass
    // without taking the lock.
    chatter = line;
    chatterMs = everyMs;
}

std::vector<std::string> ScriptedUnit::Received() const
{
    std::lock_guard<std::mutex> lock(mutex);
    return received;
}

void ScriptedUnit::ClearReceived()
{
    std::lock_guard<std::mutex> lock(mutex);
    received.clear();
}

void ScriptedUnit::Run()
{
    std::string line;
    auto nextChatter = std::chrono::steady_clock::now();
    std::chrono::steady_clock::time_point lastChatter;
    while (!stop)
    {
        // The chatter text is copied under the lock and sent after the lock is released, so a slow
        // write never holds up Handle or the setters.
        if (const unsigned every = chatterMs; every > 0 && std::chrono::steady_clock::now() >= nextChatter)
        {
            std::string junk;
            {
                std::lock_guard<std::mutex> lock(mutex);
                junk = chatter;
            }
            const auto now = std::chrono::steady_clock::now();
            // A default time_point means nothing has been sent yet, so the first chatter line
            // records no gap.
            if (lastChatter != std::chrono::steady_clock::time_point())
                longestGapMs = std::max<double>(longestGapMs,
                                                std::chrono::duration<double, std::milli>(now - lastChatter).count());
            Send(junk);
            lastChatter = now;
            nextChatter = now + std::chrono::milliseconds(every);
        }
        pollfd p{pty.GetMasterFd(), POLLIN, 0};
        // While chatter is on, poll waits only 1 ms, so the timer is checked often enough to keep
        // the period close. Otherwise it waits 20 ms.
        const int wait = chatterMs > 0 ? 1 : 20;
        if (poll(&p, 1, wait) <= 0 || !(p.revents & POLLIN))
            continue;
        char buffer[512];
        size_t n = pty.Read(buffer, sizeof buffer, 0);
        // Either CR or LF ends a line. The second byte of a CR LF pair finds an empty line and is
        // skipped, so Handle never sees an empty line.
        for (size_t i = 0; i < n; ++i)
        {
            char c = buffer[i];
            if (c != '\r' && c != '\n')
            {
                line += c;
            }
            else if (!line.empty())
            {
                Handle(line);
                line.clear();
            }
        }
    }
}

void ScriptedUnit::Handle(const std::string& line)
{
    std::vector<std::string> answer;
    {
        std::lock_guard<std::mutex> lock(mutex);
        received.push_back(line);
        // For "Main?" the group is "Main". The prefix test needs "Main." with the dot, so a key
        // such as "MainZone.X" is not listed.
        if (line.back() == '?')
        {
            const std::string group = line.substr(0, line.size() - 1);
            for (const auto& s : settings)
                if (s.first.compare(0, group.size() + 1, group + ".") == 0)
                    answer.push_back(s.first + "=" + s.second);
            auto it = scripted.find(group);
            if (it != scripted.end())
                answer.insert(answer.end(), it->second.begin(), it->second.end());
            if (auto n = numbered.find(group); n != numbered.end())
                answer.push_back(group + ".Answer=" + std::to_string(++n->second));
        }
        else if (size_t eq = line.find('='); eq != std::string::npos)
        {
            for (auto& s : settings)
                if (s.first == line.substr(0, eq))
                {
                    s.second = line.substr(eq + 1);
                    answer.push_back(line);
                }
        }
    }
    // The answers are written after the lock is released, in the order they were collected.
    for (const auto& a : answer)
        Send(a);
}

void ScriptedUnit::Send(const std::string& line)
{
    // Each line is sent with CR LF after it.
    const std::string bytes = line + "\r\n";
    pty.Write(bytes.data(), bytes.size());
}
