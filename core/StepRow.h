// One row of the wizard's step table: what a step is, how it is made, and
// what the front ends need to know of it without making it.
#pragma once

#include <wx/string.h>

#include <functional>
#include <memory>

class CUpgradeStep;

// A page the person works on, or an engine that programs a module.
enum class StepRole
{
    Page,
    Engine
};

// Which page a step shows. Engines show a progress page (a heading and a
// gauge) or the network module's page; every other page is its own.
enum class PageKind
{
    Welcome,
    ComPort,
    Detect,
    NotFound,
    Hardware,
    VideoOptions,
    Components,
    Progress,
    Network,
    Finished,
    Resume
};

using StepMaker = std::function<std::unique_ptr<CUpgradeStep>()>;

struct CStepRow
{
    // The step's place in the wizard (a StepTarget).
    int id = -1;
    // The class's name, as the log names the step.
    const char* name = "";
    StepRole role = StepRole::Page;
    PageKind page = PageKind::Progress;
    // Makes the step. Engines are made by the display-free table; a page
    // step is made by the front end that has windows. Empty: the row is
    // not part of this build and is passed by.
    StepMaker make;
    // The module an engine programs (a module index); -1 for a page.
    int module = -1;
    // An engine's page heading and the module as its retry question names
    // it, both untranslated (wxTRANSLATE) texts.
    const char* heading = nullptr;
    const char* retryName = nullptr;
    // Engines are named by the chip they program; the person picks a board
    // (on the command line, the option of that name). Empty for pages.
    const char* chip = "";
    const char* board = "";

    bool IsEngine() const { return role == StepRole::Engine; }
    // The heading and retry name translated; empty without one.
    wxString Heading() const;
    wxString RetryName() const;
};
