// The versions page and its text form: built from the embedded versions only.
#include "Fixtures.h"

#include "firmware/EmbeddedBlocks.h"
#include "images/UpgradeData.h"
#include "images/VersionsPage.h"
#include "version/ProgramVersion.h"

#include <gtest/gtest.h>
#include <wx/regex.h>

#include <vector>

namespace {

// Counts occurrences without overlap: each search resumes just past the previous match, so "aaaa"
// holds "aa" twice, not three times.
size_t Count(const wxString& text, const wxString& part)
{
    size_t n = 0;
    for (size_t at = text.find(part); at != wxString::npos; at = text.find(part, at + part.size()))
        ++n;
    return n;
}

// The spans of the cells that carry one of the names, in page order.
std::vector<long> Spans(const wxString& html, const wxString& names)
{
    // The names go into the pattern unescaped as group 2, so a "|" in them separates alternatives;
    // group 1 captures the rowspan digits. Because the names sit between "\">" and "</td>", a name
    // matches only a whole cell, never part of a longer one.
    wxRegEx cell("<td rowspan=\"([0-9]+)\">(" + names + ")</td>", wxRE_EXTENDED);
    std::vector<long> spans;
    wxString rest = html;
    // Each pass matches the text left after the previous match, so cells come back in page order
    // and none is counted twice.
    while (cell.Matches(rest))
    {
        long span = 0;
        cell.GetMatch(rest, 1).ToLong(&span);
        spans.push_back(span);
        size_t start = 0, length = 0;
        // Group 0 gives where the whole match starts and how long it is within rest, so searching
        // restarts just past that cell.
        cell.GetMatch(&start, &length, 0);
        rest = rest.Mid(start + length);
    }
    return spans;
}

} // namespace

TEST(VersionsPage, MainControllerTable)
{
    const wxString mcu = CUpgradeDataMCU::GetVersionsHtml();
    EXPECT_TRUE(mcu.StartsWith("<table border=\"1\"><tr><td colspan=\"4\"><b>MCU Versions</b></td></tr>"));
    EXPECT_TRUE(mcu.EndsWith("</tr></table>"));
    // 36 rows end in the main version.
    EXPECT_EQ(Count(mcu, "<td>v2.14</td></tr>"), 36u);
    // R4[0-9]0 matches only a cell that holds a single model, not the "R410/R440/R450" group
    // cells. Their spans, 8+2+10+8+8, add up to the same 36 rows.
    EXPECT_EQ(Spans(mcu, "R4[0-9]0"), (std::vector<long>{8, 2, 10, 8, 8}));
    // 18 group cells, each spanning two rows, also cover 18 × 2 = 36 rows.
    EXPECT_EQ(Spans(mcu, "R410/R440/R450|R420/R430|KD510|KD520/KD530/KD530i/KD550/KD570/KD580|KD560"),
              std::vector<long>(18, 2));
    // The first data row carries both spanning cells.
    EXPECT_NE(mcu.find("<tr><td rowspan=\"8\">R410</td><td rowspan=\"2\">R410/R440/R450</td><td>DAB</td><td>v2.14"
                       "</td></tr><tr><td>XM</td>"),
              wxString::npos);
}

TEST(VersionsPage, WholePage)
{
    const wxString page = GetVersionsPageHtml();
    // The page opens with the whole main controller table, unchanged, then two line breaks before
    // the next table.
    EXPECT_TRUE(page.StartsWith(CUpgradeDataMCU::GetVersionsHtml() + "<br><br><table border=\"1\">"));
    EXPECT_NE(page.find("<tr><td><b>DSP</b></td><td><b>Version</b></td></tr><tr><td>R420</td><td>v1.04</td></tr>"
                        "<tr><td>R430</td><td>v1.04</td></tr><tr><td>R410/R440/R450</td><td>v1.04</td></tr>"
                        "<tr><td>R410/R440/R450 Multi</td><td>v1.05a</td></tr><tr><td>DX710</td><td>v1.02c</td>"
                        "</tr><tr><td>DX720</td><td>v1.05b</td></tr><tr><td>DX730</td><td>v1.20</td></tr></table>"
                        "<br><br>"),
              wxString::npos);
    EXPECT_NE(page.find("<tr><td>KD510</td><td>v1.02</td><td>&nbsp</td></tr>"
                        "<tr><td>KD520</td><td>v1.13</td><td>&nbsp</td></tr>"
                        "<tr><td>KD530</td><td>v1.10</td><td>&nbsp</td></tr>"
                        "<tr><td>KD530i</td><td>v1.10</td><td>&nbsp</td></tr>"
                        "<tr><td>KD550</td><td>v1.13</td><td>&nbsp</td></tr>"
                        "<tr><td>KD560</td><td>v1.06</td><td>v1.00</td></tr>"
                        "<tr><td>KD570</td><td>v1.10</td><td>&nbsp</td></tr>"
                        "<tr><td>KD580</td><td>v1.10</td><td>&nbsp</td></tr></table><br><br>"),
              wxString::npos);
    // Of the eight video rows, all but KD560 end in the blank cell. A count of exactly 7 shows
    // that no other row on the page does.
    EXPECT_EQ(Count(page, "<td>&nbsp</td></tr>"), 7u);
    EXPECT_TRUE(page.EndsWith("<table border=\"1\"><tr><td><b>UART Version</b></td></tr><tr><td>v1.05</td></tr>"
                              "</table>"));
    EXPECT_EQ(CUpgradeDataKD570::GetVersionsHtml(7), "<td></td>");
}

TEST(VersionsPage, FilesLeaveItUnchanged)
{
    const wxString before = GetVersionsPageHtml();
    TempDir dir;
    CUpgradeImages images;
    // The UART file yields "Unknown" as its version. The page is compared as a whole, so nothing
    // read from these files may reach it.
    ASSERT_TRUE(images.uartImage.Load(dir.Write("u.hex", Lines({HexRecord(0, 0, {1}), HexEnd()})), 0));
    ASSERT_TRUE(images.vxp2Image.Load(dir.Write("s.bin", "s"), 1));
    ASSERT_EQ(images.uartImage.GetVersion(), "Unknown");
    EXPECT_EQ(GetVersionsPageHtml(), before);
}

// The same catalogue as text for --version: one line per module and
// version, the hardware each version serves, in the versions window's order.
TEST(VersionsPage, TextGroupsTheHardwareByVersion)
{
    // Hardware that shares a version is joined on one line with ", ", and each further version of
    // a module leaves the module column blank.
    EXPECT_EQ(GetVersionsText(), "  Main        v2.14    R410, R420, R430, R440, R450\n"
                                 "  DSP         v1.04    R420, R430, R410/R440/R450\n"
                                 "              v1.05a   R410/R440/R450 Multi\n"
                                 "              v1.02c   DX710\n"
                                 "              v1.05b   DX720\n"
                                 "              v1.20    DX730\n"
                                 "  Video       v1.02    KD510\n"
                                 "              v1.13    KD520, KD550\n"
                                 "              v1.10    KD530, KD530i, KD570, KD580\n"
                                 "  Video MCU   v1.06    KD560\n"
                                 "  Video VXP   v1.00    KD560\n"
                                 "  Velmo/OSD   v3.6.2   fetched by the module itself\n"
                                 "  UART        v1.05\n");
    const wxString text = GetProgramVersionText("qwj2-flash");
    // The program name and QWJ_VERSION form the first line, joined by a space.
    EXPECT_EQ(text.BeforeFirst('\n'), "qwj2-flash " QWJ_VERSION);
    // "TEST BUILD" is shown exactly when AnyStandInBlocks() holds.
    EXPECT_EQ(text.Contains("TEST BUILD"), AnyStandInBlocks());
    // The --version text ends with the same catalogue as GetVersionsText(), under its heading, so
    // the two cannot drift apart.
    EXPECT_TRUE(text.EndsWith("Firmware carried:\n" + GetVersionsText()));
}
