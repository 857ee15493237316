// A step view that records what a worker shows and answers its questions
// from a script, so detection and engines run in core tests without a window.
// Each kind of call is kept on its own, and every call also in one list in
// the order they came (calls: "status Programming", "gauge 40 0", ...).
#pragma once

#include "core/StepView.h"

#include <wx/defs.h>

#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

class RecordingView : public CStepView
{
public:
    struct Question
    {
        std::string text;
        std::string caption;
        long style;
    };

    void SetStatus(const wxString& text) override
    {
        std::function<void()> hook;
        std::function<void(const std::string&)> each;
        {
            std::lock_guard<std::mutex> guard(mutex);
            labels.push_back(text.ToStdString());
            calls.push_back("status " + text.ToStdString());
            hook = onFirstLabel;
            onFirstLabel = nullptr;
            each = onStatus;
        }
        if (hook)
            hook();
        if (each)
            each(text.ToStdString());
    }
    void SetDetail(const wxString& text) override
    {
        std::lock_guard<std::mutex> guard(mutex);
        details.push_back(text.ToStdString());
        calls.push_back("detail " + text.ToStdString());
    }
    void SetProgress(int percent, int durationMs) override
    {
        std::function<void(int)> each;
        {
            std::lock_guard<std::mutex> guard(mutex);
            gauge.push_back(percent);
            calls.push_back("gauge " + std::to_string(percent) + " " + std::to_string(durationMs));
            if (durationMs != 0)
                glides.push_back({percent, durationMs});
            each = onProgress;
        }
        if (each)
            each(percent);
    }
    void Relayout() override
    {
        std::lock_guard<std::mutex> guard(mutex);
        ++layouts;
        calls.push_back("layout");
    }
    void SetButton(const wxString& label, bool enabled) override
    {
        std::function<void(const std::string&, bool)> hook;
        {
            std::lock_guard<std::mutex> guard(mutex);
            buttons.push_back({label.ToStdString(), enabled});
            calls.push_back("button " + label.ToStdString() + (enabled ? " on" : " off"));
            hook = onButton;
        }
        if (hook)
            hook(label.ToStdString(), enabled);
    }
    void SetTransfer(uint64_t bytes) override
    {
        std::lock_guard<std::mutex> guard(mutex);
        transfers.push_back(bytes);
        calls.push_back("transfer " + std::to_string(bytes));
    }
    void SetSegments(const std::vector<double>& fractions) override
    {
        std::lock_guard<std::mutex> guard(mutex);
        segments.push_back(fractions);
        std::string text = "segments";
        for (double f : fractions)
            text += " " + std::to_string(f).substr(0, 4);
        calls.push_back(text);
    }
    void SelectSegment(int index) override
    {
        std::lock_guard<std::mutex> guard(mutex);
        selected.push_back(index);
        calls.push_back("select " + std::to_string(index));
    }
    void StepFinished() override
    {
        std::lock_guard<std::mutex> guard(mutex);
        ++finished;
        calls.push_back("finished");
    }
    // The next scripted answer; wxCANCEL once the script has run out.
    int Ask(const wxString& text, const wxString& caption, long style) override
    {
        std::function<void()> hook;
        int answer = wxCANCEL;
        {
            std::lock_guard<std::mutex> guard(mutex);
            questions.push_back({text.ToStdString(), caption.ToStdString(), style});
            calls.push_back("ask " + text.ToStdString());
            if (!answers.empty())
            {
                answer = answers.front();
                answers.pop_front();
            }
            hook = beforeAnswer;
        }
        if (hook)
            hook();
        return answer;
    }

    // Runs once, on the worker, when the first status arrives (a test may
    // speed up the clock once the search has found the unit).
    std::function<void()> onFirstLabel;
    // Run on the worker at every status and every gauge value (a test may
    // look at what is on disk at that moment).
    std::function<void(const std::string& status)> onStatus;
    std::function<void(int percent)> onProgress;
    // Runs on the worker before each answer (a test may change the unit).
    std::function<void()> beforeAnswer;
    // Runs on the caller's thread whenever the page's button changes (a test
    // may press it as soon as it is offered).
    std::function<void(const std::string& label, bool enabled)> onButton;
    std::deque<int> answers;

    // The status shown last; empty when none was (a run that failed before
    // its first status must fail its checks, not crash the test program).
    std::string LastLabel() const { return labels.empty() ? std::string() : labels.back(); }

    std::vector<std::string> labels;
    std::vector<std::string> details;
    std::vector<int> gauge;
    std::vector<std::pair<int, int>> glides;           // percent, duration
    std::vector<std::pair<std::string, bool>> buttons; // label, enabled
    std::vector<uint64_t> transfers;
    std::vector<std::vector<double>> segments;
    std::vector<int> selected;
    std::vector<Question> questions;
    std::vector<std::string> calls;
    int layouts = 0;
    int finished = 0;

private:
    std::mutex mutex;
};
