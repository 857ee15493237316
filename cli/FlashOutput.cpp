#include "cli/FlashOutput.h"

#include <sys/ioctl.h>
#include <unistd.h>

CFlashOutput::CFlashOutput(Mode mode, FILE* out, FILE* err) : mode(mode), out(out), err(err) {}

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
    if (mode == Mode::Terminal && lineShown)
        Write(out, "\r\033[K");
}

void CFlashOutput::Redraw()
{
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
    if (!quiet)
        Result(text);
}

void CFlashOutput::Result(const wxString& text)
{
    if (mode == Mode::Json)
        return;
    std::lock_guard<std::mutex> lock(mutex);
    ClearLine();
    Write(out, text + "\n");
    Redraw();
}

void CFlashOutput::Warn(const wxString& text)
{
    std::lock_guard<std::mutex> lock(mutex);
    ClearLine();
    Write(err, text + "\n");
    Redraw();
}

void CFlashOutput::Event(const CJsonObject& object)
{
    if (mode != Mode::Json)
        return;
    std::lock_guard<std::mutex> lock(mutex);
    const std::string text = object.Text() + "\n";
    std::fwrite(text.data(), 1, text.size(), out);
    std::fflush(out);
}

void CFlashOutput::Progress(const wxString& text, bool newLine)
{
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
    std::lock_guard<std::mutex> lock(mutex);
    if (mode == Mode::Json)
        return;
    ClearLine();
    Write(out, text + "\n");
    line.clear();
    lineShown = false;
}

void CFlashOutput::KeepLine()
{
    std::lock_guard<std::mutex> lock(mutex);
    if (mode == Mode::Terminal && lineShown)
        Write(out, "\n");
    lineShown = false;
    line.clear();
}

void CFlashOutput::Prompt(const wxString& text)
{
    std::lock_guard<std::mutex> lock(mutex);
    if (mode == Mode::Terminal && lineShown)
    {
        // The question takes the progress line's place; the line comes back
        // with the next progress after the answer.
        Write(out, "\r\033[K");
        lineShown = false;
    }
    prompting = true;
    Write(mode == Mode::Json ? err : out, text);
}

void CFlashOutput::EndPrompt()
{
    std::lock_guard<std::mutex> lock(mutex);
    prompting = false;
}
