// One failure row of a module engine against the virtual unit: a fault that
// strikes one attempt, the lines the engine logs, the result text it leaves
// when the user is asked, and what the answer leads to (a retry that goes
// through, a skip that keeps the failure, a terminate).
#pragma once

#include "EngineKit.h"

#include "app/UpgradeStep.h"

#include <wx/defs.h>

#include <functional>
#include <string>
#include <vector>

namespace enginetest {

struct FailureRow
{
    const char* fault;               // "name" or "name=value", once
    std::vector<std::string> logged; // in this order
    const char* result;              // at the question
    int answer;
    const char* notLogged = nullptr; // a line that would name the wrong cause
};

// The unit's fault of a row: its name and number (-1 without one).
inline void AddOnceFault(vu::UnitOptions& options, const std::string& fault)
{
    const size_t equals = fault.find('=');
    if (equals == std::string::npos)
        options.onceFaults.items[fault] = -1;
    else
        options.onceFaults.items[fault.substr(0, equals)] = std::stol(fault.substr(equals + 1));
}

// Runs the row on a fresh rig: prepare sets it up before the unit starts
// (flash, clock, selection), programmed checks the unit after a retry.
template <class Step>
void ExpectFailureRow(const FailureRow& row, vu::UnitOptions options, int module, const std::string& moduleName,
                      const std::function<void(EngineRig<Step>&)>& prepare,
                      const std::function<void(EngineRig<Step>&)>& programmed)
{
    SCOPED_TRACE(row.fault);
    EngineRig<Step> rig;
    if (prepare)
        prepare(rig);
    AddOnceFault(options, row.fault);
    rig.StartUnit(options);
    rig.view.answers = {row.answer};
    std::string resultAtQuestion;
    rig.view.beforeAnswer = [&] { resultAtQuestion = rig.setup.results[module].ToStdString(); };

    const int target = rig.Run();

    EXPECT_EQ(resultAtQuestion, row.result);
    EXPECT_TRUE(rig.log.InOrder(row.logged));
    if (row.notLogged)
    {
        EXPECT_FALSE(rig.log.Has(row.notLogged));
    }
    ASSERT_EQ(rig.view.questions.size(), 1u);
    EXPECT_EQ(rig.view.questions[0].caption, "Firmware Load Error - Retry?");
    EXPECT_EQ(rig.view.questions[0].text.rfind("An error has occured loading the " + moduleName + " firmware.", 0), 0u);
    if (row.answer == wxYES)
    {
        EXPECT_EQ(target, STEP_NEXT);
        EXPECT_EQ(rig.setup.results[module], "Program OK");
        if (programmed)
            programmed(rig);
    }
    else
    {
        EXPECT_EQ(target, row.answer == wxNO ? STEP_NEXT : STEP_FINISHED);
        EXPECT_EQ(rig.setup.results[module], row.result);
    }
}

} // namespace enginetest
