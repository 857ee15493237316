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

std::unique_ptr<CModuleSession> MakeModuleSession(const std::vector<uint8_t>& loader)
{
    using Factory = std::unique_ptr<CLoaderSession> (*)();
    static const Factory factories[] = {MakeMcuSession,    MakeDspSession,   MakeDx740Session,    MakeHx904Session,
                                        MakeHx904LSession, MakeKd570Session, MakeKd560McuSession, MakeKd560VxpSession,
                                        MakeUartSession,   MakeVelmoSession};
    std::string name;
    const bool standIn = ParseStandInHeader(loader.data(), loader.size(), &name, nullptr);
    for (Factory make : factories)
    {
        std::unique_ptr<CLoaderSession> session = make();
        if (session->LoaderLength() != loader.size())
            continue;
        if (standIn && name != session->StandInName())
            return nullptr;
        return session;
    }
    return nullptr;
}

} // namespace vu
