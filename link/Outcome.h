// The one way the display-free code says how an operation went.
#pragma once

#include <wx/string.h>

namespace qwj {

// Either ok, or failed with a reason a person can read: the text the caller
// logs or shows as it is (translated already where it is meant for the
// user), naming the file, the line or the system's error where there is one.
// Test it as a bool; a failure is never silently dropped.
class [[nodiscard]] Outcome
{
public:
    Outcome() = default;
    static Outcome Ok() { return Outcome(); }
    static Outcome Failed(const wxString& reason) { return Outcome(reason); }

    explicit operator bool() const { return ok; }
    // Why it failed; empty when it did not.
    const wxString& Reason() const { return reason; }

private:
    explicit Outcome(const wxString& why) : ok(false), reason(why) {}

    bool ok = true;
    wxString reason;
};

} // namespace qwj
