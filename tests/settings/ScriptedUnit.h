// A small stand-in for the unit on a pseudo-terminal, for the settings rules
// that need lines no real unit sends any more (older item names, stray lines).
// It answers group queries from its own settings plus scripted lines, applies
// and echoes settings, and records every line the host sent.
#pragma once

#include "unit/Pty.h"

#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

class ScriptedUnit
{
public:
    using Settings = std::vector<std::pair<std::string, std::string>>;

    ScriptedUnit();
    ~ScriptedUnit();

    const std::string& Path() const { return pty.GetSlavePath(); }

    // What the unit holds, in the order it lists it.
    void SetSettings(const Settings& settings);
    // Lines sent, after the group's settings, in answer to "group?".
    void AddLines(const std::string& group, const std::vector<std::string>& lines);
    // Every answer to "group?" ends with "group.Answer=k", k counting the
    // answers from 1: no two dumps agree.
    void NumberAnswers(const std::string& group);
    // From now on, the line every everyMs (real time), whatever the host
    // does: a line that keeps talking.
    void Chatter(const std::string& line, unsigned everyMs);
    // The longest the chatter has kept quiet between two lines (a busy
    // machine may hold its thread back), in real milliseconds.
    double LongestChatterGapMs() const { return longestGapMs; }
    // Every non-empty line the host sent, in order.
    std::vector<std::string> Received() const;
    void ClearReceived();

private:
    void Run();
    void Handle(const std::string& line);
    void Send(const std::string& line);

    CPty pty;
    mutable std::mutex mutex;
    Settings settings;
    std::map<std::string, std::vector<std::string>> scripted;
    std::vector<std::string> received;
    std::map<std::string, int> numbered;
    std::string chatter;
    std::atomic<unsigned> chatterMs{0};
    std::atomic<double> longestGapMs{0};
    std::atomic<bool> stop{false};
    std::thread thread;
};
