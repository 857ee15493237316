// Firmware image objects: for each module type, which embedded images exist,
// which fits the target hardware, and how a file named on the command line
// takes the place of the embedded image. Engines only ask for image i.
#pragma once

#include "link/Outcome.h"

#include <wx/arrstr.h>
#include <wx/string.h>

#include <cstdint>
#include <memory>
#include <vector>

class CBuildInfo;

// One device address range mapped onto a contiguous image buffer; ranges in a
// list follow each other in the buffer.
struct MemoryRange
{
    uint32_t start;
    uint32_t length;
};

class CUpgradeData
{
public:
    virtual ~CUpgradeData() = default;
    // Takes image index from the file named on the command line. A refusal
    // names the file and the line where there is one. Load itself logs
    // nothing: the command line shows the reason to the user. (A file that
    // cannot be opened has already been reported at error level by
    // wxWidgets.)
    virtual qwj::Outcome Load(const wxString& fileName, int index) = 0;
    virtual wxString GetVersion() const = 0;
    virtual int GetImageCount() const = 0;
    virtual uint32_t GetImageSize(int index) const = 0;    // DSP: 32-bit words
    virtual const void* GetImageData(int index) const = 0; // null when absent
};

class CUpgradeDataMCU : public CUpgradeData
{
public:
    qwj::Outcome Load(const wxString& fileName, int index) override;
    wxString GetVersion() const override;
    int GetImageCount() const override;
    uint32_t GetImageSize(int index) const override;
    const void* GetImageData(int index) const override;
    bool SelectBuild(const wxString& build);
    bool SetConfigWord(int32_t word);
    static wxString GetVersionsHtml();
    // The build strings this program carries a main image for, in table order.
    static wxArrayString GetBuilds();

private:
    int selectedRow = -1;
    int32_t configWord = -1;
    std::vector<uint8_t> fileBuffer;
    mutable std::vector<uint8_t> patched;
};

class CUpgradeDataDSP : public CUpgradeData
{
public:
    qwj::Outcome Load(const wxString& fileName, int index) override;
    wxString GetVersion() const override;
    int GetImageCount() const override;
    uint32_t GetImageSize(int index) const override;
    const void* GetImageData(int index) const override;
    bool SelectBoard(int index);
    uint8_t GetImageMask() const;
    const double* GetSegmentFractions() const; // three values, null without a row
    unsigned GetVerifyTime() const;
    static wxString GetVersionsHtml();

private:
    int selectedRow = -1;
    uint32_t wordCount[2] = {0, 0};
    std::vector<uint32_t> fileWords[2];
    bool fileLoaded[2] = {false, false};
};

class CUpgradeDataDX740 : public CUpgradeData
{
public:
    qwj::Outcome Load(const wxString& fileName, int index) override;
    wxString GetVersion() const override;
    int GetImageCount() const override;
    uint32_t GetImageSize(int index) const override;
    const void* GetImageData(int index) const override;
    bool SelectBoard(int index);
    static wxString GetVersionsHtml();

private:
    int selectedRow = -1;
    bool loaded = false;
    std::vector<uint8_t> fileBuffer;
};

// One image, embedded or taken from a file: the shape the HX904, HX904L,
// VXP1 and UART classes share. Each of them supplies its layout.
class CSingleImageData : public CUpgradeData
{
public:
    qwj::Outcome Load(const wxString& fileName, int index) override;
    wxString GetVersion() const override;
    int GetImageCount() const override;
    uint32_t GetImageSize(int index) const override;
    const void* GetImageData(int index) const override;

    struct Layout
    {
        const char* block;         // embedded block name
        const char* version;       // of the embedded image
        uint32_t embeddedLength;   // bytes
        const MemoryRange* ranges; // record file ranges; null: a raw file of embeddedLength bytes
        size_t rangeCount;
        bool intelHex;       // record format: Intel HEX, else S-records
        uint32_t fileLength; // bytes of a loaded image
        uint32_t fileOffset; // where the image starts in the file buffer
    };

protected:
    explicit CSingleImageData(const Layout& layout) : layout(&layout) {}

private:
    const Layout* layout;
    std::vector<uint8_t> fileBuffer;
};

// HX904 board (KD510): a raw file of exactly 524,288 bytes.
class CUpgradeDataHX904 : public CSingleImageData
{
public:
    CUpgradeDataHX904();
    static wxString GetVersionsHtml();
};

// HX904L board: S-records over the 8 MiB flash; the image is its top 7 MiB.
class CUpgradeDataHX904L : public CSingleImageData
{
public:
    CUpgradeDataHX904L();
    static wxString GetVersionsHtml();
};

class CUpgradeDataKD570 : public CUpgradeData
{
public:
    qwj::Outcome Load(const wxString& fileName, int index) override;
    wxString GetVersion() const override;
    int GetImageCount() const override;
    uint32_t GetImageSize(int index) const override;
    const void* GetImageData(int index) const override;
    bool SelectModule(int videoBoardIndex);
    // One table cell with the version for that video board; empty for others.
    static wxString GetVersionsHtml(int videoBoardIndex);

private:
    int selectedRow = -1;
    bool loaded = false;
    std::vector<uint8_t> fileImage[3];
    uint32_t fileLength[3] = {0, 0, 0};
};

// KD560 video controller: S-records over 0xE8000-0xFFFFF.
class CUpgradeDataVXP1 : public CSingleImageData
{
public:
    CUpgradeDataVXP1();
    static wxString GetVersionsHtml();
};

class CUpgradeDataVXP2 : public CUpgradeData
{
public:
    qwj::Outcome Load(const wxString& fileName, int index) override;
    wxString GetVersion() const override;
    int GetImageCount() const override;
    uint32_t GetImageSize(int index) const override;
    const void* GetImageData(int index) const override;
    static wxString GetVersionsHtml();

private:
    std::vector<uint8_t> fileImage[4];
    bool fromFile[4] = {false, false, false, false};
};

// UART processor: Intel HEX over 4 KiB.
class CUpgradeDataUART : public CSingleImageData
{
public:
    CUpgradeDataUART();
    static wxString GetVersionsHtml();
};

// The nine image objects of a run. The setup record derives from this, so
// steps reach them as setup->mcuImage ... setup->uartImage.
struct CUpgradeImages
{
    CUpgradeDataMCU mcuImage;
    CUpgradeDataDSP dspImage;
    CUpgradeDataDX740 dx740Image;
    CUpgradeDataHX904 hx904Image;
    CUpgradeDataHX904L hx904lImage;
    CUpgradeDataKD570 kd570Image;
    CUpgradeDataVXP1 vxp1Image;
    CUpgradeDataVXP2 vxp2Image;
    CUpgradeDataUART uartImage;

    // Chooses the images for the target hardware and writes into target the
    // versions this program would install. False when no main controller
    // image fits the target (or the DSP board is unknown).
    bool UpdateTargetVersions(CBuildInfo& target, int unitMode);
    // The version of the video firmware this program carries for a video
    // board (VideoBoardIndex); empty for the boards the main image serves
    // and for the KD560, whose controller and VXP have images of their own.
    wxString VideoVersion(int videoBoard);
    // The version the network module fetches for itself.
    static wxString VelmoVersion();
};
