// Where qwj2-flash says things: lines for a person (a progress line redrawn
// in place on a terminal, plain lines otherwise), or one JSON object per line
// for a script. Safe from any thread.
//
// A run of several units gives each unit a channel of its own into the
// run's output: on a terminal each channel's progress is one line of a block
// redrawn in place (its port, model and serial first), and only its warnings
// and errors are written above the block; in plain mode every line is
// prefixed with the port; in JSON mode every event carries port and serial.
#pragma once

#include "cli/Json.h"

#include <wx/string.h>

#include <cstdio>
#include <mutex>
#include <vector>

class CFlashOutput
{
public:
    enum class Mode
    {
        Terminal, // a person at a terminal: the progress line is redrawn
        Plain,    // lines only, for a log or a pipe
        Json      // one object per line on the output; people's text on the error stream
    };

    CFlashOutput(Mode mode, FILE* out, FILE* err);
    // One unit's channel into shared (which outlives it), for the unit on
    // port; quiet as shared is.
    CFlashOutput(CFlashOutput& shared, const wxString& port);
    CFlashOutput(const CFlashOutput&) = delete;
    CFlashOutput& operator=(const CFlashOutput&) = delete;

    Mode GetMode() const { return mode; }
    bool IsJson() const { return mode == Mode::Json; }

    // Quiet: results, questions and errors only.
    void SetQuiet(bool quiet) { this->quiet = quiet; }

    // A line for a person; nothing in JSON mode or when quiet.
    void Say(const wxString& text);
    // A line of the command's result (the unit found, a module's result,
    // the summary): as Say, but also when quiet.
    void Result(const wxString& text);
    // Rows of cells as Result lines: columns padded to their widest cell,
    // two spaces apart; the last one is not padded.
    void ResultTable(const std::vector<std::vector<wxString>>& rows);
    // A warning, or a line of the log: on the error stream in every mode.
    void Warn(const wxString& text);
    // An error: as Warn, and it names the program (and a channel's port).
    void Error(const wxString& text);
    // One JSON object; only in JSON mode.
    void Event(const CJsonObject& object);
    // The progress line: on a terminal it replaces the one shown; in plain
    // mode it becomes a line only when newLine is set; nothing in JSON mode.
    void Progress(const wxString& text, bool newLine);
    // The progress line becomes a finished line with this text.
    void EndProgress(const wxString& text);
    // The progress line, if one is shown, stays as it is and is no longer
    // redrawn: what follows goes below it.
    void KeepLine();
    // A question for the person: on the terminal (the error stream in JSON
    // mode), without a line end, so that the answer follows it. Until
    // EndPrompt the progress line is not redrawn, or it would wipe the
    // question.
    void Prompt(const wxString& text);
    void EndPrompt();

    // A channel: the unit's model and serial number, once known, for its
    // line and its events.
    void SetUnit(const wxString& model, const wxString& serial);
    // A channel whose port has no unit: its line goes.
    void Drop();

    // Columns of the terminal (80 when unknown).
    static int TerminalWidth(FILE* stream);

private:
    void ClearLine();
    void Redraw();
    void Write(FILE* stream, const wxString& text);
    // Shared: a channel's line of the block (rows[row]) is now text.
    void SetRow(int row, const wxString& text);
    // A channel: the head of its line, port, model and serial, padded.
    wxString RowHead() const;

    const Mode mode;
    bool quiet = false;
    FILE* const out;
    FILE* const err;
    mutable std::mutex mutex;
    bool lineShown = false;
    bool prompting = false;
    wxString line;

    // Shared, in a run of several units: the channels' lines (an empty one
    // is not shown), how many of them are on the screen, the widest port.
    std::vector<wxString> rows;
    size_t rowsShown = 0;
    size_t portWidth = 0;

    // A channel: the run's output, its line and the unit it is about.
    CFlashOutput* const shared = nullptr;
    int row = -1;
    wxString port;
    wxString model;
    wxString serial;
};
