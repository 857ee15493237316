// Reads the JSON lines qwj2-flash writes, for the tests to look into. Enough
// of JSON for that: objects, arrays, strings (with the escapes the program
// writes), numbers, true, false, null.
#pragma once

#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

// One parsed JSON value. Only the members that fit type carry meaning; the rest keep their
// defaults (false, 0, empty). Object keys are held in a std::map, so they come back sorted, not in
// the order they were written.
struct JsonValue
{
    enum class Type
    {
        Null,
        Bool,
        Number,
        String,
        Array,
        Object
    };
    // A value built by default is null. Value leaves it that way for the literal null, and
    // operator[] hands one back for a missing key.
    Type type = Type::Null;
    bool boolean = false;
    double number = 0;
    std::string text;
    std::vector<JsonValue> items;
    std::map<std::string, JsonValue> fields;

    bool Has(const std::string& key) const { return fields.count(key) != 0; }
    // A missing field reads as null.
    const JsonValue& operator[](const std::string& key) const
    {
        // The one static null outlives every call, so the returned reference stays valid. A chain
        // such as event["a"]["b"] over missing fields keeps reading null instead of failing.
        static const JsonValue null;
        auto it = fields.find(key);
        return it == fields.end() ? null : it->second;
    }
};

// A recursive reader over one string. at is the offset of the next unread character, and each
// helper moves it past what it accepted. The constructor is private, so readers are made by Parse.
class JsonReader
{
public:
    // False (with the offset in *where) when text is not one JSON value.
    static bool Parse(const std::string& text, JsonValue& value, size_t* where = nullptr)
    {
        JsonReader reader(text);
        // The comma runs Skip before the comparison, so trailing whitespace is allowed but nothing
        // else. For "{} x", Value stops at 2, Skip passes the space to 3, and 3 is short of the
        // size 4, so the parse fails.
        const bool ok = reader.Value(value) && (reader.Skip(), reader.at == text.size());
        // Set on failure too, to where reading stopped.
        if (where)
            *where = reader.at;
        return ok;
    }

private:
    explicit JsonReader(const std::string& text) : text(text) {}

    // Only the four JSON whitespace characters are skipped.
    void Skip()
    {
        while (at < text.size() && (text[at] == ' ' || text[at] == '\t' || text[at] == '\n' || text[at] == '\r'))
            ++at;
    }
    // Take skips whitespace first, so callers need not. On a mismatch, at is left after the
    // skipped whitespace.
    bool Take(char c)
    {
        Skip();
        if (at < text.size() && text[at] == c)
        {
            ++at;
            return true;
        }
        return false;
    }
    // Word does not skip whitespace; Value calls Skip before trying the literals.
    bool Word(const char* word)
    {
        const std::string w(word);
        if (text.compare(at, w.size(), w) != 0)
            return false;
        at += w.size();
        return true;
    }
    // Bytes between the quotes are copied raw, so UTF-8 passes through as it stands. Only
    // backslash escapes are turned into their character.
    bool String(std::string& out)
    {
        if (!Take('"'))
            return false;
        while (at < text.size() && text[at] != '"')
        {
            char c = text[at++];
            if (c == '\\')
            {
                if (at >= text.size())
                    return false;
                const char e = text[at++];
                // plain and meant line up: the escape letter's index in plain picks the byte in
                // meant. For example, n is at 5 in both and gives a newline.
                const std::string plain = "\"\\/bfnrt";
                const std::string meant = "\"\\/\b\f\n\r\t";
                if (e == 'u')
                {
                    if (at + 4 > text.size())
                        return false;
                    // The four characters are read as hex, so "001b" gives 27.
                    const long code = std::strtol(text.substr(at, 4).c_str(), nullptr, 16);
                    at += 4;
                    if (code >= 0x80)
                        return false; // the program escapes control characters only
                    c = static_cast<char>(code);
                }
                else if (plain.find(e) != std::string::npos)
                    c = meant[plain.find(e)];
                else
                    return false;
            }
            out += c;
        }
        // An unclosed string runs the loop to the end of text, and this Take then fails.
        return Take('"');
    }
    bool Value(JsonValue& v)
    {
        Skip();
        if (at >= text.size())
            return false;
        const char c = text[at];
        // Empty braces return at once. Otherwise key, colon and value repeat while a comma
        // follows, so a comma just before the closing brace fails in String.
        if (c == '{')
        {
            ++at;
            v.type = JsonValue::Type::Object;
            if (Take('}'))
                return true;
            do
            {
                std::string key;
                JsonValue item;
                if (!String(key) || !Take(':') || !Value(item))
                    return false;
                // A repeated key keeps the value read last.
                v.fields[key] = item;
            } while (Take(','));
            return Take('}');
        }
        if (c == '[')
        {
            // Arrays follow the same pattern as objects, with items kept in the order read.
            ++at;
            v.type = JsonValue::Type::Array;
            if (Take(']'))
                return true;
            do
            {
                JsonValue item;
                if (!Value(item))
                    return false;
                v.items.push_back(item);
            } while (Take(','));
            return Take(']');
        }
        if (c == '"')
        {
            v.type = JsonValue::Type::String;
            return String(v.text);
        }
        if (Word("true"))
        {
            v.type = JsonValue::Type::Bool;
            v.boolean = true;
            return true;
        }
        if (Word("false"))
        {
            v.type = JsonValue::Type::Bool;
            return true;
        }
        // null keeps v as built, of type Null.
        if (Word("null"))
            return true;
        // Anything else must be a number. strtod reads from at up to the first character it cannot
        // use, such as ',' or '}'. If it reads none, no value starts here.
        char* end = nullptr;
        v.number = std::strtod(text.c_str() + at, &end);
        if (end == text.c_str() + at)
            return false;
        v.type = JsonValue::Type::Number;
        // at moves past what strtod read, found from its end pointer.
        at = static_cast<size_t>(end - text.c_str());
        return true;
    }

    // The reader holds a reference, so the string must outlive it. It does, because the reader
    // exists only inside Parse.
    const std::string& text;
    size_t at = 0;
};

// Every line of output as JSON; a line that is not fails the test that
// reads it (through ok).
inline std::vector<JsonValue> JsonLines(const std::string& output, bool* ok)
{
    // Each non-empty line gets one entry, even one that fails or is not an object. That keeps
    // entry i matched with the i-th non-empty line, which CheckRun pairs with the line it prints.
    std::vector<JsonValue> events;
    *ok = true;
    size_t start = 0;
    while (start < output.size())
    {
        size_t end = output.find('\n', start);
        if (end == std::string::npos)
            end = output.size();
        const std::string line = output.substr(start, end - start);
        // end + 1 steps past the newline; with no final newline, end is the size and the loop
        // stops. For "a\n\nb", the lines are "a", an empty line that is skipped, and "b".
        start = end + 1;
        if (line.empty())
            continue;
        JsonValue value;
        if (!JsonReader::Parse(line, value) || value.type != JsonValue::Type::Object)
            *ok = false;
        events.push_back(value);
    }
    return events;
}
