/*
 * Turns the command line into run options, and settings or folders that cannot be used into
 * messages; printing and exiting are left to the caller. parse reports through its error string,
 * while the two checks return a text, or nullopt when there is nothing to say. The back-end check
 * stops at the first problem it meets, whereas the home check gathers every loss into one
 * sentence.
 */
#include "RunCommand.h"

#include "foundation/Defaults.h"
#include "foundation/Paths.h"
#include "foundation/Settings.h"
#include "media/PhotoAlbum.h"
#include "media/CaptureDevice.h"
#include "sensors/MotionManager.h"

// Stops at the first argument it cannot use and returns what was read up to there, so the caller
// must look at error before using the result. error must not be null; it is cleared first, so an
// empty string afterwards means success. A repeated --photos overrides the earlier one.
RunCommand RunCommand::parse(const QStringList& arguments, QString* error)
{
    RunCommand run;
    error->clear();
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& a = arguments[i];
        if (a == QLatin1String("--scripted")) {
            run.scripted = true;
        } else if (a == QLatin1String("--photos") || a.startsWith(QLatin1String("--photos="))) {
            QString value;
            if (a.startsWith(QLatin1String("--photos="))) {
                // The prefix "--photos=" is 9 characters long, so "--photos=7" leaves "7";
                // "--photos=" leaves an empty string, which toInt refuses below.
                value = a.mid(9);
            } else if (i + 1 < arguments.size()) {
                // Advancing i consumes the value, so the loop does not read it again as an option:
                // with "--photos 7 --scripted" the next argument looked at is "--scripted".
                // Whatever follows is taken as the value, even another option, which then fails as
                // a number.
                value = arguments[++i];
            } else {
                *error = QStringLiteral("--photos needs a number of photos (%1 to %2)").arg(kMinPhotos).arg(kMaxPhotos);
                return run;
            }
            bool ok = false;
            const int n = value.toInt(&ok);
            if (!ok || n < kMinPhotos || n > kMaxPhotos) {
                *error = QStringLiteral("--photos takes a whole number from %1 to %2, not \"%3\"")
                             .arg(kMinPhotos)
                             .arg(kMaxPhotos)
                             .arg(value);
                return run;
            }
            run.photos = n;
        } else {
            *error = QStringLiteral("unknown option \"%1\" (try --help)").arg(a);
            return run;
        }
    }
    return run;
}

std::optional<QString> RunCommand::backendProblem(bool scripted)
{
    const QString camera = fnd::Settings::value(media::kCameraBackendKey).trimmed();
    // The three texts go into one arg call, which fills all placeholders in a single pass, so a
    // "%3" inside the setting's value is not replaced in turn.
    if (!media::isKnownCameraBackend(camera))
        return QStringLiteral("the setting %1 = \"%2\" names no camera back end (known: virtual, qt, none); settings file: %3")
            .arg(media::kCameraBackendKey, camera, fnd::Settings::storagePath());
    const QString motion = fnd::Settings::value(sensors::kMotionBackendKey).trimmed();
    if (!sensors::isKnownMotionBackend(motion))
        return QStringLiteral("the setting %1 = \"%2\" names no motion back end (known: simulated, qt); settings file: %3")
            .arg(sensors::kMotionBackendKey, motion, fnd::Settings::storagePath());
    // Matters only for a scripted run; the same setting is accepted when a person holds the phone.
    if (scripted && motion == QLatin1String("qt"))
        return QStringLiteral("the scripted hand turns only the simulated phone, not this machine's sensors "
                              "(the setting %1 = qt); settings file: %2")
            .arg(sensors::kMotionBackendKey, fnd::Settings::storagePath());
    return std::nullopt;
}

std::optional<QString> RunCommand::homeProblem()
{
    if (fnd::hasHome())
        return std::nullopt;
    // Each place is asked for separately, because its own variable or setting can supply it even
    // without HOME; only those still empty are listed.
    QStringList lost;
    if (fnd::Defaults::standard().storagePath().isEmpty())
        lost << QStringLiteral("the defaults store (session counters, prompts shown) lasts for this run only "
                               "(PANO_DEFAULTS_FILE or XDG_CONFIG_HOME names a place for it)");
    if (fnd::writableLocation(QStandardPaths::AppDataLocation).isEmpty())
        lost << QStringLiteral("the analytics log is not written, and the web pages' cookies and storage, the services' "
                               "user records and the promotion records last for this run only "
                               "(XDG_DATA_HOME names a place for them)");
    if (fnd::writableLocation(QStandardPaths::CacheLocation).isEmpty())
        lost << QStringLiteral("the web images are cached in memory only, shares made offline are not kept to send "
                               "later, and mail attachments cannot be prepared (XDG_CACHE_HOME names a place for them)");
    if (media::photoAlbumFolder().isEmpty())
        lost << QStringLiteral("there is no album folder (the setting %1 names one)").arg(media::kPhotoAlbumFolderKey);
    QString text = QStringLiteral("HOME is not set, and nothing is written outside the folders given");
    if (!lost.isEmpty())
        text += QStringLiteral(": ") + lost.join(QStringLiteral("; "));
    return text;
}
