/*
 * Routes a run's text, JSON events and progress to the output and error streams, in Terminal,
 * Plain or Json mode. A root object owns the streams, the row block and its mutex. An object built
 * from it for one port forwards everything to the root with the port added, and in Terminal mode
 * it owns one row of the block, which the root redraws. Permanent lines clear the shown progress,
 * write, then redraw it, so progress stays beneath them.
 */
#include "cli/FlashOutput.h"

#include <algorithm>

#include <sys/ioctl.h>
#include <unistd.h>

CFlashOutput::CFlashOutput(Mode mode, FILE* out, FILE* err) : mode(mode), out(out), err(err) {}

// The row is taken under the root's lock, so concurrent units get distinct rows. portWidth grows
// to the longest port so that RowHead aligns every row.
CFlashOutput::CFlashOutput(CFlashOutput& shared, const wxString& port)
    : mode(shared.mode), quiet(shared.quiet), out(shared.out), err(shared.err), shared(&shared), port(port)
{
    if (mode != Mode::Terminal)
        return;
    std::lock_guard<std::mutex> lock(shared.mutex);
    row = static_cast<int>(shared.rows.size());
    shared.rows.emplace_back();
    shared.portWidth = std::max(shared.portWidth, port.length());
}

void CFlashOutput::SetUnit(const wxString& unitModel, const wxString& unitSerial)
{
    std::lock_guard<std::mutex> lock(mutex);
    model = unitModel;
    serial = unitSerial;
}

// Redraw skips an empty row, so the unit leaves the block instead of showing a blank line.
void CFlashOutput::Drop()
{
    if (shared && row >= 0)
        shared->SetRow(row, wxString());
}

// The port is padded to the widest port plus two, then the model fills 5 columns and the serial
// 11, with "-" when unknown. With ports of 12 and 13 characters, the 12-character one gets 3
// spaces.
wxString CFlashOutput::RowHead() const
{
    std::lock_guard<std::mutex> lock(mutex);
    wxString head = port;
    head.append(std::max(shared->portWidth, port.length()) - port.length() + 2, ' ');
    head +=
        wxString::Format("%-5s %-11s ", model.empty() ? wxString("-") : model, serial.empty() ? wxString("-") : serial);
    return head;
}

void CFlashOutput::SetRow(int index, const wxString& text)
{
    std::lock_guard<std::mutex> lock(mutex);
    // Once KeepLine empties rows, every index is out of range, so later unit updates are ignored.
    if (index < 0 || static_cast<size_t>(index) >= rows.size())
        return;
    rows[index] = text;
    ClearLine();
    Redraw();
}

// Falls back to 80 columns when the stream is no terminal or reports zero width.
int CFlashOutput::TerminalWidth(FILE* stream)
{
    winsize size{};
    if (ioctl(fileno(stream), TIOCGWINSZ, &size) == 0 && size.ws_col > 0)
        return size.ws_col;
    return 80;
}

void CFlashOutput::Write(FILE* stream, const wxString& text)
{
    const wxScopedCharBuffer bytes = text.utf8_str();
    std::fwrite(bytes.data(), 1, bytes.length(), stream);
    std::fflush(stream);
}

void CFlashOutput::ClearLine()
{
    if (mode == Mode::Terminal && rowsShown > 0)
    {
        // Up to the block's first line, and everything from there down.
        Write(out, wxString::Format("\033[%zuF\033[J", rowsShown));
        rowsShown = 0;
    }
    else if (mode == Mode::Terminal && lineShown)
        Write(out, "\r\033[K");
}

void CFlashOutput::Redraw()
{
    // Rows take precedence over the single line, and nothing is drawn while a question awaits its
    // answer.
    if (mode == Mode::Terminal && !rows.empty() && !prompting)
    {
        // Each line kept shorter than the terminal, so that none wraps and
        // the block moves up by as many lines as it has.
        const size_t width = static_cast<size_t>(TerminalWidth(out));
        wxString block;
        size_t shown = 0;
        for (const wxString& text : rows)
            if (!text.empty())
            {
                // With width 80, a text of 80 or 85 characters becomes its first 76 plus "...", 79
                // in all. Empty rows are neither shown nor counted.
                block += (text.length() >= width ? text.Left(width > 4 ? width - 4 : 0) + "..." : text) + "\n";
                ++shown;
            }
        Write(out, block);
        rowsShown = shown;
        return;
    }
    if (mode != Mode::Terminal || line.empty() || prompting)
        return;
    // A line longer than the terminal would wrap, and the carriage return
    // would then redraw only its last part.
    wxString shown = line;
    const size_t width = static_cast<size_t>(TerminalWidth(out));
    if (shown.length() >= width)
        shown = shown.Left(width > 4 ? width - 4 : 0) + "...";
    Write(out, "\r\033[K" + shown);
    lineShown = true;
}

void CFlashOutput::Say(const wxString& text)
{
    // Quiet drops Say but not Result, so results still print under -q.
    if (!quiet)
        Result(text);
}

void CFlashOutput::Error(const wxString& text)
{
    // A unit's error goes straight to the root's Warn, so the port appears once, after the program
    // name.
    if (shared)
        shared->Warn("qwj2-flash: " + port + ": " + text);
    else
        Warn("qwj2-flash: " + text);
}

void CFlashOutput::ResultTable(const std::vector<std::vector<wxString>>& rows)
{
    std::vector<size_t> widths;
    for (const auto& row : rows)
    {
        // Rows may differ in length. Rows {a,bb} and {ccc,d} give widths 3 and 2 and lines "a
        // bb" and "ccc  d". The last cell is never padded.
        widths.resize(std::max(widths.size(), row.size()));
        for (size_t i = 0; i < row.size(); ++i)
            widths[i] = std::max(widths[i], row[i].length());
    }
    for (const auto& row : rows)
    {
        wxString line;
        for (size_t i = 0; i < row.size(); ++i)
            line += i + 1 < row.size() ? row[i] + wxString(' ', widths[i] - row[i].length() + 2) : row[i];
        Result(line);
    }
}

void CFlashOutput::Result(const wxString& text)
{
    // No text reaches the output stream in JSON mode, whereas Warn still writes to the error
    // stream.
    if (mode == Mode::Json)
        return;
    // A unit's lines on a terminal are its line of the block and the
    // table at the end.
    if (shared)
    {
        if (mode == Mode::Plain)
            shared->Result(port + ": " + text);
        return;
    }
    std::lock_guard<std::mutex> lock(mutex);
    ClearLine();
    Write(out, text + "\n");
    Redraw();
}

void CFlashOutput::Warn(const wxString& text)
{
    if (shared)
    {
        shared->Warn(port + ": " + text);
        return;
    }
    std::lock_guard<std::mutex> lock(mutex);
    ClearLine();
    Write(err, text + "\n");
    Redraw();
}

void CFlashOutput::Event(const CJsonObject& object)
{
    if (mode != Mode::Json)
        return;
    if (shared)
    {
        // Port and serial are added unless the event has them. serial is read under the lock that
        // SetUnit writes it under.
        CJsonObject marked = object;
        std::lock_guard<std::mutex> lock(mutex);
        if (!marked.Has("port"))
            marked.Add("port", port);
        if (!marked.Has("serial"))
            AddText(marked, "serial", serial);
        shared->Event(marked);
        return;
    }
    std::lock_guard<std::mutex> lock(mutex);
    // One object per line, flushed, so a reader can take each event as it arrives.
    const std::string text = object.Text() + "\n";
    std::fwrite(text.data(), 1, text.size(), out);
    std::fflush(out);
}

void CFlashOutput::Progress(const wxString& text, bool newLine)
{
    if (shared)
    {
        if (quiet)
            return;
        if (mode == Mode::Terminal)
            shared->SetRow(row, RowHead() + text);
        else if (mode == Mode::Plain && newLine)
            shared->Progress(port + ": " + text, true);
        return;
    }
    std::lock_guard<std::mutex> lock(mutex);
    if (quiet)
        return;
    if (mode == Mode::Plain && newLine)
        Write(out, text + "\n");
    else if (mode == Mode::Terminal)
    {
        line = text;
        Redraw();
    }
}

void CFlashOutput::EndProgress(const wxString& text)
{
    // Final text ignores quiet. In Terminal mode it stays as the unit's row.
    if (shared)
    {
        if (mode == Mode::Terminal)
            shared->SetRow(row, RowHead() + text);
        else if (mode == Mode::Plain)
            shared->EndProgress(port + ": " + text);
        return;
    }
    std::lock_guard<std::mutex> lock(mutex);
    if (mode == Mode::Json)
        return;
    // The progress line becomes permanent and is forgotten, so Redraw won't draw it again.
    ClearLine();
    Write(out, text + "\n");
    line.clear();
    lineShown = false;
}

void CFlashOutput::KeepLine()
{
    // A unit's line stays in the block.
    if (shared)
        return;
    std::lock_guard<std::mutex> lock(mutex);
    if (mode == Mode::Terminal && lineShown)
        Write(out, "\n");
    lineShown = false;
    line.clear();
    // The block stays on the screen as it reads, and is drawn no more.
    rows.clear();
    rowsShown = 0;
}

void CFlashOutput::Prompt(const wxString& text)
{
    if (shared)
    {
        shared->Prompt(text);
        return;
    }
    std::lock_guard<std::mutex> lock(mutex);
    if (mode == Mode::Terminal && (lineShown || rowsShown > 0))
    {
        // The question takes the progress line's (or the block's) place;
        // it comes back with the next progress after the answer.
        ClearLine();
        lineShown = false;
    }
    prompting = true;
    // In JSON mode the question goes to the error stream, leaving the output stream to events.
    Write(mode == Mode::Json ? err : out, text);
}

void CFlashOutput::EndPrompt()
{
    if (shared)
    {
        shared->EndPrompt();
        return;
    }
    std::lock_guard<std::mutex> lock(mutex);
    // Nothing is redrawn here; progress returns with the next update.
    prompting = false;
}
