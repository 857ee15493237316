/*
 * Plays the network module's loader, which only talks over the line: after the host's start bytes
 * it asks two questions, then sends scripted status lines one status interval apart. Faults choose
 * the path. An error status still ends the exchange as completed, so the unit does not wait out
 * the host.
 */
#include "unit/SessionVelmo.h"

#include "firmware/EmbeddedBlocks.h"

namespace vu {

namespace {

constexpr unsigned kStatusMs = 1000; // between two status lines
constexpr int kSteps = 4;
constexpr int kFailingStep = 2;

// An error code the fault gives, as a positive number the status line can carry.
long ErrorCode(const CSessionIo& io, const char* fault)
{
    long e = io.FaultValue(fault, 1);
    // An absent, zero or negative value gives 1: velmo-error=0 reports error 1, and velmo-error=7
    // reports 7.
    return e > 0 ? e : 1;
}

std::string Status(int k, int a, int b, int c, long e)
{
    return "Velmo.Status=S" + std::to_string(k) + "," + std::to_string(a) + "," + std::to_string(b) + "," +
           std::to_string(c) + "," + std::to_string(e);
}

class CVelmoSession : public CLoaderSession
{
public:
    CVelmoSession() : CLoaderSession("Main.Upgrade=Velmo", 2187, "velmo-", blocks::kVelmoLoader) {}

protected:
    bool Exchange(CSessionIo& io, UnitMemory& memory) override
    {
        // The host waits 5 s before it starts the module.
        uint8_t start[2];
        // Ten silence lengths before the first byte cover the host's pause; any start other than
        // 0x00 0x03 breaks off.
        if (!io.ReceiveAfter(start, 2, 10 * io.SilenceMs()) || start[0] != 0x00 || start[1] != 0x03)
            return false;

        std::string model, tag;
        if (!Ask(io, "Main.Model?", "Main.Model=", model) || !Ask(io, "Velmo.Status=S2,-1", "Tag=", tag))
            return false;
        if (io.Fault("silent"))
            return false;

        // server-error implies no USB image, so it takes the server path.
        const bool usb = !io.Fault("no-usb") && !io.Fault("server-error");
        if (usb)
            Say(io, Status(1, 1, 2, 100, 0));
        else
        {
            Say(io, Status(1, 0, 0, 0, 8));
            if (io.Fault("server-error"))
            {
                Say(io, Status(1, 1, 1, 0, ErrorCode(io, "server-error")));
                return true;
            }
            Say(io, Status(1, 1, 1, 50, 0));
            Say(io, Status(1, 1, 1, 100, 0));
        }

        Say(io, Status(2, 1, 1, 100, 0));
        // Each of the four steps reports 0, 50 and 100 percent, twelve lines; the error fault cuts
        // in at step 2, 50 percent.
        for (int step = 1; step <= kSteps; ++step)
            for (int percent = 0; percent <= 100; percent += 50)
            {
                if (io.Stopped())
                    return false;
                if (step == kFailingStep && percent == 50 && io.Fault("error"))
                {
                    Say(io, Status(2, step, kSteps, percent, ErrorCode(io, "error")));
                    return true;
                }
                Say(io, Status(2, step, kSteps, percent, 0));
            }
        // A tag of 1.2 becomes v1.2, and v1.2 stays as it is; the version is set only when the run
        // reaches this point.
        if (!tag.empty())
            memory.versions["Velmo.Version"] = tag[0] == 'v' ? tag : "v" + tag;
        return true;
    }

private:
    // Sends a question and waits for the host's line that starts with the
    // answer's key; other lines are passed over.
    static bool Ask(CSessionIo& io, const std::string& question, const std::string& key, std::string& value)
    {
        io.SendLine(question);
        std::string text;
        // Silence, or 256 characters with no line end, makes the question fail.
        while (io.ReceiveLine(text))
            if (text.compare(0, key.size(), key) == 0)
            {
                value = text.substr(key.size());
                return true;
            }
        return false;
    }

    static void Say(CSessionIo& io, const std::string& status)
    {
        io.Wait(kStatusMs);
        io.SendLine(status);
    }
};

} // namespace

std::unique_ptr<CLoaderSession> MakeVelmoSession()
{
    return std::make_unique<CVelmoSession>();
}

} // namespace vu
