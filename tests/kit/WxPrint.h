// Lets GoogleTest print wxString as text in failure messages.
#pragma once

#include <wx/string.h>

#include <ostream>

inline void PrintTo(const wxString& text, std::ostream* os)
{
    *os << '"' << text.utf8_string() << '"';
}
