// Finding the unit and reading what it is: the work of the detection step,
// kept apart from its page so that it runs (and is tested) without a window.
#pragma once

#include <wx/arrstr.h>

#include <memory>
#include <vector>

class CComPort;
class CUpgradeStep;

class CUnitDetection
{
public:
    // step: the detection step; its setup record is read and written, its
    // page operations show where the search stands (through its view, if
    // any) and its Query reads the unit.
    explicit CUnitDetection(CUpgradeStep& step);

    // The whole detection; returns where the wizard goes next (the
    // hardware page, the component page after a re-detection, the resume
    // page when an upgrade of the unit was left unfinished, or not-found).
    int Run();

    // Finds the unit on the chosen port or on every port; on success the
    // setup record holds the open port, its name and the unit's mode.
    bool ProbePorts();
    // Identity, build string and module versions into unitBuild, then
    // copied into targetBuild. False when the unit went away meanwhile.
    bool ReadUnitInfo();

private:
    using Ports = std::vector<std::unique_ptr<CComPort>>;

    int FindBootLoader(Ports& ports);
    int FindNormalMode(Ports& ports);
    // One break on every port, "Main.Model?", and a look at the replies.
    int AskForModel(Ports& ports);
    // Reads away what the ports still carry (a reply a killed run left
    // coming) until each has been quiet a moment, then waits out the time
    // a module loader takes to give up on a silent host.
    void Drain(Ports& ports);
    void ComposeBuild();
    // Whether the port of the unit has hung up or failed; if so it is logged,
    // noted for the not-found page and closed.
    bool UnitGone();

    CUpgradeStep& step;
    wxArrayString names; // the candidates of the probe, in order
};
