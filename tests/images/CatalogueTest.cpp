// The image classes: tables, selection, loads from files and the patch.
#include "Fixtures.h"

#include "firmware/EmbeddedBlocks.h"
#include "images/UpgradeData.h"

#include "link/BuildInfo.h"

#include <gtest/gtest.h>
#include <wx/log.h>

#include <cstring>
#include <set>

namespace {

// The MCU build keys in the order of the image table. Each key must select its own block, named
// "mcu_" + key + ".bin".
const char* const kMcuKeys[36] = {
    "R410_HX21_DAB",   "R410_HX21_XM",   "R410_HX904_DAB",  "R410_HX904_XM",  "R410_HX904L_DAB", "R410_HX904L_XM",
    "R410_VXP_DAB",    "R410_VXP_XM",    "R420_QWJ1_DAB",   "R420_QWJ1_XM",   "R430_HX21_DAB",   "R430_HX21_XM",
    "R430_HX904_DAB",  "R430_HX904_XM",  "R430_HX904L_DAB", "R430_HX904L_XM", "R430_QWJ1_DAB",   "R430_QWJ1_XM",
    "R430_VXP_DAB",    "R430_VXP_XM",    "R440_HX21_DAB",   "R440_HX21_XM",   "R440_HX904_DAB",  "R440_HX904_XM",
    "R440_HX904L_DAB", "R440_HX904L_XM", "R440_VXP_DAB",    "R440_VXP_XM",    "R450_HX21_DAB",   "R450_HX21_XM",
    "R450_HX904_DAB",  "R450_HX904_XM",  "R450_HX904L_DAB", "R450_HX904L_XM", "R450_VXP_DAB",    "R450_VXP_XM",
};

const uint8_t* Bytes(const CUpgradeData& image, int index)
{
    return static_cast<const uint8_t*>(image.GetImageData(index));
}

// The stand-in header of a byte block: "QWJ2-STANDIN <name> <version>".
std::string Header(const void* data)
{
    const char* text = static_cast<const char*>(data);
    return std::string(text, strnlen(text, 80)).substr(0, std::string(text, 80).find('\n'));
}

// The same for a word block: characters packed most significant first.
std::string WordHeader(const void* data)
{
    // Reads 20 words, which is 80 characters, taking each word's bytes from the most significant
    // down. This rebuilds text that was packed big end first, whatever the host's byte order.
    const auto* words = static_cast<const uint32_t*>(data);
    std::string text;
    for (int i = 0; i < 20; ++i)
        for (int shift = 24; shift >= 0; shift -= 8)
            text += char(words[i] >> shift);
    return text.substr(0, text.find('\n'));
}

} // namespace

// Every embedded block must have a unique name and a unique start address. Its data must be 4-byte
// aligned, because word blocks are read as uint32_t. Looking a block up by its name must return
// that same entry.
TEST(EmbeddedBlocks, EveryBlockOnceWithItsLength)
{
    size_t count = 0;
    const EmbeddedBlock* all = GetEmbeddedBlocks(&count);
    ASSERT_EQ(count, 69u);
    std::set<std::string> names;
    std::set<const uint8_t*> starts;
    for (size_t i = 0; i < count; ++i)
    {
        names.insert(all[i].name);
        starts.insert(all[i].data);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(all[i].data) % 4, 0u) << all[i].name;
        EXPECT_EQ(FindEmbeddedBlock(all[i].name), &all[i]);
        if (all[i].standIn)
        {
            // Byte blocks carry the header as text, word blocks packed in words.
            const std::string header =
                Header(all[i].data).rfind("QWJ2", 0) == 0 ? Header(all[i].data) : WordHeader(all[i].data);
            EXPECT_EQ(header.rfind(std::string("QWJ2-STANDIN ") + all[i].name + " ", 0), 0u) << header;
        }
    }
    EXPECT_EQ(names.size(), count);
    EXPECT_EQ(starts.size(), count);
    EXPECT_EQ(FindEmbeddedBlock("no-such-block.bin"), nullptr);

    // Sizes are in bytes. The DX710 boot block is given as 8198 words of 4 bytes.
    const std::pair<const char*, size_t> loaders[] = {
        {blocks::kMcuStage1, 139},      {blocks::kMcuStage2, 2827},   {blocks::kDspLoader, 2321},
        {blocks::kDx710Boot, 8198 * 4}, {blocks::kDx740Loader, 1695}, {blocks::kHx904lLoader, 2431},
        {blocks::kHx904Loader, 2291},   {blocks::kKd570Loader, 2159}, {blocks::kVxp1Loader, 2415},
        {blocks::kVxp2Loader, 4167},    {blocks::kUartLoader, 3049},  {blocks::kVelmoLoader, 2187},
    };
    for (const auto& [name, size] : loaders)
    {
        const EmbeddedBlock* block = FindEmbeddedBlock(name);
        ASSERT_NE(block, nullptr) << name;
        EXPECT_EQ(block->size, size) << name;
    }
    if (FindEmbeddedBlock(blocks::kDx710Boot)->standIn)
    {
        EXPECT_EQ(WordHeader(FindEmbeddedBlock(blocks::kDx710Boot)->data), "QWJ2-STANDIN dx710_boot.bin -");
    }
}

// Before any selection the MCU image is empty and has no version. Each key selects exactly one
// 133120-byte image at v2.14. The set of 36 pointers shows that no two keys share a block.
TEST(CUpgradeDataMCU, ThirtySixDistinctImagesInTableOrder)
{
    CUpgradeDataMCU mcu;
    EXPECT_EQ(mcu.GetImageSize(0), 0u);
    EXPECT_EQ(mcu.GetImageData(0), nullptr);
    EXPECT_EQ(mcu.GetVersion(), "");
    std::set<const void*> images;
    for (const char* key : kMcuKeys)
    {
        SCOPED_TRACE(key);
        ASSERT_TRUE(mcu.SelectBuild(key));
        EXPECT_EQ(mcu.GetImageCount(), 1);
        EXPECT_EQ(mcu.GetImageSize(0), 133120u);
        EXPECT_EQ(mcu.GetImageSize(1), 0u);
        EXPECT_EQ(mcu.GetVersion(), "v2.14");
        images.insert(mcu.GetImageData(0));
        const EmbeddedBlock* block = FindEmbeddedBlock((std::string("mcu_") + key + ".bin").c_str());
        ASSERT_NE(block, nullptr);
        EXPECT_EQ(mcu.GetImageData(0), block->data);
        EXPECT_EQ(block->size, 133120u);
        if (block->standIn)
        {
            EXPECT_EQ(Header(block->data), std::string("QWJ2-STANDIN mcu_") + key + ".bin v2.14");
        }
    }
    EXPECT_EQ(images.size(), 36u);

    ASSERT_TRUE(mcu.SelectBuild("R430_HX904L_XM"));
    const void* row15 = mcu.GetImageData(0);
    EXPECT_EQ(row15, FindEmbeddedBlock("mcu_R430_HX904L_XM.bin")->data);
    // Keys are matched case-sensitively. Both failed selections must leave the earlier row's image
    // in place.
    EXPECT_FALSE(mcu.SelectBuild("r430_hx904l_xm"));
    EXPECT_FALSE(mcu.SelectBuild("R430_HX904L_NONE"));
    EXPECT_EQ(mcu.GetImageData(0), row15) << "a failed selection keeps the row";
}

// SetConfigWord copies the selected block and writes the word at offset 133080, which is 40 bytes
// before the end, most significant byte first. For example, 0x20000000 becomes 20 00 00 00. Every
// other byte equals the source, and the embedded block itself stays unchanged.
TEST(CUpgradeDataMCU, ConfigurationWordGoesIntoAFreshCopy)
{
    CUpgradeDataMCU mcu;
    ASSERT_TRUE(mcu.SelectBuild("R410_HX21_DAB"));
    const uint8_t* embedded = FindEmbeddedBlock("mcu_R410_HX21_DAB.bin")->data;
    const std::vector<uint8_t> before(embedded, embedded + 133120);

    EXPECT_TRUE(mcu.SetConfigWord(0x20000000));
    const uint8_t* patched = Bytes(mcu, 0);
    ASSERT_NE(patched, embedded);
    EXPECT_EQ(std::vector<uint8_t>(patched + 133080, patched + 133084), (std::vector<uint8_t>{0x20, 0, 0, 0}));
    EXPECT_EQ(std::memcmp(patched, embedded, 133080), 0);
    EXPECT_EQ(std::memcmp(patched + 133084, embedded + 133084, 133120 - 133084), 0);
    EXPECT_EQ(std::vector<uint8_t>(embedded, embedded + 133120), before);

    // Every call starts again from the unpatched source.
    mcu.SetConfigWord(0x00C0FFEE);
    // The word 0x00C0FFEE becomes 00 C0 FF EE at the same offset, written into a fresh copy.
    patched = Bytes(mcu, 0);
    EXPECT_EQ(std::vector<uint8_t>(patched + 133080, patched + 133084), (std::vector<uint8_t>{0x00, 0xC0, 0xFF, 0xEE}));

    // 0xFFFFFFFF is the marker for "no word": nothing is written.
    mcu.SetConfigWord(int32_t(0xFFFFFFFF));
    // With the marker word, the image pointer returns to the embedded block itself, not to a copy.
    EXPECT_EQ(Bytes(mcu, 0), embedded);
}

// S2 records carry 24-bit addresses. Here 0xF800 lands at image offset 0 and 0xFFFF0 at offset
// 133104. Bytes no record fills read 0xFF.
TEST(CUpgradeDataMCU, LoadsSRecordsThroughBothRanges)
{
    TempDir dir;
    CUpgradeDataMCU mcu;
    const wxString file =
        dir.Write("main.s28", Lines({S2Record(0xF800, {1, 2}), S2Record(0xFFFF0, {3}), SRecordEnd()}));
    const qwj::Outcome loaded = mcu.Load(file, 0);
    ASSERT_TRUE(loaded) << loaded.Reason();
    EXPECT_EQ(loaded.Reason(), "");
    // Images loaded from a file report "Unknown", because the file carries no version.
    EXPECT_EQ(mcu.GetVersion(), "Unknown");
    EXPECT_EQ(mcu.GetImageSize(0), 133120u) << "a file counts without a selected row";
    const uint8_t* image = Bytes(mcu, 0);
    EXPECT_EQ(image[0], 1);
    EXPECT_EQ(image[1], 2);
    EXPECT_EQ(image[2], 0xFF);
    EXPECT_EQ(image[133104], 3);
    // The configuration word is still written over a loaded file, at the same offset, while the
    // file's own bytes stay in place.
    mcu.SetConfigWord(0x12345678);
    EXPECT_EQ(Bytes(mcu, 0)[133080], 0x12);
    EXPECT_EQ(Bytes(mcu, 0)[0], 1);

    // The MCU has a single image, so index 1 is refused with a non-empty reason.
    const qwj::Outcome badIndex = mcu.Load(file, 1);
    EXPECT_FALSE(badIndex);
    EXPECT_FALSE(badIndex.Reason().empty());
}

// Before a board is chosen there are no images, the mask is 0, there are no fractions, and the
// verify time defaults to 30000. Boards 0 to 5 have rows, 6 and -2 are refused, and -1 is accepted
// further down.
TEST(CUpgradeDataDSP, RowsFilesAndTheirMasks)
{
    CUpgradeDataDSP dsp;
    EXPECT_EQ(dsp.GetImageCount(), 0);
    EXPECT_EQ(dsp.GetImageMask(), 0);
    EXPECT_EQ(dsp.GetSegmentFractions(), nullptr);
    EXPECT_EQ(dsp.GetVerifyTime(), 30000u);
    EXPECT_FALSE(dsp.SelectBoard(6));
    EXPECT_FALSE(dsp.SelectBoard(-2));

    // The sizes count 32-bit words, so a block holds four bytes per word. The mask has bit 0 for
    // the master and bit 1 for the slave, so it is 3 only when a slave exists.
    struct Row
    {
        uint32_t master, slave;
        double fractions[3];
        unsigned verify;
        const char* version;
        const char* block;
    };
    const Row rows[6] = {
        {55865, 0, {0.421, 0.579, 0}, 28000, "v1.04", "dsp_R420.bin"},
        {55661, 0, {0.421, 0.579, 0}, 28000, "v1.04", "dsp_R430.bin"},
        {67397, 0, {0.426, 0.574, 0}, 33000, "v1.04", "dsp_R410_R440_R450.bin"},
        {67483, 0, {0.426, 0.574, 0}, 33000, "v1.05a", "dsp_R410_R440_R450_Multi.bin"},
        {242209, 0, {0.8, 0.2, 0}, 22000, "v1.02c", "dsp_DX710.bin"},
        {193561, 98107, {0.604, 0.355, 0.041}, 4000, "v1.05b", "dsp_DX720_master.bin"},
    };
    for (int i = 0; i < 6; ++i)
    {
        SCOPED_TRACE(i);
        ASSERT_TRUE(dsp.SelectBoard(i));
        EXPECT_EQ(dsp.GetImageCount(), rows[i].slave ? 2 : 1);
        EXPECT_EQ(dsp.GetImageMask(), rows[i].slave ? 3 : 1);
        EXPECT_EQ(dsp.GetImageSize(0), rows[i].master);
        EXPECT_EQ(dsp.GetImageSize(1), rows[i].slave);
        EXPECT_EQ(dsp.GetVerifyTime(), rows[i].verify);
        EXPECT_EQ(dsp.GetVersion(), rows[i].version);
        for (int k = 0; k < 3; ++k)
            EXPECT_DOUBLE_EQ(dsp.GetSegmentFractions()[k], rows[i].fractions[k]);
        const EmbeddedBlock* block = FindEmbeddedBlock(rows[i].block);
        ASSERT_NE(block, nullptr);
        EXPECT_EQ(dsp.GetImageData(0), block->data);
        EXPECT_EQ(block->size, rows[i].master * 4u);
        if (block->standIn)
        {
            EXPECT_EQ(WordHeader(block->data), std::string("QWJ2-STANDIN ") + rows[i].block + " " + rows[i].version);
        }
        EXPECT_EQ(dsp.GetImageData(1) != nullptr, rows[i].slave != 0);
    }
    // After the loop board 5 is still selected, the only row with a slave image.
    EXPECT_EQ(dsp.GetImageData(1), FindEmbeddedBlock("dsp_DX720_slave.bin")->data);
    EXPECT_EQ(FindEmbeddedBlock("dsp_DX720_slave.bin")->size, 98107u * 4);

    // An unknown board (-1) is no row: nothing to send, no version.
    EXPECT_TRUE(dsp.SelectBoard(-1));
    EXPECT_EQ(dsp.GetImageCount(), 0);
    EXPECT_EQ(dsp.GetVersion(), "");
}

TEST(CUpgradeDataDSP, FilesTakeThePlaceOfTheRow)
{
    TempDir dir;
    // Each list has a header line, then one word per row taken from the Value column. The slave
    // list gives three words, the master list one.
    const wxString slave = dir.Write("slave.txt", Lines({"Value,Name", "1,a", "2,b", "3,c"}));
    const wxString master = dir.Write("master.txt", Lines({"Value,Name", "7,a"}));

    CUpgradeDataDSP dsp;
    dsp.SelectBoard(5);
    // "NULL" is accepted and leaves no master. So after the slave loads, the count is 1, the mask
    // holds only bit 1 (value 2), and index 0 answers with the slave's data and size.
    EXPECT_TRUE(dsp.Load("NULL", 0));
    ASSERT_TRUE(dsp.Load(slave, 1));
    EXPECT_EQ(dsp.GetImageCount(), 1);
    EXPECT_EQ(dsp.GetImageSize(0), 3u);
    EXPECT_EQ(dsp.GetImageSize(1), 3u);
    EXPECT_EQ(dsp.GetImageData(0), dsp.GetImageData(1));
    EXPECT_EQ(static_cast<const uint32_t*>(dsp.GetImageData(0))[2], 3u);
    EXPECT_EQ(dsp.GetImageMask(), 2);
    // The segment fractions now follow the loaded lists rather than row 5. They move again to 0.5
    // once the master is loaded too.
    EXPECT_DOUBLE_EQ(dsp.GetSegmentFractions()[0], 0.9);
    EXPECT_DOUBLE_EQ(dsp.GetSegmentFractions()[1], 0.1);
    EXPECT_DOUBLE_EQ(dsp.GetSegmentFractions()[2], 0);
    EXPECT_EQ(dsp.GetVersion(), "v1.05b") << "the row's version, files or not";
    EXPECT_EQ(dsp.GetVerifyTime(), 4000u);

    ASSERT_TRUE(dsp.Load(master, 0));
    EXPECT_EQ(dsp.GetImageCount(), 2);
    EXPECT_EQ(dsp.GetImageMask(), 3);
    EXPECT_EQ(dsp.GetImageSize(0), 1u);
    EXPECT_EQ(dsp.GetImageSize(1), 3u);
    EXPECT_DOUBLE_EQ(dsp.GetSegmentFractions()[0], 0.5);

    // A fresh object with only a master list has no row behind it, so it has no slave and no
    // version.
    CUpgradeDataDSP masterOnly;
    ASSERT_TRUE(masterOnly.Load(master, 0));
    EXPECT_EQ(masterOnly.GetImageCount(), 1);
    EXPECT_EQ(masterOnly.GetImageMask(), 1);
    EXPECT_EQ(masterOnly.GetImageSize(1), 0u);
    EXPECT_EQ(masterOnly.GetImageData(1), nullptr);
    EXPECT_EQ(masterOnly.GetVersion(), "");

    // A refused list leaves what was there.
    const qwj::Outcome refused = dsp.Load(dir.Write("bad.txt", Lines({"h,", "x,1"})), 0);
    EXPECT_FALSE(refused);
    EXPECT_TRUE(refused.Reason().Contains("line 2")) << refused.Reason();
    EXPECT_EQ(dsp.GetImageSize(0), 1u);
}

// Only board 6 has a row, at v1.20. A file shorter than 8 bytes is refused with its length in the
// reason and keeps the row. A 9-byte file is accepted, reports "Unknown" and is served byte for
// byte.
TEST(CUpgradeDataDX740, RowOrFile)
{
    CUpgradeDataDX740 dx740;
    EXPECT_EQ(dx740.GetVersion(), "Unknown");
    EXPECT_EQ(dx740.GetImageSize(0), 0u);
    EXPECT_FALSE(dx740.SelectBoard(5));
    ASSERT_TRUE(dx740.SelectBoard(6));
    EXPECT_EQ(dx740.GetVersion(), "v1.20");
    EXPECT_EQ(dx740.GetImageSize(0), 2790408u);
    EXPECT_EQ(dx740.GetImageData(0), FindEmbeddedBlock("dx740_DX730.bin")->data);

    TempDir dir;
    const qwj::Outcome refused = dx740.Load(dir.Write("short.bin", "1234567"), 0);
    EXPECT_FALSE(refused) << "shorter than the 8-byte header";
    EXPECT_TRUE(refused.Reason().Contains("7 bytes")) << refused.Reason();
    EXPECT_EQ(dx740.GetVersion(), "v1.20");
    ASSERT_TRUE(dx740.Load(dir.Write("ok.bin", "12345678+"), 0));
    EXPECT_EQ(dx740.GetVersion(), "Unknown");
    EXPECT_EQ(dx740.GetImageSize(0), 9u);
    EXPECT_EQ(Bytes(dx740, 0)[8], '+');
}

// These classes need no selection: each holds its one embedded image from construction. They
// refuse any load at index 1.
TEST(SingleImages, LengthsVersionsAndFiles)
{
    CUpgradeDataHX904 hx904;
    CUpgradeDataHX904L hx904l;
    CUpgradeDataVXP1 vxp1;
    CUpgradeDataUART uart;
    const struct
    {
        CUpgradeData& image;
        const char* block;
        uint32_t length;
        const char* version;
    } cases[] = {
        {hx904, "hx904.bin", 524288, "v1.02"},
        {hx904l, "hx904l.bin", 7340032, "v1.13"},
        {vxp1, "vxp1.bin", 90112, "v1.06"},
        {uart, "uart.bin", 3792, "v1.05"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.block);
        const EmbeddedBlock* block = FindEmbeddedBlock(c.block);
        ASSERT_NE(block, nullptr);
        EXPECT_EQ(block->size, c.length);
        EXPECT_EQ(c.image.GetImageCount(), 1);
        EXPECT_EQ(c.image.GetImageSize(0), c.length);
        EXPECT_EQ(c.image.GetImageSize(1), 0u);
        EXPECT_EQ(c.image.GetImageData(0), block->data);
        EXPECT_EQ(c.image.GetVersion(), c.version);
        if (block->standIn)
        {
            EXPECT_EQ(Header(block->data), std::string("QWJ2-STANDIN ") + c.block + " " + c.version);
        }
        EXPECT_FALSE(c.image.Load("whatever", 1));
    }

    TempDir dir;
    // The HX904 takes exactly 524288 bytes. A file one byte shorter or longer is refused, the
    // reason gives the length, and the embedded version stays.
    EXPECT_FALSE(hx904.Load(dir.Write("a.bin", std::string(524287, 'a')), 0));
    const qwj::Outcome tooLong = hx904.Load(dir.Write("a.bin", std::string(524289, 'a')), 0);
    EXPECT_FALSE(tooLong);
    EXPECT_TRUE(tooLong.Reason().Contains("524289")) << tooLong.Reason();
    EXPECT_EQ(hx904.GetVersion(), "v1.02");
    ASSERT_TRUE(hx904.Load(dir.Write("a.bin", std::string(524288, 'a')), 0));
    EXPECT_EQ(hx904.GetVersion(), "Unknown");
    EXPECT_EQ(Bytes(hx904, 0)[524287], 'a');

    // The HX904L image is the flash from 0x100000 up.
    ASSERT_TRUE(
        hx904l.Load(dir.Write("l.s28", Lines({S2Record(0x0FFFFF, {1}), S2Record(0x100000, {2}), SRecordEnd()})), 0));
    EXPECT_EQ(hx904l.GetVersion(), "Unknown");
    EXPECT_EQ(hx904l.GetImageSize(0), 7340032u);
    EXPECT_EQ(Bytes(hx904l, 0)[0], 2);
    EXPECT_EQ(Bytes(hx904l, 0)[-1], 1) << "the part below stays in the buffer";

    // The record at 0xE8000 lands at offset 0, and the image keeps its 90112 bytes.
    ASSERT_TRUE(
        vxp1.Load(dir.Write("v.s28", Lines({S2Record(0xE8000, {5}), S2Record(0xFFFFF, {6}), SRecordEnd()})), 0));
    EXPECT_EQ(Bytes(vxp1, 0)[0], 5);
    EXPECT_EQ(vxp1.GetImageSize(0), 90112u);

    // A refused file keeps the embedded image in place.
    EXPECT_FALSE(uart.Load(dir.Write("u.hex", Lines({HexRecord(0, 0x0FFF, {1, 2}), HexEnd()})), 0));
    EXPECT_EQ(uart.GetImageData(0), FindEmbeddedBlock("uart.bin")->data);
    ASSERT_TRUE(uart.Load(dir.Write("u.hex", Lines({HexRecord(0, 0x0FFF, {9}), HexEnd()})), 0));
    EXPECT_EQ(uart.GetImageSize(0), 4096u);
    EXPECT_EQ(Bytes(uart, 0)[4095], 9);
    EXPECT_EQ(Bytes(uart, 0)[0], 0xFF);
}

// KD570 always reports three image slots. With no module selected they are empty and the version
// is "Unknown". Modules 4, 5, 8 and 9 have rows and module 6 is refused. All rows share one flash
// block at index 1, and modules 4 and 5 also share image 0.
TEST(CUpgradeDataKD570, RowsShareTheirBlocks)
{
    CUpgradeDataKD570 kd570;
    EXPECT_EQ(kd570.GetImageCount(), 3);
    EXPECT_EQ(kd570.GetImageSize(0), 0u);
    EXPECT_EQ(kd570.GetVersion(), "Unknown");
    EXPECT_FALSE(kd570.SelectModule(6));

    const struct
    {
        int board;
        uint32_t length[3];
    } rows[] = {
        {4, {72000, 286720, 0}}, {5, {72000, 286720, 0}}, {8, {72832, 286720, 97591}}, {9, {100616, 286720, 0}}};
    const void* flash1 = nullptr;
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.board);
        ASSERT_TRUE(kd570.SelectModule(row.board));
        EXPECT_EQ(kd570.GetVersion(), "v1.10");
        for (int i = 0; i < 3; ++i)
        {
            EXPECT_EQ(kd570.GetImageSize(i), row.length[i]);
            EXPECT_EQ(kd570.GetImageData(i) != nullptr, row.length[i] != 0);
        }
        if (flash1)
        {
            EXPECT_EQ(kd570.GetImageData(1), flash1);
        }
        flash1 = kd570.GetImageData(1);
    }
    kd570.SelectModule(4);
    const void* kd530 = kd570.GetImageData(0);
    kd570.SelectModule(5);
    EXPECT_EQ(kd570.GetImageData(0), kd530);
}

TEST(CUpgradeDataKD570, FilesReplaceTheWholeSet)
{
    TempDir dir;
    CUpgradeDataKD570 kd570;
    kd570.SelectModule(8);
    // "NULL" is accepted. Loading any real file then drops the embedded set as a whole: image 0
    // becomes null and image 2 becomes empty, not the embedded one. Index 3 is out of range.
    EXPECT_TRUE(kd570.Load("NULL", 0));
    ASSERT_TRUE(kd570.Load(dir.Write("flash1.bin", "abc"), 1));
    EXPECT_EQ(kd570.GetImageSize(0), 0u);
    EXPECT_EQ(kd570.GetImageData(0), nullptr);
    EXPECT_EQ(kd570.GetImageSize(1), 3u);
    EXPECT_EQ(Bytes(kd570, 1)[2], 'c');
    EXPECT_EQ(kd570.GetImageSize(2), 0u) << "not the embedded one";
    EXPECT_EQ(kd570.GetVersion(), "Unknown");
    EXPECT_FALSE(kd570.Load("x", 3));

    // The MCU image ends after its last programmed byte in the first range;
    // the other ranges are read but are not part of it.
    const uint32_t last = 0x1D001000 + 70000;
    const wxString hex = dir.Write(
        "mcu.hex", Lines({HexRecord(4, 0, {0x1D, 0x00}), HexRecord(0, 0x1000, {0x11}), HexRecord(0, 0x0000, {0x33}),
                          HexRecord(4, 0, {uint8_t(last >> 24), uint8_t(last >> 16)}),
                          HexRecord(0, uint16_t(last & 0xFFFF), {0x22}), HexRecord(4, 0, {0x1F, 0xC0}),
                          HexRecord(0, 0x0000, {0x44}), HexEnd()}));
    const qwj::Outcome loaded = kd570.Load(hex, 0);
    ASSERT_TRUE(loaded) << loaded.Reason();
    EXPECT_EQ(kd570.GetImageSize(0), 70001u);
    EXPECT_EQ(Bytes(kd570, 0)[0], 0x11);
    EXPECT_EQ(Bytes(kd570, 0)[70000], 0x22);
    EXPECT_EQ(Bytes(kd570, 0)[126976], 0x33);
    EXPECT_EQ(Bytes(kd570, 0)[126976 + 4096], 0x44);

    // Data only outside the module's flash: read, but image 0 is empty.
    ASSERT_TRUE(
        kd570.Load(dir.Write("boot.hex", Lines({HexRecord(4, 0, {0x1F, 0xC0}), HexRecord(0, 0, {1}), HexEnd()})), 0));
    EXPECT_EQ(kd570.GetImageSize(0), 0u);
    // No data record at all is no image.
    const qwj::Outcome empty = kd570.Load(dir.Write("empty.hex", ":00000001FF\n"), 0);
    EXPECT_FALSE(empty);
    EXPECT_TRUE(empty.Reason().Contains("empty.hex holds no data record")) << empty.Reason();
}

// The four VXP2 parts start out as their embedded blocks at v1.00. Loading one part replaces that
// part alone and turns the version to "Unknown". Part 3 needs at least 256 bytes: 255 are refused
// with the length in the reason, and the embedded part is kept.
TEST(CUpgradeDataVXP2, FourPartsAndTheParallelFlashMinimum)
{
    CUpgradeDataVXP2 vxp2;
    const char* blocksOfParts[4] = {"vxp2_serial_driver.bin", "vxp2_serial_flash.bin", "vxp2_parallel_driver.bin",
                                    "vxp2_parallel_flash.bin"};
    const uint32_t lengths[4] = {6144, 274440, 5472, 245024};
    EXPECT_EQ(vxp2.GetImageCount(), 4);
    EXPECT_EQ(vxp2.GetVersion(), "v1.00");
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ(vxp2.GetImageSize(i), lengths[i]);
        EXPECT_EQ(vxp2.GetImageData(i), FindEmbeddedBlock(blocksOfParts[i])->data);
    }

    TempDir dir;
    ASSERT_TRUE(vxp2.Load(dir.Write("serial.bin", "serial"), 1));
    EXPECT_EQ(vxp2.GetVersion(), "Unknown");
    EXPECT_EQ(vxp2.GetImageSize(1), 6u);
    EXPECT_EQ(vxp2.GetImageData(0), FindEmbeddedBlock(blocksOfParts[0])->data);
    EXPECT_EQ(vxp2.GetImageData(3), FindEmbeddedBlock(blocksOfParts[3])->data);

    const qwj::Outcome tooShort = vxp2.Load(dir.Write("parallel.bin", std::string(255, 'p')), 3);
    EXPECT_FALSE(tooShort);
    EXPECT_TRUE(tooShort.Reason().Contains("255")) << tooShort.Reason();
    EXPECT_EQ(vxp2.GetImageSize(3), 245024u);
    ASSERT_TRUE(vxp2.Load(dir.Write("parallel.bin", std::string(256, 'p')), 3));
    EXPECT_EQ(vxp2.GetImageSize(3), 256u);
}

TEST(CUpgradeData, MissingFilesAreRefusedWithTheirName)
{
    // Every image class must refuse a missing file with the open error naming the path. KD570 must
    // also refuse it at index 1. An empty name is refused as well.
    wxLogNull quiet; // wxWidgets reports these at error level; the reason is what we check
    CUpgradeDataMCU mcu;
    CUpgradeDataDSP dsp;
    CUpgradeDataDX740 dx740;
    CUpgradeDataHX904 hx904;
    CUpgradeDataHX904L hx904l;
    CUpgradeDataKD570 kd570;
    CUpgradeDataVXP1 vxp1;
    CUpgradeDataVXP2 vxp2;
    CUpgradeDataUART uart;
    CUpgradeData* all[] = {&mcu, &dsp, &dx740, &hx904, &hx904l, &kd570, &vxp1, &vxp2, &uart};
    for (CUpgradeData* image : all)
    {
        const qwj::Outcome missing = image->Load("/nonexistent/image.file", 0);
        EXPECT_FALSE(missing);
        EXPECT_TRUE(missing.Reason().Contains("can't open file '/nonexistent/image.file'")) << missing.Reason();
    }
    EXPECT_FALSE(kd570.Load("/nonexistent/image.file", 1));
    EXPECT_FALSE(mcu.Load("", 0)) << "a missing name cannot be opened";
}

// For this R410 target the versions are filled in from the image classes. The video version is
// left as it was, while the video MCU and VXP versions are filled.
TEST(UpdateTargetVersions, ChoosesImagesAndFillsVersions)
{
    CUpgradeImages images;
    CBuildInfo target;
    ASSERT_TRUE(target.SetModel("R410"));
    ASSERT_TRUE(target.SetBoardAndTuner(7, 2)); // KD560, DAB
    target.dspBoardIndex = 6;
    target.hardwareConfig = 0x00100000;
    target.videoVersion = "kept";
    ASSERT_TRUE(images.UpdateTargetVersions(target, 0)) << target.build;
    EXPECT_EQ(target.mainVersion, "v2.14");
    EXPECT_EQ(target.dspVersion, "v1.20");
    EXPECT_EQ(target.videoVersion, "kept");
    EXPECT_EQ(target.videoMcuVersion, "v1.06");
    EXPECT_EQ(target.videoVxpVersion, "v1.00");
    EXPECT_EQ(target.velmoVersion, "v3.6.2");
    EXPECT_EQ(target.uartVersion, "v1.05");
    // The word 0x00100000 is written most significant first at offset 133120 - 40, so the second
    // byte of it is 0x10.
    EXPECT_EQ(Bytes(images.mcuImage, 0)[133120 - 40 + 1], 0x10) << "the configuration word is recorded";

    const struct
    {
        int board;
        const char* video;
    } boards[] = {{2, "v1.02"}, {3, "v1.13"}, {6, "v1.13"}, {4, "v1.10"}, {9, "v1.10"}};
    for (const auto& b : boards)
    {
        SCOPED_TRACE(b.board);
        ASSERT_TRUE(target.SetBoardAndTuner(b.board, 1));
        // DSP board 5 is the row at v1.05b.
        target.dspBoardIndex = 5;
        ASSERT_TRUE(images.UpdateTargetVersions(target, 0));
        EXPECT_EQ(target.videoVersion, b.video);
        EXPECT_EQ(target.dspVersion, "v1.05b");
    }

    // Boot loader or recovery: images chosen, versions left alone.
    CBuildInfo boot = target;
    boot.mainVersion = "";
    // It still succeeds, but mainVersion stays empty.
    EXPECT_TRUE(images.UpdateTargetVersions(boot, 1));
    EXPECT_EQ(boot.mainVersion, "");

    CBuildInfo none = target;
    none.build = "R410_HX21_NONE";
    // A build with no MCU row fails, and so does DSP board 7, which has no row.
    EXPECT_FALSE(images.UpdateTargetVersions(none, 0));
    CBuildInfo badDsp = target;
    badDsp.dspBoardIndex = 7;
    EXPECT_FALSE(images.UpdateTargetVersions(badDsp, 0));

    // A DSP board not known leaves the DSP version empty and fills the rest.
    CBuildInfo unknownDsp = target;
    unknownDsp.dspBoardIndex = -1;
    // The UART version is cleared first, so seeing it filled again shows the rest are still
    // written.
    unknownDsp.uartVersion = "";
    EXPECT_TRUE(images.UpdateTargetVersions(unknownDsp, 0));
    EXPECT_EQ(unknownDsp.dspVersion, "");
    EXPECT_EQ(unknownDsp.uartVersion, "v1.05");
}
