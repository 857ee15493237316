// S-record files: the reader against a literal reading of the format.
#include "RecordFiles.h"

namespace {

// Only S2 data records and the S5 to S9 count and termination records are decoded. S0, S1, S3 and
// any other line are skipped, though S1, S2 and S3 lines all add to the record total.
bool Reference(const CTextFile& text, std::vector<uint8_t>& image, const fuzz_records::RangeSet& set)
{
    uint8_t record[64];
    bool placed = false, ended = false;
    size_t dataRecords = 0;
    for (size_t i = 0; i < text.GetLineCount(); ++i)
    {
        const wxString line = fuzz_records::UpperLine(text.GetLine(i));
        if (line.StartsWith("S1") || line.StartsWith("S2") || line.StartsWith("S3"))
            ++dataRecords;
        // S7, S8 and S9 terminations carry 4, 3 and 2 address bytes, S5 and
        // S6 counts 2 and 3 bytes of count.
        const size_t terminationAddress = line.StartsWith("S7")   ? 4
                                          : line.StartsWith("S8") ? 3
                                          : line.StartsWith("S9") ? 2
                                                                  : 0;
        const size_t countBytes = line.StartsWith("S5") ? 2 : line.StartsWith("S6") ? 3 : 0;
        if (!line.StartsWith("S2") && terminationAddress == 0 && countBytes == 0)
            continue;
        // The first byte counts the address, data and checksum bytes, so n must be one more than
        // it. The bytes, checksum included, must sum to 0xFF mod 256: count 0x03 with address 0x00
        // 0x00 needs checksum 0xFC.
        const size_t n = DecodeHexPairs(line.Mid(2), record, 64);
        if (n == 0)
            return false;
        unsigned sum = 0;
        for (size_t k = 0; k < n; ++k)
            sum += record[k];
        if (sum % 256 != 0xFF || n != record[0] + 1u)
            return false;
        if (terminationAddress > 0 || countBytes > 0)
        {
            // The count byte, the address or count field and the checksum byte.
            if (n < terminationAddress + countBytes + 2)
                return false;
            uint64_t count = 0;
            for (size_t k = 0; k < countBytes; ++k)
                count = count * 256 + record[1 + k];
            // The count covers only the data lines seen up to this record.
            if (countBytes > 0 && count != dataRecords)
                return false;
            ended = true;
            continue;
        }
        if (n < 5)
            return false;
        // A 3-byte address follows the count byte, so the data is what remains after five bytes: n
        // of 7 places 2 bytes.
        const uint64_t address = uint64_t(record[1]) * 65536 + record[2] * 256 + record[3];
        if (!fuzz_records::ReferencePlace(image, set, address, record + 4, n - 5))
            return false;
        // A data record with no data bytes places nothing.
        placed = placed || n > 5;
    }
    return placed && ended; // a file that places nothing, or was cut short, is no image
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz_records::Compare(data, size, ParseSRecords, Reference);
    return 0;
}
