// program with each of the wizard's module options: what the unit holds in
// its flash afterwards is exactly what the file says (read by the same
// reader in this process), and the run ends with "Program OK".
#include "FlashKit.h"

#include "core/UpgradeSetup.h"
#include "cli/FlashOptions.h"
#include "link/ByteOrder.h"

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace {

using flashtest::Events;
using flashtest::FlashRun;
using flashtest::HexEnd;
using flashtest::HexRecord;
using flashtest::S2Record;
using flashtest::SRecordEnd;
using flashtest::StartUnit;

using Bytes = std::vector<uint8_t>;

// Each byte steps 7 above the one before and wraps at 256, so Ramp(3, 250) gives 250, 1, 8.
Bytes Ramp(size_t count, uint8_t first)
{
    Bytes bytes(count);
    for (size_t i = 0; i < count; ++i)
        bytes[i] = static_cast<uint8_t>(first + i * 7);
    return bytes;
}

// Copies the image at index. A null image gives an empty vector, which the test rejects through
// ASSERT_FALSE(wanted.empty()) rather than comparing.
Bytes Image(const CUpgradeData& image, int index)
{
    const auto* data = static_cast<const uint8_t*>(image.GetImageData(index));
    return data ? Bytes(data, data + image.GetImageSize(index)) : Bytes();
}

// DSP words leave the host most significant byte first.
Bytes Words(const CUpgradeData& image, int index)
{
    // Here GetImageSize counts 32-bit words, hence the times four. The slave file's 305419896 is
    // 0x12345678 and lands as 12 34 56 78.
    Bytes bytes(size_t(image.GetImageSize(index)) * 4);
    const auto* words = static_cast<const uint32_t*>(image.GetImageData(index));
    for (size_t i = 0; i < image.GetImageSize(index); ++i)
        qwj::PutBE32(&bytes[4 * i], words[i]);
    return bytes;
}

// Lets a binary image go through the same Write that takes the record files' text.
std::string Text(const Bytes& bytes)
{
    return std::string(bytes.begin(), bytes.end());
}

// One module option per case. The index into keys is passed as the key argument of expected, so
// the two must list the unit's flash keys in the same order.
struct ProgramCase
{
    const char* name;
    // The module options, with the files written into the folder.
    std::function<std::vector<std::string>(const TempDir&)> options;
    // The unit's flash keys and what each must hold, from the options read
    // here as the program reads them.
    std::vector<std::string> keys;
    // Takes the setup non-const because a case may adjust the image before reading it, as the mcu
    // case does with its config word.
    std::function<Bytes(CUpgradeSetup&, size_t key)> expected;
};

// The flash keys are the names the unit stores each image under, so some differ from the option
// that fills them: -kd510 fills hx904, and -kd550 fills hx904l.
const ProgramCase kCases[] = {
    {"mcu",
     [](const TempDir& d) {
         return std::vector<std::string>{
             "-mcu", d.Write("main.mot", S2Record(0xF800, Ramp(32, 1)) + S2Record(0xE0000, Ramp(64, 9)) +
                                             S2Record(0xFFF00, Ramp(48, 3)) + SRecordEnd())};
     },
     {"main"},
     [](CUpgradeSetup& s, size_t) {
         // The unit's own hardware word goes in, as the option keeps it.
         s.images.mcuImage.SetConfigWord(0);
         return Image(s.images.mcuImage, 0);
     }},
    {"dsp",
     [](const TempDir& d) {
         // The master and slave files become images 0 and 1 of dspImage, matching keys dsp-master
         // and dsp-slave.
         return std::vector<std::string>{"-dsp", d.Write("master.txt", "Value,Name\n1,a\n-2,b\n0x7FFFFFFF,c\n"),
                                         d.Write("slave.txt", "Value,Name\n// slave\n305419896,x\n17,y\n")};
     },
     {"dsp-master", "dsp-slave"},
     [](CUpgradeSetup& s, size_t key) { return Words(s.images.dspImage, static_cast<int>(key)); }},
    {"dx740",
     [](const TempDir& d) {
         return std::vector<std::string>{"-dx740", d.Write("dx740.bin", Text(Ramp(3000, 5)))};
     },
     {"dx740"},
     [](CUpgradeSetup& s, size_t) { return Image(s.images.dx740Image, 0); }},
    {"kd510",
     [](const TempDir& d) {
         return std::vector<std::string>{"-kd510", d.Write("kd510.bin", Text(Ramp(524288, 2)))};
     },
     {"hx904"},
     [](CUpgradeSetup& s, size_t) { return Image(s.images.hx904Image, 0); }},
    {"kd550",
     [](const TempDir& d) {
         return std::vector<std::string>{
             "-kd550",
             d.Write("kd550.mot", S2Record(0x100000, Ramp(200, 4)) + S2Record(0x7FFF00, Ramp(256, 8)) + SRecordEnd())};
     },
     {"hx904l"},
     [](CUpgradeSetup& s, size_t) { return Image(s.images.hx904lImage, 0); }},
    {"kd560_mcu",
     [](const TempDir& d) {
         return std::vector<std::string>{
             "-kd560-mcu",
             d.Write("vxp1.mot", S2Record(0xE8000, Ramp(128, 6)) + S2Record(0xFD000, Ramp(64, 1)) + SRecordEnd())};
     },
     {"kd560-mcu"},
     [](CUpgradeSetup& s, size_t) { return Image(s.images.vxp1Image, 0); }},
    {"kd560_vxp",
     [](const TempDir& d) {
         // Two files yet four keys: the oracle's parse must yield four non-empty vxp2Image images,
         // indices 0 to 3, or the empty check fails.
         return std::vector<std::string>{"-kd560-vxp", d.Write("serial.bin", Text(Ramp(1000, 3))),
                                         d.Write("parallel.bin", Text(Ramp(2000, 9)))};
     },
     {"kd560-vxp-0", "kd560-vxp-1", "kd560-vxp-2", "kd560-vxp-3"},
     [](CUpgradeSetup& s, size_t key) { return Image(s.images.vxp2Image, static_cast<int>(key)); }},
    {"kd570",
     [](const TempDir& d) {
         return std::vector<std::string>{
             "-kd570",
             d.Write("mcu.hex", HexRecord(4, 0, {0x1D, 0x00}) + HexRecord(0, 0x1000, Ramp(32, 1)) +
                                    HexRecord(0, 0x2000, Ramp(16, 2)) + HexEnd()),
             d.Write("spi1.bin", Text(Ramp(5000, 4))), d.Write("spi2.bin", Text(Ramp(700, 8)))};
     },
     {"kd570-0", "kd570-1", "kd570-2"},
     [](CUpgradeSetup& s, size_t key) { return Image(s.images.kd570Image, static_cast<int>(key)); }},
    {"uart",
     [](const TempDir& d) {
         return std::vector<std::string>{
             "-uart", d.Write("uart.hex", HexRecord(0, 0, Ramp(16, 7)) + HexRecord(0, 0x0F00, Ramp(32, 1)) + HexEnd())};
     },
     {"uart"},
     [](CUpgradeSetup& s, size_t) { return Image(s.images.uartImage, 0); }},
};

// Lets gtest show a failing case by its name instead of dumping the struct.
void PrintTo(const ProgramCase& c, std::ostream* os)
{
    *os << c.name;
}

class FlashProgram : public testing::TestWithParam<ProgramCase>
{};

TEST_P(FlashProgram, TheUnitHoldsExactlyWhatTheFileSays)
{
    const ProgramCase& c = GetParam();
    TempDir folder;
    const std::vector<std::string> options = c.options(folder);

    // What the program will make of the files.
    CUpgradeSetup oracle;
    // The program name goes first, as argv[0] would, so the oracle parses the options exactly as
    // the program's own command line does.
    wxArrayString args;
    args.Add("qwj2-flash");
    for (const std::string& o : options)
        args.Add(o);
    ASSERT_TRUE(oracle.ParseCommandLine(args));

    // The folder is shared by the options' files, the virtual unit and the run.
    auto unit = StartUnit(folder);
    std::vector<std::string> command{"program"};
    command.insert(command.end(), options.begin(), options.end());
    // --json makes the run's results readable as events, and --port points it at this unit's slave
    // end.
    command.insert(command.end(), {"--json", "-fast", "--port", unit->SlavePath()});
    FlashRun run(folder, command);
    ASSERT_EQ(FLASH_OK, run.Wait()) << run.out << run.err;
    const std::vector<JsonValue> results = Events(run.out, "result");
    // Without at least one result, the loop below would pass without checking anything.
    ASSERT_FALSE(results.empty());
    for (const JsonValue& r : results)
        EXPECT_EQ("Program OK", r["result"].text) << r["module"].text;

    const vu::UnitMemory memory = unit->Memory();
    for (size_t key = 0; key < c.keys.size(); ++key)
    {
        // Each key must be present exactly once before it is read with at, which would otherwise
        // throw.
        ASSERT_EQ(1u, memory.flash.count(c.keys[key])) << c.keys[key];
        const Bytes wanted = c.expected(oracle, key);
        ASSERT_FALSE(wanted.empty()) << c.keys[key];
        // The message gives both sizes, since a byte dump of up to 512 KiB would be unreadable.
        EXPECT_TRUE(memory.flash.at(c.keys[key]) == wanted)
            << c.keys[key] << ": " << memory.flash.at(c.keys[key]).size() << " bytes, " << wanted.size() << " wanted";
    }
}

// Test names come from the case names, and gtest allows only letters, digits and underscores in
// them, hence kd560_mcu where the option is -kd560-mcu.
INSTANTIATE_TEST_SUITE_P(EachModuleOption, FlashProgram, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<ProgramCase>& info) { return std::string(info.param.name); });

} // namespace
