// qwj2-flash on several units at once: three virtual units updated by one
// run, one of them with a DSP that fails its first checksum, and how the
// units' statuses make the run's.
#include "FlashKit.h"

#include "cli/FlashOptions.h"
#include "cli/SeveralUnits.h"

#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

using flashtest::Events;
using flashtest::FlashRun;
using flashtest::StartUnit;

TEST(SeveralUnits, StatusOfTheRunFromTheUnits)
{
    const int ok = FLASH_OK, none = FLASH_NOT_FOUND, failed = FLASH_MODULE_FAILED, cannot = FLASH_CANNOT_UPDATE;
    const struct
    {
        std::vector<int> units;
        bool countMissing;
        int run;
    } cases[] = {
        {{ok, ok, ok}, false, ok},
        {{none, none}, false, none},
        {{}, false, none},
        // --all passes over a port without a unit; a port named is missed.
        {{none, ok}, false, ok},
        {{none, ok}, true, none},
        // A failed module anywhere outranks what came before it.
        {{cannot, ok, failed}, false, failed},
        {{none, failed}, true, failed},
        {{ok, cannot, FLASH_CANCELLED}, false, cannot},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.run, CombinedStatus(c.units, c.countMissing)) << ::testing::PrintToString(c.units);
}

TEST(SeveralUnits, ThreeUnitsAtOnceOneWithAFaultyDsp)
{
    const struct
    {
        const char* onError;
        int status;
        const char* faultyResult;
    } cases[] = {
        {"retry", FLASH_OK, "Program OK"},
        {"abort", FLASH_MODULE_FAILED, "Checksum Error"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.onError);
        TempDir folder;
        const std::vector<std::string> serials{"QWJ2000301", "QWJ2000302", "QWJ2000303"};
        std::vector<std::unique_ptr<vu::CVirtualUnit>> units;
        std::vector<std::string> args{"update", "--json", "--yes", "--on-error", c.onError};
        for (size_t i = 0; i < serials.size(); ++i)
        {
            vu::UnitOptions options;
            options.serial = serials[i];
            options.stateDir = folder.File("unit" + std::to_string(i));
            units.push_back(StartUnit(folder, options));
            args.push_back("--port");
            args.push_back(units.back()->SlavePath());
        }
        vu::CVirtualUnit& faulty = *units[1];
        FlashRun run(folder, args);
        // The fault is set once the faulty unit's main controller has its
        // result, so that it is its DSP's first attempt that meets it.
        const std::string mainDone = "\"event\":\"result\",\"module\":\"Main\"";
        ASSERT_TRUE(run.WaitUntil([&] {
            for (size_t at = run.out.find(mainDone); at != std::string::npos; at = run.out.find(mainDone, at + 1))
            {
                const size_t end = run.out.find('\n', at);
                if (end != std::string::npos && run.out.substr(at, end - at).find(serials[1]) != std::string::npos)
                    return true;
            }
            return false;
        }));
        vu::UnitFaults once;
        once.items["dsp-bad-sum"] = 0;
        faulty.SetFaults({}, once);
        ASSERT_EQ(c.status, run.Wait()) << run.err;

        // Every event about a unit names its port and serial number.
        std::map<std::string, std::string> serialOf;
        for (size_t i = 0; i < units.size(); ++i)
            serialOf[units[i]->SlavePath()] = serials[i];
        bool ok = false;
        for (const JsonValue& event : JsonLines(run.out, &ok))
        {
            if (event["event"].text == "run")
                continue;
            ASSERT_TRUE(event.Has("port") && event.Has("serial")) << event["event"].text;
            // Null only while the unit is being found, before it said it.
            if (event["serial"].type == JsonValue::Type::Null)
                EXPECT_EQ(JsonValue::Type::Null, event["module"].type) << event["event"].text;
            else
                EXPECT_EQ(serialOf[event["port"].text], event["serial"].text) << event["event"].text;
        }
        EXPECT_TRUE(ok);

        // The two others end well whatever the faulty one does.
        std::map<std::string, std::vector<std::string>> results;
        for (const JsonValue& result : Events(run.out, "result"))
            results[result["serial"].text].push_back(result["result"].text);
        const std::vector<std::string> good{"Program OK", "Program OK"};
        EXPECT_EQ(good, results[serials[0]]);
        EXPECT_EQ(good, results[serials[2]]);
        EXPECT_EQ((std::vector<std::string>{"Program OK", c.faultyResult}), results[serials[1]]);
        const std::vector<JsonValue> questions = Events(run.out, "question");
        ASSERT_EQ(1u, questions.size());
        EXPECT_EQ(serials[1], questions[0]["serial"].text);
        // Every main controller was programmed once, whatever the DSP did.
        for (const auto& unit : units)
            EXPECT_EQ(1u, unit->Counters().programmingsCompleted);

        // Each unit's log lines carry its port, and its settings file its
        // serial number: three files, each named once.
        const std::string log = run.Log();
        std::set<std::string> files;
        for (size_t i = 0; i < units.size(); ++i)
        {
            const std::string said = "]: " + std::string(UnitLogPrefix(units[i]->SlavePath()).utf8_str()) +
                                     "user settings saved to ";
            const size_t at = log.find(said);
            ASSERT_NE(std::string::npos, at) << log;
            const std::string file = log.substr(at + said.size(), log.find('\n', at) - at - said.size());
            EXPECT_NE(std::string::npos, file.find("/" + serials[i] + "-")) << file;
            files.insert(file);
            EXPECT_EQ(std::string::npos, log.find(said, at + 1)) << "a second settings file for " << serials[i];
        }
        EXPECT_EQ(3u, files.size());
        // The DSP's retry or stop is in the faulty unit's lines alone.
        const std::string faultyPrefix = std::string(UnitLogPrefix(faulty.SlavePath()).utf8_str());
        size_t lineStart = log.find("checksum error");
        ASSERT_NE(std::string::npos, lineStart) << log;
        lineStart = log.rfind('\n', lineStart) + 1;
        EXPECT_NE(std::string::npos, log.substr(lineStart, log.find('\n', lineStart) - lineStart).find(faultyPrefix));
    }
}

} // namespace
