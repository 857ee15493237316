// Which loader the unit has just been sent, told by its length. A generated
// stand-in also names itself in a header; a header that names another
// loader means the block is not the one its length suggests.
#include "unit/ModuleSession.h"

#include "unit/McuSession.h"
#include "unit/SessionDsp.h"
#include "unit/SessionDx740.h"
#include "unit/SessionHx904.h"
#include "unit/SessionHx904L.h"
#include "unit/SessionKd560.h"
#include "unit/SessionKd570.h"
#include "unit/SessionKit.h"
#include "unit/SessionUart.h"
#include "unit/SessionVelmo.h"

namespace vu {

namespace {

constexpr size_t kMcuLoaderLength = 2827;
const char kMcuLoaderName[] = "loader_mcu_stage2.bin";

std::unique_ptr<CLoaderSession> MakeByLength(size_t length)
{
    using Factory = std::unique_ptr<CLoaderSession> (*)();
    static const Factory factories[] = {MakeDspSession,      MakeDx740Session,    MakeHx904Session,
                                        MakeHx904LSession,   MakeKd570Session,    MakeKd560McuSession,
                                        MakeKd560VxpSession, MakeUartSession,     MakeVelmoSession};
    for (Factory make : factories) {
        std::unique_ptr<CLoaderSession> session = make();
        if (session->LoaderLength() == length)
            return session;
    }
    return nullptr;
}

} // namespace

std::unique_ptr<CModuleSession> MakeModuleSession(const std::vector<uint8_t>& loader)
{
    std::string name;
    const bool standIn = ParseStandInHeader(loader.data(), loader.size(), &name, nullptr);

    if (loader.size() == kMcuLoaderLength) {
        if (standIn && name != kMcuLoaderName)
            return nullptr;
        return MakeMcuSession();
    }
    std::unique_ptr<CLoaderSession> session = MakeByLength(loader.size());
    if (!session || (standIn && name != session->StandInName()))
        return nullptr;
    return session;
}

} // namespace vu
