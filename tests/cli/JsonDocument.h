// What the manual page says of qwj2-flash's JSON output, read from the
// page's source (the events, their fields and each field's types), and real
// runs' output held against it: every object must be a documented event
// with exactly the documented fields, each of a documented type.
#pragma once

#include "JsonReader.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace jsondoc {

// Field path ("versions.main", "modules[].key") to the types it may have:
// "string", "number", "boolean", "object", "array of objects", "array of
// strings", "null".
using Fields = std::map<std::string, std::set<std::string>>;

struct JsonDocument
{
    int schema = -1;
    std::map<std::string, Fields> events;
    // What every event but run also carries in a run of several units.
    Fields severalUnits;
};

inline JsonDocument ReadDocument(std::string* problem)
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
    std::string line, previous;
    Fields* fields = nullptr; // of the subsection being read
    std::smatch m;
    while (std::getline(section, line))
    {
        if (std::regex_search(line, m, schemaLine))
            doc.schema = std::stoi(m[1]);
        else if (std::regex_match(line, m, eventLine))
            fields = &doc.events[m[1]];
        else if (line == ".SS \"Several units\"")
            fields = &doc.severalUnits;
        else if (line.compare(0, 4, ".SS ") == 0)
            fields = nullptr;
        else if (previous == ".TP" && std::regex_match(line, m, fieldLine))
        {
            std::string types = m[2];
            std::set<std::string> allowed;
            for (size_t at; (at = types.find(" or ")) != std::string::npos; types.erase(0, at + 4))
                allowed.insert(types.substr(0, at));
            allowed.insert(types);
            if (fields)
                (*fields)[m[1]].insert(allowed.begin(), allowed.end());
            else
                *problem = "a field outside an event: " + line;
        }
        previous = line;
    }
    return doc;
}

inline std::string TypeOf(const JsonValue& v)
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
inline void Check(const JsonValue& object, const Fields& fields, const std::string& prefix, std::string& wrong)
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

// Every line of a run's output against the document (of a run of several
// units with several); the events seen.
inline std::set<std::string> CheckRun(const JsonDocument& doc, const std::string& output, bool several = false)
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
        Fields fields = documented->second;
        if (several && event != "run")
            for (const auto& [path, types] : doc.severalUnits)
                fields[path].insert(types.begin(), types.end());
        std::string wrong;
        Check(object, fields, "", wrong);
        EXPECT_EQ("", wrong) << "in line " << i + 1 << ": " << lines.at(i);
    }
    return seen;
}

} // namespace jsondoc
