// A CComPort opened on a pseudo-terminal, with the far end played by a
// script: each step waits, then writes its bytes from a thread of its own.
#pragma once

#include "OutcomeChecks.h"
#include "link/ComPort.h"
#include "unit/Pty.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

struct PeerStep
{
    unsigned delayMs; // after the previous step
    std::string bytes;
};

class PtyLink : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(pty.IsOk()) << pty.GetError();
        ASSERT_TRUE(Holds(port.Open(pty.GetSlavePath(), 115200)));
    }

    void TearDown() override
    {
        if (peer.joinable())
            peer.join();
    }

    void Play(std::vector<PeerStep> steps)
    {
        if (peer.joinable())
            peer.join();
        peer = std::thread([this, steps = std::move(steps)] {
            for (const auto& s : steps)
            {
                std::this_thread::sleep_for(std::chrono::milliseconds(s.delayMs));
                pty.Write(s.bytes.data(), s.bytes.size());
            }
        });
    }

    // Bytes reach the slave through the kernel's work queue, a moment after
    // the master wrote them. Waiting for one marker byte makes sure whatever
    // was written with it is buffered before a test reads with time-out 0.
    void SendBuffered(const std::string& bytes)
    {
        std::string all = "!" + bytes;
        ASSERT_TRUE(pty.Write(all.data(), all.size()));
        uint8_t marker = 0;
        ASSERT_TRUE(port.Read(&marker, 1, nullptr, 1000));
        ASSERT_EQ('!', marker);
    }

    // What the host has written, as the far end receives it: count bytes,
    // and whatever else is already waiting.
    std::string FromHost(size_t count, unsigned timeoutMs = 500)
    {
        std::string got(count + 64, '\0');
        size_t n = pty.Read(&got[0], count, timeoutMs);
        n += pty.Read(&got[n], 64, 0);
        got.resize(n);
        return got;
    }

    static long MsSince(std::chrono::steady_clock::time_point start)
    {
        return static_cast<long>(
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count());
    }

    CPty pty;
    CComPort port;
    std::thread peer;
};
