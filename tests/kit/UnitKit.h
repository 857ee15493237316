// What the detection and page tests share without a window: virtual units
// on pseudo-terminals in this process, the candidates "Auto Detect" gets,
// and label matching.
#pragma once

#include "UnitChecks.h"
#include "core/UpgradeSetup.h"
#include "unit/VirtualUnit.h"

#include <wx/arrstr.h>
#include <wx/string.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

// A label as one line: the breaks that wrapping put in (and the text's
// own) become blanks.
inline std::string Unwrapped(const wxString& label)
{
    wxString text = label;
    text.Replace("\n", " ");
    return text.ToStdString();
}

inline bool Says(const wxString& label, const std::string& phrase)
{
    return Unwrapped(label).find(phrase) != std::string::npos;
}

// Time scales: the probe waits for replies (25 ms for the model line), the
// power-on wait only counts.
constexpr double kProbeScale = 0.25;
constexpr double kFastScale = 0.01;

// A virtual unit on a pseudo-terminal of its own, answering in this process.
inline std::unique_ptr<vu::CVirtualUnit> StartUnit(vu::UnitOptions options)
{
    options.timeScale = 0.1;
    auto unit = std::make_unique<vu::CVirtualUnit>(options);
    EXPECT_TRUE(Started(*unit));
    return unit;
}

inline vu::UnitOptions UnitWith(const std::string& model, const std::string& build,
                                const std::string& videoConfig = "00000000")
{
    vu::UnitOptions o;
    o.model = model;
    o.build = build;
    o.videoConfig = videoConfig;
    return o;
}

// The candidates "Auto Detect" gets for this record. Every record a test
// detects on is given its own (none, at the least), so that no test opens a
// real port.
inline void OfferPorts(CUpgradeSetup& setup, const std::vector<std::string>& ports)
{
    setup.portSource = [ports](wxArrayString& list) {
        for (const std::string& port : ports)
            list.Add(port);
    };
}
