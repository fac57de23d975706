// The server's dispatcher and its handlers against a real store (created once, in a temporary
// folder, and kept for the whole run): a request body, as the server takes it off the wire, is
// answered by a reply that reads back, 200 when it succeeded and 400 when it did not; the values
// decoded reach GetData, UpdateData, ExecuteCommand, DecodeFile and the update service's calls.
#include "FuzzCheck.h"
#include "Faults.h"
#include "ServerDispatcher.h"
#include "ServerStore.h"
#include "base/VarnexError.h"
#include "remote/WireCodec.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

struct Server
{
    QTemporaryDir folder;
    ServerStore store{folder.filePath(QStringLiteral("store"))};
    Faults faults;
    ServerDispatcher dispatcher{store, faults, QByteArrayLiteral("fuzzing pass phrase")};

    Server()
    {
        try {
            store.openOrCreate();
        } catch (const VarnexError &e) {
            std::fprintf(stderr, "the store cannot be created: %s\n", qPrintable(e.message()));
            std::abort();
        }
    }
};

Server &server()
{
    // The store's SQL driver is a plugin, which takes an application object to be found.
    static int argc = 1;
    static char name[] = "fuzz_dispatcher";
    static char *argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    static Server s;
    return s;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    Server &s = server();
    const QByteArray body(reinterpret_cast<const char *>(data), qsizetype(size));
    const ServerDispatcher::Outcome out = s.dispatcher.handle(body);
    FUZZ_CHECK(!out.drop);
    const Wire::Reply reply = Wire::decodeReply(out.body);
    FUZZ_CHECK(out.httpStatus == (reply.ok ? 200 : 400));
    FUZZ_CHECK(reply.ok || !reply.errorClass.isEmpty());
    return 0;
}
