// The JSON that qwj2-flash writes, held against what its manual page says of
// it (see JsonDocument.h).
#include "FlashKit.h"
#include "JsonDocument.h"

#include "cli/FlashOptions.h"

#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

using flashtest::FlashRun;
using flashtest::StartUnit;
using jsondoc::CheckRun;
using jsondoc::JsonDocument;
using jsondoc::ReadDocument;

TEST(FlashJson, EveryObjectIsAsTheManualPageSays)
{
    std::string problem;
    const JsonDocument doc = ReadDocument(&problem);
    ASSERT_EQ("", problem);
    EXPECT_EQ(kJsonSchema, doc.schema) << "the page names the schema the program writes";
    ASSERT_GE(doc.events.size(), 15u) << "the page's events were not found";

    // A whole update: the DSP refuses its first checksum (a question,
    // retried), the network module waits for Start (--yes).
    TempDir folder;
    vu::UnitOptions options = flashtest::VideoModuleUnit("v2.14", "v1.03", "v1.10", "v3.6.1");
    options.onceFaults.items["dsp-bad-sum"] = 0;
    auto unit = StartUnit(folder, options);
    FlashRun update(folder, {"update", "--json", "--yes", "--on-error", "retry", "--port", unit->SlavePath()});
    EXPECT_EQ(FLASH_OK, update.Wait()) << update.err;
    const std::set<std::string> seen = CheckRun(doc, update.out);
    for (const char* event :
         {"run", "status", "progress", "unit", "question", "startQuestion", "start", "result", "summary"})
        EXPECT_EQ(1u, seen.count(event)) << "no " << event << " event in\n" << update.out;

    // The other commands' own events.
    FlashRun missing(folder, {"detect", "--json", "--port", folder.File("no-such-port")});
    EXPECT_EQ(FLASH_NOT_FOUND, missing.Wait());
    EXPECT_EQ(1u, CheckRun(doc, missing.out).count("notFound")) << missing.out;
    FlashRun save(folder, {"settings", "save", folder.File("s.txt"), "--json", "--port", unit->SlavePath()});
    EXPECT_EQ(FLASH_OK, save.Wait()) << save.err;
    EXPECT_EQ(1u, CheckRun(doc, save.out).count("settingsSaved")) << save.out;
}

// A run of several units: a unit whose network module waits for Start, one
// whose DSP refuses its first checksum, and a port named where no unit is.
// Every event is as the page says, with the port and serial number of the
// unit it is about.
TEST(FlashJson, EveryEventOfSeveralUnitsNamesItsUnit)
{
    std::string problem;
    const JsonDocument doc = ReadDocument(&problem);
    ASSERT_EQ("", problem);
    ASSERT_EQ(2u, doc.severalUnits.size()) << "the page's fields of several units were not found";

    TempDir folder;
    vu::UnitOptions velmo = flashtest::VideoModuleUnit("v9.99", "v9.99", "v9.99", "v3.6.1");
    velmo.serial = "QWJ2000321";
    velmo.stateDir = folder.File("velmo");
    vu::UnitOptions dsp;
    dsp.serial = "QWJ2000322";
    dsp.stateDir = folder.File("dsp");
    dsp.versions = {{"Main.Version", "v9.99"}, {"DSP.Version", "v1.03"}};
    dsp.onceFaults.items["dsp-bad-sum"] = 0;
    auto first = StartUnit(folder, velmo);
    auto second = StartUnit(folder, dsp);
    const std::map<std::string, std::string> serialOf{
        {first->SlavePath(), velmo.serial}, {second->SlavePath(), dsp.serial}, {folder.File("no-such-port"), ""}};
    std::vector<std::string> args{"update", "--json", "--yes", "--on-error", "retry"};
    for (const auto& [port, serial] : serialOf)
    {
        args.push_back("--port");
        args.push_back(port);
    }
    FlashRun update(folder, args);
    // The port without a unit is the first status other than success.
    EXPECT_EQ(FLASH_NOT_FOUND, update.Wait()) << update.err;

    const std::set<std::string> seen = CheckRun(doc, update.out, true);
    for (const char* event :
         {"run", "status", "progress", "unit", "notFound", "question", "startQuestion", "start", "result", "summary"})
        EXPECT_EQ(1u, seen.count(event)) << "no " << event << " event in\n" << update.out;
    bool ok = false;
    for (const JsonValue& event : JsonLines(update.out, &ok))
    {
        if (event["event"].text == "run")
            continue;
        const auto unit = serialOf.find(event["port"].text);
        ASSERT_NE(serialOf.end(), unit) << event["event"].text << " on " << event["port"].text;
        if (event["serial"].type != JsonValue::Type::Null)
            EXPECT_EQ(unit->second, event["serial"].text) << event["event"].text;
        else
            EXPECT_EQ(JsonValue::Type::Null, event["module"].type) << event["event"].text;
    }
    EXPECT_TRUE(ok);
}

} // namespace
