// The JSON that qwj2-flash writes, held against what its manual page says of
// it: the events and fields are read from the page's source, and every
// object of real runs must be a documented event with exactly the documented
// fields, each of a documented type.
#include "FlashKit.h"

#include "cli/FlashOptions.h"

#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>

namespace {

using flashtest::FlashRun;
using flashtest::StartUnit;

// Field path ("versions.main", "modules[].key") to the types it may have:
// "string", "number", "boolean", "object", "array of objects", "array of
// strings", "null".
using Fields = std::map<std::string, std::set<std::string>>;

struct JsonDocument
{
    int schema = -1;
    std::map<std::string, Fields> events;
};

JsonDocument ReadDocument(std::string* problem)
{
    std::ifstream in(QWJ_SOURCE_DIR "/packaging/man/qwj2-flash.1.in");
    std::stringstream whole;
    whole << in.rdbuf();
    const std::string text = whole.str();
    JsonDocument doc;
    const size_t start = text.find("\n.SH JSON OUTPUT\n");
    if (start == std::string::npos)
    {
        *problem = "no JSON OUTPUT section";
        return doc;
    }
    const size_t end = text.find("\n.SH ", start + 1);
    std::istringstream section(text.substr(start, end - start));

    const std::regex schemaLine(R"(schema is \\fB(\d+)\\fR)");
    const std::regex eventLine(R"re(^\.SS "event: (\w+)"$)re");
    const std::regex fieldLine(R"(^\\fB([A-Za-z.\[\]]+)\\fR \(([a-z ]+)\)$)");
    std::string line, event, previous;
    std::smatch m;
    while (std::getline(section, line))
    {
        if (std::regex_search(line, m, schemaLine))
            doc.schema = std::stoi(m[1]);
        else if (std::regex_match(line, m, eventLine))
            event = m[1];
        else if (previous == ".TP" && std::regex_match(line, m, fieldLine))
        {
            if (event.empty())
                *problem = "a field before the first event: " + line;
            std::string types = m[2];
            std::set<std::string>& allowed = doc.events[event][m[1]];
            for (size_t at; (at = types.find(" or ")) != std::string::npos; types.erase(0, at + 4))
                allowed.insert(types.substr(0, at));
            allowed.insert(types);
        }
        previous = line;
    }
    return doc;
}

std::string TypeOf(const JsonValue& v)
{
    switch (v.type)
    {
    case JsonValue::Type::Null:
        return "null";
    case JsonValue::Type::Bool:
        return "boolean";
    case JsonValue::Type::Number:
        return "number";
    case JsonValue::Type::String:
        return "string";
    case JsonValue::Type::Object:
        return "object";
    case JsonValue::Type::Array:
        break;
    }
    if (v.items.empty())
        return "array";
    return v.items[0].type == JsonValue::Type::Object ? "array of objects" : "array of strings";
}

// What in object (at prefix of the event's fields) the document does not
// say, or says otherwise; one line each.
void Check(const JsonValue& object, const Fields& fields, const std::string& prefix, std::string& wrong)
{
    static const std::regex key("[A-Za-z]+");
    for (const auto& [name, value] : object.fields)
    {
        const std::string path = prefix + name;
        if (!std::regex_match(name, key))
            wrong += "key \"" + path + "\" is not letters only\n";
        const auto documented = fields.find(path);
        if (documented == fields.end())
        {
            wrong += "undocumented field " + path + "\n";
            continue;
        }
        std::string type = TypeOf(value);
        const std::set<std::string>& allowed = documented->second;
        // An empty array fits either kind.
        const bool fits = type == "array" ? allowed.count("array of objects") || allowed.count("array of strings")
                                          : allowed.count(type) != 0;
        if (!fits)
            wrong += path + " is " + type + "\n";
        if (type == "object")
            Check(value, fields, path + ".", wrong);
        for (const JsonValue& item : value.items)
        {
            if (allowed.count("array of objects") && item.type == JsonValue::Type::Object)
                Check(item, fields, path + "[].", wrong);
            else if (!allowed.count("array of strings") || item.type != JsonValue::Type::String)
                wrong += path + " holds a " + TypeOf(item) + "\n";
        }
    }
    // Every field documented at this level is there, null or not.
    for (const auto& [path, types] : fields)
        if (path.compare(0, prefix.size(), prefix) == 0 &&
            path.find_first_of(".[", prefix.size()) == std::string::npos && !object.Has(path.substr(prefix.size())))
            wrong += "missing field " + path + "\n";
}

// Every line of a run's output against the document; the events seen.
std::set<std::string> CheckRun(const JsonDocument& doc, const std::string& output)
{
    bool ok = false;
    const std::vector<JsonValue> objects = JsonLines(output, &ok);
    EXPECT_TRUE(ok) << "not one JSON object per line:\n" << output;
    std::vector<std::string> lines;
    std::istringstream split(output);
    for (std::string line; std::getline(split, line);)
        if (!line.empty())
            lines.push_back(line);
    std::set<std::string> seen;
    for (size_t i = 0; i < objects.size(); ++i)
    {
        const JsonValue& object = objects[i];
        const std::string event = object["event"].text;
        seen.insert(event);
        if (i == 0)
        {
            EXPECT_EQ("run", event) << "the first object";
            EXPECT_EQ(doc.schema, object["schema"].number) << "the schema is the documented one";
        }
        const auto documented = doc.events.find(event);
        if (documented == doc.events.end())
        {
            ADD_FAILURE() << "undocumented event \"" << event << "\"";
            continue;
        }
        std::string wrong;
        Check(object, documented->second, "", wrong);
        EXPECT_EQ("", wrong) << "in line " << i + 1 << ": " << lines.at(i);
    }
    return seen;
}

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

} // namespace
