#include "ScriptedUnit.h"

#include <poll.h>

ScriptedUnit::ScriptedUnit() : thread([this] { Run(); }) {}

ScriptedUnit::~ScriptedUnit()
{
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
    auto& to = scripted[group];
    to.insert(to.end(), lines.begin(), lines.end());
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
    while (!stop)
    {
        pollfd p{pty.GetMasterFd(), POLLIN, 0};
        if (poll(&p, 1, 20) <= 0 || !(p.revents & POLLIN))
            continue;
        char buffer[512];
        size_t n = pty.Read(buffer, sizeof buffer, 0);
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
        if (line.back() == '?')
        {
            const std::string group = line.substr(0, line.size() - 1);
            for (const auto& s : settings)
                if (s.first.compare(0, group.size() + 1, group + ".") == 0)
                    answer.push_back(s.first + "=" + s.second);
            auto it = scripted.find(group);
            if (it != scripted.end())
                answer.insert(answer.end(), it->second.begin(), it->second.end());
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
    for (const auto& a : answer)
        Send(a);
}

void ScriptedUnit::Send(const std::string& line)
{
    const std::string bytes = line + "\r\n";
    pty.Write(bytes.data(), bytes.size());
}
