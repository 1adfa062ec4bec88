// The offline queue's list file, as the app finds it on disk (written by an older version, edited
// or damaged): read, flushed while connected, every entry it keeps replayed to its end (loading the
// payload files beside the list) and the list rewritten without the entries that ended.
#include "FuzzSupport.h"
#include "PLV.h"
#include "PLVOfflineQueue.h"
#include "PLVSharer.h"
#include "foundation/Clock.h"
#include "foundation/Image.h"
#include "foundation/Reachability.h"
#include "security/Keychain.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

// A service that may queue and finishes each send at once.
class PLVFuzzService : public PLVSharer {
    Q_OBJECT
    PLV_SHARER_CLASS(PLVFuzzService)
public:
    explicit PLVFuzzService(QObject* parent = nullptr) : PLVSharer(parent) {}
    bool send() override
    {
        if (!validateItem())
            return false;
        sendDidStart();
        sendDidFinish();
        return true;
    }
};

// The same behind a login nobody gave: its replays end not authorised.
class PLVFuzzLogin : public PLVFuzzService {
    Q_OBJECT
    PLV_SHARER_CLASS(PLVFuzzLogin)
public:
    using PLVFuzzService::PLVFuzzService;
};

// A known class that does not queue.
class PLVFuzzOnline : public PLVFuzzService {
    Q_OBJECT
    PLV_SHARER_CLASS(PLVFuzzOnline)
public:
    using PLVFuzzService::PLVFuzzService;
};

PLV_DEFINE_SHARER_CLASS(PLVFuzzService, PLVSharer, [](PLVSharerClass& c) {
    c.title = QStringLiteral("Fuzz");
    c.titleIsLocalized = false;
    c.canShareURL = c.canShareText = c.canShareImage = c.canShareFile = true;
    c.shareRequiresInternetConnection = true;
    c.canShareOffline = true;
})
PLV_DEFINE_SHARER_CLASS(PLVFuzzLogin, PLVFuzzService, [](PLVSharerClass& c) { c.requiresAuthentication = true; })
PLV_DEFINE_SHARER_CLASS(PLVFuzzOnline, PLVFuzzService, [](PLVSharerClass& c) { c.canShareOffline = false; })

namespace {

QTemporaryDir& home()
{
    static QTemporaryDir dir;
    return dir;
}

QByteArray smallJpeg()
{
    QImage image(8, 6, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    return fnd::Image(image).jpegData(0.8);
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        f.write(bytes);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzzsupport::ensureApplication();
    fuzzsupport::quiet();
    fnd::Clock::setManual(true);
    sec::Keychain::setStore(sec::makeMemoryStore());
    fnd::Reachability::setOverride(fnd::Reachability::Status::Reachable);
    PLV::setApplicationHomeDirectory(home().path());
    PLVSharerRegistry::add<PLVFuzzService>();
    PLVSharerRegistry::add<PLVFuzzLogin>();
    PLVSharerRegistry::add<PLVFuzzOnline>();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const QByteArray jpeg = smallJpeg();
    const QString folder = home().path() + QStringLiteral("/PLV");
    QDir(folder).removeRecursively();
    QDir().mkpath(folder);
    // The payloads the seeds' entries name (the image's, the file's), and one beside the folder.
    writeFile(folder + QStringLiteral("/PLVFuzzService-3-1-1"), jpeg);
    writeFile(folder + QStringLiteral("/PLVFuzzService-4-1-2"), QByteArray("file payload"));
    writeFile(home().path() + QStringLiteral("/outside"), jpeg);
    writeFile(folder + QStringLiteral("/PLVOfflineQueue.plist"), fuzzsupport::bytes(data, size));

    PLVOfflineQueue queue(folder);
    (void)queue.getOfflineQueueList();
    queue.flushOfflineQueue();
    // Each kept entry's replay starts on this thread's event loop and ends there at once (or
    // with a refusal); the bound only stops a hang from passing unnoticed as a slow input.
    QElapsedTimer t;
    t.start();
    while (queue.runningReplays() > 0 && t.elapsed() < 20000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    if (queue.runningReplays() > 0)
        __builtin_trap(); // a replay that never ends
    (void)queue.getOfflineQueueList();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return 0;
}

#include "fuzz_offline_queue.moc"
