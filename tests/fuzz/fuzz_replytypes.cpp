// The typed values of the central server's replies (the login info and its sibling complex
// types), as the client reads them: a reply message, then each struct result of it read as every
// type. A value that cannot be read is refused with ProtocolError; one that is read is written and
// read back to the same fields.
#include "FuzzCheck.h"
#include "remote/support/ComplexTypes.h"
#include "remote/RemoteError.h"
#include "remote/VRXLoginInfo.h"
#include "remote/WireCodec.h"

#include <cstdint>

namespace {

bool operator==(const VRXLoginInfo &a, const VRXLoginInfo &b)
{
    return a.UserId == b.UserId && a.UserName == b.UserName && a.RealName == b.RealName && a.SessionId == b.SessionId;
}

template <typename T>
void readBack(const QCborValue &value)
{
    T read;
    try {
        read.read(value);
    } catch (const ProtocolError &) {
        return;
    }
    T again;
    again.read(read.write());
    FUZZ_CHECK(again == read);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
    Wire::Reply reply;
    try {
        reply = Wire::decodeReply(bytes);
    } catch (const ProtocolError &) {
        return 0;
    }
    for (const Wire::Param &result : std::as_const(reply.results)) {
        QCborValue value;
        try {
            value = Wire::readValue(reply, result.name, Wire::Type::Struct);
        } catch (const ProtocolError &) {
            continue;
        }
        readBack<VRXLoginInfo>(value);
        readBack<QOVALoginInfo>(value);
        readBack<SupportIncident>(value);
        readBack<UpgradeInfo>(value);
        readBack<QOVAUpdateCount>(value);
        readBack<UpdateData>(value);
        readBack<ImportData>(value);
    }
    return 0;
}
