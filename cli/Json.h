// One JSON object, written field by field into a single line.
#pragma once

#include <wx/string.h>

#include <cstdint>
#include <initializer_list>
#include <utility>
#include <string>
#include <vector>

class CJsonObject
{
public:
    CJsonObject& Add(const char* key, const wxString& value);
    CJsonObject& Add(const char* key, const char* value) { return Add(key, wxString::FromUTF8(value)); }
    CJsonObject& Add(const char* key, long long value);
    CJsonObject& Add(const char* key, int value) { return Add(key, static_cast<long long>(value)); }
    CJsonObject& Add(const char* key, uint64_t value) { return Add(key, static_cast<long long>(value)); }
    // Whole numbers are written without a fraction, others with up to one
    // decimal place.
    CJsonObject& Add(const char* key, double value);
    CJsonObject& Add(const char* key, bool value);
    CJsonObject& AddNull(const char* key);
    // value is JSON already (an object or an array).
    CJsonObject& AddRaw(const char* key, const std::string& value);

    // Whether a field of this name has been added (at the top level).
    bool Has(const char* key) const;

    // The object as one line of UTF-8, without a line end.
    std::string Text() const { return "{" + fields + "}"; }

private:
    void Key(const char* key);

    std::string fields;
    std::vector<std::string> keys;
};

// A JSON array of already written values.
class CJsonArray
{
public:
    CJsonArray& Add(const std::string& value);
    CJsonArray& Add(const CJsonObject& object) { return Add(object.Text()); }
    std::string Text() const { return "[" + items + "]"; }

private:
    std::string items;
};

// A JSON string, or null for a value that is not there (empty).
CJsonObject& AddText(CJsonObject& object, const char* key, const wxString& value);
// Several of them, in order.
CJsonObject& AddTexts(CJsonObject& object, std::initializer_list<std::pair<const char*, wxString>> fields);

// The text as a JSON string, quotes included.
std::string JsonString(const wxString& text);
