// The state folder: what the unit remembers between runs.
//   unit.txt      identity, mode, power   (key=value lines)
//   versions.txt  the versions it reports ("Main.Version=v2.14")
//   settings.txt  the user settings
//   flash/<module>.bin  each module's flash
// Every file is written under a temporary name and renamed, so a run that
// is killed while saving leaves the previous state whole.
#include "link/Crc32.h"
#include "unit/UnitCore.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>

#include <dirent.h>
#include <sys/stat.h>

namespace vu {

namespace {

using Pairs = std::vector<std::pair<std::string, std::string>>;

// Builds an error message from the current errno, so it must run before any other call that could
// change errno.
std::string Errno(const std::string& what)
{
    return what + ": " + std::strerror(errno);
}

bool Exists(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

// Returns an empty string on success and a message otherwise; data then holds the file's bytes
// unchanged, with no line-end translation.
std::string ReadWhole(const std::string& path, std::string& data)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return Errno("cannot read " + path);
    data.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    // Running into end-of-file sets eof and fail, which is the normal end here; only bad() means
    // the read itself went wrong.
    return in.bad() ? Errno("cannot read " + path) : std::string();
}

// "key=value" lines; blank lines and lines starting with "#" are skipped.
std::string ReadPairs(const std::string& path, Pairs& pairs)
{
    std::string data;
    std::string error = ReadWhole(path, data);
    if (!error.empty())
        return error;
    std::istringstream in(data);
    std::string text;
    // The number counts every line, skipped ones included, so an error names the file's real line.
    for (int number = 1; std::getline(in, text); ++number)
    {
        // Drops a carriage return, so files saved with CRLF line ends read the same as LF ones.
        if (!text.empty() && text.back() == '\r')
            text.pop_back();
        if (text.empty() || text[0] == '#')
            continue;
        size_t equals = text.find('=');
        // Only an empty key is rejected; the value may be empty. The split is at the first "=", so
        // "a=b=c" gives key "a" and value "b=c".
        if (equals == std::string::npos || equals == 0)
            return path + ":" + std::to_string(number) + ": expected key=value, found \"" + text + "\"";
        // Repeated keys are all kept in file order, so when the pairs are applied one by one the
        // last occurrence wins.
        pairs.emplace_back(text.substr(0, equals), text.substr(equals + 1));
    }
    return std::string();
}

std::string WriteWhole(const std::string& path, const void* data, size_t length)
{
    const std::string temp = path + ".tmp";
    FILE* out = std::fopen(temp.c_str(), "wb");
    if (!out)
        return Errno("cannot write " + temp);
    bool ok = std::fwrite(data, 1, length, out) == length;
    // fclose is checked because buffered data may only fail to reach the disk when it is flushed;
    // writing it first means the file is closed even if fwrite already failed.
    ok = std::fclose(out) == 0 && ok;
    // rename replaces the old file in one step. On failure the message is taken before remove,
    // which may itself change errno.
    if (!ok || std::rename(temp.c_str(), path.c_str()) != 0)
    {
        std::string error = Errno("cannot write " + path);
        std::remove(temp.c_str());
        return error;
    }
    return std::string();
}

std::string WritePairs(const std::string& path, const Pairs& pairs)
{
    std::string text;
    for (const auto& p : pairs)
        text += p.first + "=" + p.second + "\n";
    return WriteWhole(path, text.data(), text.size());
}

std::string MakeDir(const std::string& path)
{
    // An existing folder is accepted, so saving again into the same folder is not an error.
    if (mkdir(path.c_str(), 0755) != 0 && errno != EEXIST)
        return Errno("cannot make the folder " + path);
    return std::string();
}

// Module names become file names: nothing that could leave the folder.
bool IsFlashName(const std::string& name)
{
    // A leading dot rules out ".", ".." and hidden files, and without "/" a name cannot point into
    // another folder: "Main-2.v1" passes, "../x" fails.
    if (name.empty() || name[0] == '.')
        return false;
    for (char c : name)
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_' || c == '.'))
            return false;
    return true;
}

std::string ApplyIdentity(const std::string& path, const Pairs& pairs, UnitIdentity& id)
{
    for (const auto& p : pairs)
    {
        const std::string& k = p.first;
        const std::string& v = p.second;
        // Any value for "power" other than "on" means off. An unknown key, or a mode or id code
        // that does not parse, fails the whole load with the offending pair quoted.
        if (k == "model")
            id.model = v;
        else if (k == "build")
            id.build = v;
        else if (k == "video-config")
            id.videoConfig = v;
        else if (k == "serial")
            id.serial = v;
        else if (k == "power")
            id.powerOn = v == "on";
        else if (k == "mode" && ParseMode(v, id.mode))
        {}
        else if (k == "id-code" && ParseIdCode(v, id.idCode))
        {}
        else
            return path + ": cannot use \"" + k + "=" + v + "\"";
    }
    return std::string();
}

} // namespace

// ReadPairs stops at the first bad line but keeps the pairs before it, so those lines are applied
// even when this returns a failure.
qwj::Outcome LoadSettingsFile(const std::string& path, CUserSettings& settings)
{
    Pairs pairs;
    const std::string error = ReadPairs(path, pairs);
    for (const auto& p : pairs)
        settings.Set(p.first, p.second);
    return error.empty() ? qwj::Outcome::Ok() : qwj::Outcome::Failed(wxString::FromUTF8(error));
}

std::string CVirtualUnit::Impl::LoadState()
{
    const std::string& dir = options.stateDir;
    const std::string unitFile = dir + "/unit.txt";
    // Without unit.txt the unit is new and the other files are not read at all, even if they
    // exist.
    if (!Exists(unitFile))
        return std::string(); // a new unit
    Pairs pairs;
    std::string error = ReadPairs(unitFile, pairs);
    if (error.empty())
        error = ApplyIdentity(unitFile, pairs, identity);
    if (!error.empty())
        return error;

    // The versions are replaced as a whole only when versions.txt exists; otherwise the values
    // already in memory stay.
    pairs.clear();
    if (Exists(dir + "/versions.txt"))
    {
        error = ReadPairs(dir + "/versions.txt", pairs);
        if (!error.empty())
            return error;
        memory.versions.clear();
        for (const auto& p : pairs)
            memory.versions[p.first] = p.second;
    }
    if (Exists(dir + "/settings.txt"))
    {
        if (const qwj::Outcome loaded = LoadSettingsFile(dir + "/settings.txt", settings); !loaded)
            return std::string(loaded.Reason().utf8_str());
    }

    const std::string flashDir = dir + "/flash";
    DIR* folder = opendir(flashDir.c_str());
    // A missing flash folder just means no flash was saved yet; any other opendir failure is
    // reported.
    if (!folder)
        return errno == ENOENT ? std::string() : Errno("cannot read " + flashDir);
    while (dirent* entry = readdir(folder))
    {
        std::string file = entry->d_name;
        // Keeps files ending in ".bin" with at least one character before it: "Main.bin" gives
        // module "Main", while a file named just ".bin" is skipped.
        if (file.size() <= 4 || file.compare(file.size() - 4, 4, ".bin") != 0)
            continue;
        std::string name = file.substr(0, file.size() - 4);
        std::string data;
        if (!IsFlashName(name))
            continue;
        error = ReadWhole(flashDir + "/" + file, data);
        // A read error ends the scan, but images already loaded stay in memory; the folder is
        // still closed below.
        if (!error.empty())
            break;
        memory.flash[name].assign(data.begin(), data.end());
        // Remembers the checksum of what is on disk, so saving skips images that have not changed
        // since.
        flashOnDisk[name] = crc32(data.data(), data.size());
    }
    closedir(folder);
    return error;
}

// Each step runs only if all before it succeeded, so the first error is the one returned.
std::string CVirtualUnit::Impl::SaveStateLocked()
{
    // No power, no writes: the folder keeps what it held at the cut.
    if (off)
        return std::string();
    const std::string& dir = options.stateDir;
    std::string error = MakeDir(dir);
    if (error.empty())
        error = MakeDir(dir + "/flash");
    if (error.empty())
        error = WritePairs(dir + "/unit.txt", {{"model", identity.model},
                                               {"build", identity.build},
                                               {"video-config", identity.videoConfig},
                                               {"serial", identity.serial},
                                               {"id-code", FormatIdCode(identity.idCode)},
                                               {"mode", ModeName(identity.mode)},
                                               {"power", identity.powerOn ? "on" : "off"}});
    if (error.empty())
        error = WritePairs(dir + "/versions.txt", Pairs(memory.versions.begin(), memory.versions.end()));
    if (error.empty())
        error = WritePairs(dir + "/settings.txt", settings.InOrder());
    for (const auto& f : memory.flash)
    {
        // Tested at the top of each pass, so an error from the earlier files skips every flash
        // image.
        if (!error.empty())
            break;
        if (!IsFlashName(f.first))
            continue;
        uint32_t crc = crc32(f.second.data(), f.second.size());
        auto known = flashOnDisk.find(f.first);
        // An image whose checksum matches the one recorded for the disk is not rewritten.
        if (known != flashOnDisk.end() && known->second == crc)
            continue;
        error = WriteWhole(dir + "/flash/" + f.first + ".bin", f.second.data(), f.second.size());
        // The checksum is recorded only after a successful write, so a failed image is tried again
        // on the next save.
        if (error.empty())
            flashOnDisk[f.first] = crc;
    }
    return error;
}

} // namespace vu
