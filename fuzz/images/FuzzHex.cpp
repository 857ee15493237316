// Intel HEX files: the reader against a literal reading of the format.
#include "RecordFiles.h"

namespace {

bool Reference(const CTextFile& text, std::vector<uint8_t>& image, const fuzz_records::RangeSet& set)
{
    uint64_t base = 0;
    uint8_t record[64];
    bool placed = false, ended = false;
    for (size_t i = 0; i < text.GetLineCount(); ++i)
    {
        const size_t n = DecodeHexPairs(fuzz_records::UpperLine(text.GetLine(i)).Mid(1), record, 64);
        if (n == 0)
            return false;
        unsigned sum = 0;
        for (size_t k = 0; k < n; ++k)
            sum += record[k];
        if (sum % 256 != 0 || n != record[0] + 5u)
            return false;
        if (record[3] == 0 &&
            !fuzz_records::ReferencePlace(image, set, base + record[1] * 256 + record[2], record + 4, record[0]))
            return false;
        placed = placed || (record[3] == 0 && record[0] > 0);
        ended = ended || record[3] == 1;
        if (record[3] == 4)
        {
            if (record[0] < 2)
                return false;
            base = (uint64_t(record[4]) * 256 + record[5]) * 65536;
        }
    }
    return placed && ended; // a file that places nothing, or was cut short, is no image
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz_records::Compare(data, size, ParseIntelHex, Reference);
    return 0;
}
