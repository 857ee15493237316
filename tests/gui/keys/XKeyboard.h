// Keys typed on the X server through XTest, as a keyboard types them: the
// events reach whichever window has the display's keyboard focus and go
// through the toolkit exactly as a person's would. X's own headers stay in
// XKeyboard.cpp (their macros clash with the test framework's names).
#pragma once

#include <string>
#include <vector>

class CXKeyboard
{
public:
    // Opens its own connection to $DISPLAY; IsOk() says whether XTest is there.
    CXKeyboard();
    ~CXKeyboard();
    CXKeyboard(const CXKeyboard&) = delete;
    CXKeyboard& operator=(const CXKeyboard&) = delete;

    bool IsOk() const { return display != nullptr && error.empty(); }
    const std::string& GetError() const { return error; }

    // The viewable top-level window of this process with this title; 0 when
    // there is none (yet).
    unsigned long FindTopLevel(const std::string& title) const;
    // Whether the keyboard focus is on window or on a window inside it.
    bool HasFocus(unsigned long window) const;
    // Gives window the keyboard focus; it must be viewable.
    void Focus(unsigned long window);

    // Presses the keys in order, then releases them in releaseOrder. Keys are
    // key symbol names ("Control_L", "Shift_L", "l"). False (GetError says
    // which) for a name the keyboard map lacks.
    bool Chord(const std::vector<std::string>& press, const std::vector<std::string>& releaseOrder);

private:
    void* display = nullptr; // Display*
    std::vector<unsigned> held;
    std::string error;
};
