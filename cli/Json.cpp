/*
 * Builds JSON text by joining strings, with no tree in between. CJsonObject appends each
 * "key":value pair to one string and also records the key, so Has can answer later. Key appends a
 * name even when it is already present, so a caller checks Has first if it must avoid a duplicate.
 * CJsonArray joins values that are already written, and JsonString turns wxString text into a
 * quoted, escaped JSON string.
 */
#include "cli/Json.h"

#include <cmath>
#include <cstdio>

std::string JsonString(const wxString& text)
{
    const wxScopedCharBuffer utf8 = text.utf8_str();
    std::string out = "\"";
    for (size_t i = 0; i < utf8.length(); ++i)
    {
        const unsigned char c = static_cast<unsigned char>(utf8.data()[i]);
        switch (c)
        {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            if (c < 0x20)
            {
                char escaped[8];
                std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
                out += escaped;
            }
            else
                out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

void CJsonObject::Key(const char* key)
{
    // A comma goes before every field except the first, so the object text never has a stray comma
    // at its end.
    if (!fields.empty())
        fields += ",";
    fields += JsonString(wxString::FromUTF8(key)) + ":";
    keys.emplace_back(key);
}

bool CJsonObject::Has(const char* key) const
{
    for (const std::string& known : keys)
        if (known == key)
            return true;
    return false;
}

CJsonObject& CJsonObject::Add(const char* key, const wxString& value)
{
    Key(key);
    fields += JsonString(value);
    return *this;
}

CJsonObject& CJsonObject::Add(const char* key, long long value)
{
    Key(key);
    fields += std::to_string(value);
    return *this;
}

CJsonObject& CJsonObject::Add(const char* key, double value)
{
    // NaN and the infinities cannot be written in JSON, so such a key gets null.
    if (!std::isfinite(value))
        return AddNull(key);
    Key(key);
    char text[64];
    // 3.0 is written "3" and 2.56 is written "2.6"; 1e16 is whole but not below 1e15, so it is
    // written with "%.1f" as "10000000000000000.0".
    if (value == std::floor(value) && std::fabs(value) < 1e15)
        std::snprintf(text, sizeof text, "%.0f", value);
    else
        std::snprintf(text, sizeof text, "%.1f", value);
    fields += text;
    return *this;
}

CJsonObject& CJsonObject::Add(const char* key, bool value)
{
    Key(key);
    fields += value ? "true" : "false";
    return *this;
}

CJsonObject& CJsonObject::AddNull(const char* key)
{
    Key(key);
    fields += "null";
    return *this;
}

CJsonObject& CJsonObject::AddRaw(const char* key, const std::string& value)
{
    Key(key);
    fields += value;
    return *this;
}

CJsonArray& CJsonArray::Add(const std::string& value)
{
    if (!items.empty())
        items += ",";
    items += value;
    return *this;
}

CJsonObject& AddText(CJsonObject& object, const char* key, const wxString& value)
{
    // Empty text is written as null, not as "", so a script can tell a value that is missing.
    return value.empty() ? object.AddNull(key) : object.Add(key, value);
}

CJsonObject& AddTexts(CJsonObject& object, std::initializer_list<std::pair<const char*, wxString>> fields)
{
    for (const auto& field : fields)
        AddText(object, field.first, field.second);
    return object;
}
