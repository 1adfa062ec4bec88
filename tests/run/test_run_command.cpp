// The `panorama` command with what it cannot use: bad options and unknown back ends are told
// plainly and end with a non-zero exit, before anything starts.
#include "AppProcess.h"
#include "RunCommand.h"
#include "TestSupport.h"
#include "foundation/Defaults.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSet>
#include <QSettings>
#include <gtest/gtest.h>

// The rows cover both ends of the range, 2 and 15, the first values outside it, 1 and 16, and both
// spellings, "--photos 2" and "--photos=15". The first row shows that no arguments at all give 15
// photos.
TEST(RunCommand, PhotosMustBeAWholeNumberFromTwoToFifteen)
{
    // The photos value of a row is compared only when parsing reports no error, so the 15 in the
    // failing rows is never checked.
    struct Case {
        QStringList args;
        int photos;
        const char* error;
    } cases[] = {
        {{}, 15, ""},
        {{"--scripted", "--photos", "2"}, 2, ""},
        {{"--photos=15"}, 15, ""},
        {{"--photos", "1"}, 15, "--photos takes a whole number from 2 to 15, not \"1\""},
        {{"--photos", "16"}, 15, "--photos takes a whole number from 2 to 15, not \"16\""},
        {{"--photos", "five"}, 15, "--photos takes a whole number from 2 to 15, not \"five\""},
        {{"--photos=3.5"}, 15, "--photos takes a whole number from 2 to 15, not \"3.5\""},
        {{"--photos"}, 15, "--photos needs a number of photos (2 to 15)"},
        {{"--fast"}, 15, "unknown option \"--fast\" (try --help)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        QString error;
        const RunCommand run = RunCommand::parse(c.args, &error);
        EXPECT_EQ(error, QString::fromLatin1(c.error));
        if (error.isEmpty()) {
            EXPECT_EQ(run.photos, c.photos);
        }
    }
}

// The back end names are read from the shared defaults, so each row sets its key, asks, and
// removes the key again. If "webcam" stayed behind, the following row, MotionBackend = qt, would
// report a problem where none is expected.
TEST(RunCommand, UnknownBackendNamesAreAProblem)
{
    struct Case {
        const char* key;
        const char* value;
        bool problem;
    } cases[] = {
        {"CameraBackend", "virtual", false}, {"CameraBackend", "none", false}, {"CameraBackend", "qt", false},
        {"CameraBackend", "webcam", true},   {"MotionBackend", "qt", false},   {"MotionBackend", "gyro", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.key) + "=" + c.value);
        fnd::Defaults::standard().setValue(c.key, c.value);
        const auto problem = RunCommand::backendProblem();
        EXPECT_EQ(problem.has_value(), c.problem);
        if (problem) {
            // The message has to name both the setting and its bad value, so that the user can
            // find the entry to change.
            EXPECT_TRUE(problem->contains(QString::fromLatin1(c.value)) && problem->contains(c.key)) << problem->toStdString();
        }
        fnd::Defaults::standard().remove(c.key);
    }
    // With both keys removed again, the built-in choice must pass. From here on "qt" is a valid
    // motion back end by itself, and only the true argument turns it into a problem.
    EXPECT_FALSE(RunCommand::backendProblem().has_value());
    fnd::Defaults::standard().setValue("MotionBackend", "qt");
    EXPECT_FALSE(RunCommand::backendProblem(false).has_value());
    EXPECT_TRUE(RunCommand::backendProblem(true).has_value()) << "the scripted hand turns only the simulator";
    fnd::Defaults::standard().remove("MotionBackend");
}

namespace {
// One run of the command in a process of its own: its settings file holds `settings`, its
// folders are under `dir` (HOME, XDG_CONFIG_HOME, the defaults store), `env` adds to or replaces
// the environment ("NAME=value") and `unset` removes names from it.
struct AppRun {
    int exitCode = -1;
    bool normalExit = false;
    QString err, out;
    QString saved; // the last line of the standard output
};

QProcess* startApp(const QString& dir, const QByteArray& settings, const QStringList& args, const QStringList& env = {},
                   const QStringList& unset = {}, const QString& program = QStringLiteral(PANO_APP_PATH))
{
    QDir().mkpath(dir);
    runtest::writeSettings(dir, settings);
    auto* app = new QProcess;
    QProcessEnvironment e = runtest::appEnvironment(dir);
    for (const QString& kv : env)
        e.insert(kv.section(QLatin1Char('='), 0, 0), kv.section(QLatin1Char('='), 1));
    for (const QString& name : unset)
        e.remove(name);
    app->setProcessEnvironment(e);
    app->start(program, args);
    return app;
}

AppRun finishApp(QProcess* app)
{
    AppRun run;
    // Bounds a hang only: a whole run takes seconds.
    EXPECT_TRUE(app->waitForFinished(240000)) << "the command did not end";
    run.normalExit = app->exitStatus() == QProcess::NormalExit;
    run.exitCode = app->exitCode();
    run.err = QString::fromLocal8Bit(app->readAllStandardError());
    run.out = QString::fromLocal8Bit(app->readAllStandardOutput());
    run.saved = run.out.trimmed().section(QLatin1Char('\n'), -1); // after the stitcher's lines
    delete app;
    return run;
}

AppRun runApp(const QString& dir, const QByteArray& settings, const QStringList& args, const QStringList& env = {},
              const QStringList& unset = {})
{
    return finishApp(startApp(dir, settings, args, env, unset));
}

const QStringList kShortRun = {"--scripted", "--photos", "2"};
} // namespace

// The command itself, in a process of its own with its own settings file.
TEST(RunCommand, TheCommandSaysWhatIsWrongAndExitsNonZero)
{
    const QString dir = testsupport::tempDir() + QStringLiteral("/run-command");
    struct Case {
        const char* what;
        QStringList args;
        QByteArray settings;
        int exitCode;
        const char* says;
        QStringList env = {};
    } cases[] = {
        {"photos out of range", {"--scripted", "--photos", "40"}, "", 2, "--photos takes a whole number from 2 to 15"},
        {"photos not a number", {"--scripted", "--photos", "x"}, "", 2, "not \"x\""},
        {"unknown camera back end", {"--scripted"}, "CameraBackend = webcam\n", 2, "CameraBackend = \"webcam\""},
        {"unknown motion back end", {"--scripted"}, "# mine\nMotionBackend = gyro\n", 2, "MotionBackend = \"gyro\""},
        {"the scripted hand cannot turn real sensors", {"--scripted"}, "MotionBackend = qt\n", 2, "MotionBackend = qt)"},
        // Qt Sensors without its plugins: a machine without sensors.
        {"no motion sensors here", {}, "MotionBackend = qt\n", 1,
         "MotionBackend = qt: this machine has no motion sensors"},
        // Its dummy plugin makes readings up: still no sensors of this machine.
        {"only Qt Sensors' dummy plugin", {}, "MotionBackend = qt\n", 1,
         "MotionBackend = qt: this machine has no motion sensors", {"QT_SENSORS_LOAD_PLUGINS=1"}},
        {"a line that is not UTF-8", {"--scripted"}, "PhotoAlbumFolder = /tmp/album-\xff\xfe\nMotionBackend = gyro\n", 2,
         "line 1: not UTF-8 text: skipped"},
        {"no camera", kShortRun, "CameraBackend = none\n", 1,
         "(Warning: Failed to initialize the device): the setting CameraBackend = none gives the phone no camera"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const AppRun run = runApp(dir, c.settings, c.args, c.env);
        EXPECT_TRUE(run.normalExit);
        EXPECT_EQ(run.exitCode, c.exitCode) << run.err.toStdString();
        EXPECT_TRUE(run.err.contains(QString::fromUtf8(c.says))) << run.err.toStdString();
        EXPECT_TRUE(run.out.isEmpty()) << "no path printed";
    }
}

// A settings file named by PANO_SETTINGS_FILE must be readable; the standard one may be absent.
TEST(RunCommand, ASettingsFileThatCannotBeReadStopsTheRun)
{
    const QString dir = testsupport::tempDir() + QStringLiteral("/unreadable-settings");
    const QString folder = dir + QStringLiteral("/a-folder.ini");
    QDir().mkpath(folder);
    struct Case {
        const char* what;
        QString path;
        const char* why;
    } cases[] = {
        {"missing", dir + QStringLiteral("/missing.ini"), "there is no such file"},
        {"a folder", folder, "it is a folder"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const AppRun run = runApp(dir, "", kShortRun, {QStringLiteral("PANO_SETTINGS_FILE=") + c.path});
        EXPECT_EQ(run.exitCode, 2) << run.err.toStdString();
        EXPECT_TRUE(run.err.contains(QStringLiteral("panorama: the settings file %1 cannot be read (%2)").arg(c.path, c.why)))
            << run.err.toStdString();
        EXPECT_TRUE(run.out.isEmpty());
    }
    // The standard file, absent: no settings, and the run goes on (here to the next problem).
    QSettings(dir + QStringLiteral("/defaults.ini"), QSettings::IniFormat).setValue("MotionBackend", "gyro");
    const AppRun standard = runApp(dir, "", {"--scripted"}, {}, {"PANO_SETTINGS_FILE"});
    EXPECT_EQ(standard.exitCode, 2);
    EXPECT_TRUE(standard.err.contains(QStringLiteral("MotionBackend = \"gyro\""))) << standard.err.toStdString();
    EXPECT_FALSE(standard.err.contains(QStringLiteral("cannot be read"))) << standard.err.toStdString();
}

// Saves that cannot be done say why and where, and end the run with exit code 1.
TEST(RunCommand, ASaveThatFailsNamesTheFolderAndTheCause)
{
    const QString dir = testsupport::tempDir() + QStringLiteral("/failed-saves");
    // A megabyte of folder name: the message shows it shortened, and the run ends at once.
    const QString longFolder = dir + QStringLiteral("/") + QString(1 << 20, QLatin1Char('x'));
    const AppRun tooLong = runApp(dir, "PhotoAlbumFolder = " + longFolder.toUtf8() + "\n", kShortRun);
    EXPECT_EQ(tooLong.exitCode, 1);
    EXPECT_TRUE(tooLong.err.contains(QStringLiteral("cannot be created: File name too long."))) << tooLong.err.left(2000).toStdString();
    EXPECT_LT(tooLong.err.size(), 20000) << "the path shortened in the middle";
    EXPECT_TRUE(tooLong.err.contains(dir + QStringLiteral("/xxx")));

    // A full disk: the album on a small file system of its own (tmpfs in a mount namespace of the
    // run's own, so nothing stays mounted).
    QProcess probe;
    probe.start(QStringLiteral("unshare"), {"-rm", "true"});
    if (!probe.waitForFinished(30000) || probe.exitStatus() != QProcess::NormalExit || probe.exitCode() != 0)
        GTEST_SKIP() << "unshare -rm cannot make a mount namespace here, so there is no small file system for a full disk";
    const QString album = dir + QStringLiteral("/full");
    QDir().mkpath(album);
    const QString script = QStringLiteral("mount -t tmpfs -o size=16k tmpfs \"$1\" && shift && exec \"$@\"");
    QProcess* app = startApp(dir, "PhotoAlbumFolder = " + album.toUtf8() + "\n",
                             QStringList{"-rm", "sh", "-c", script, "sh", album, QStringLiteral(PANO_APP_PATH)} + kShortRun, {}, {},
                             QStringLiteral("unshare"));
    const AppRun run = finishApp(app);
    EXPECT_EQ(run.exitCode, 1) << run.err.toStdString();
    EXPECT_TRUE(run.err.contains(QStringLiteral("The picture cannot be saved in %1: No space left on device.").arg(album)))
        << run.err.toStdString();
    EXPECT_TRUE(QDir(album).entryList(QDir::Files | QDir::Hidden | QDir::System).isEmpty());
}

// Without a home the app says so and writes only where it was told to.
TEST(RunCommand, WithoutAHomeNothingIsWrittenOutsideTheFoldersGiven)
{
    const QString dir = testsupport::tempDir() + QStringLiteral("/no-home");
    const QString album = dir + QStringLiteral("/album");
    // Where the standard folders fall back to without a home.
    const QStringList fallbacks = {"/.local/share/Panorama", "/.config/Panorama", "/Pictures/Panorama", "/.cache/Panorama"};
    for (const QString& f : fallbacks)
        if (QFileInfo::exists(f))
            GTEST_SKIP() << f.toStdString() << " is there already";
    const AppRun run = runApp(dir, "PhotoAlbumFolder = " + album.toUtf8() + "\n", kShortRun, {},
                              {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"});
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_TRUE(run.saved.startsWith(album + QStringLiteral("/IMG_"))) << run.out.toStdString();
    EXPECT_TRUE(run.err.contains(QStringLiteral("panorama: HOME is not set, and nothing is written outside the folders given: "
                                                "the analytics log is not written")))
        << run.err.toStdString();
    for (const QString& f : fallbacks) {
        EXPECT_FALSE(QFileInfo::exists(f)) << f.toStdString();
        QDir(f).removeRecursively();
    }
    EXPECT_EQ(QSettings(dir + QStringLiteral("/defaults.ini"), QSettings::IniFormat).value("AnalyticsSessionCount").toInt(), 1);
}

// A config folder that is a file: the defaults are not kept, and the console says so once.
TEST(RunCommand, AConfigFolderThatIsAFileIsSaidOnce)
{
    const QString dir = testsupport::tempDir() + QStringLiteral("/config-is-a-file");
    QDir().mkpath(dir);
    const QString file = dir + QStringLiteral("/config");
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    const AppRun run = runApp(dir, "PhotoAlbumFolder = " + dir.toUtf8() + "/album\n", kShortRun,
                              {QStringLiteral("XDG_CONFIG_HOME=") + file}, {"PANO_DEFAULTS_FILE"});
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_EQ(run.err.count(QStringLiteral("Defaults: ")), 1) << run.err.toStdString();
    EXPECT_TRUE(run.err.contains(QStringLiteral("Defaults: %1 is a file, not a folder, so the app's defaults (session counters, "
                                                "prompts shown) are not kept after this run")
                                     .arg(file)))
        << run.err.toStdString();
}

// Runs at the same time: each saves a picture of its own and each counts its session.
TEST(RunCommand, RunsAtTheSameTimeEachCountAndSave)
{
    const QString dir = testsupport::tempDir() + QStringLiteral("/together");
    QDir(dir).removeRecursively();
    const QString album = dir + QStringLiteral("/album");
    constexpr int kRuns = 4;
    std::vector<QProcess*> apps;
    for (int i = 0; i < kRuns; ++i)
        apps.push_back(startApp(dir, "PhotoAlbumFolder = " + album.toUtf8() + "\n", kShortRun));
    QSet<QString> saved;
    for (QProcess* app : apps) {
        const AppRun run = finishApp(app);
        EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
        EXPECT_TRUE(run.saved.startsWith(album + QStringLiteral("/IMG_"))) << run.out.toStdString();
        saved.insert(run.saved);
    }
    EXPECT_EQ(saved.size(), kRuns);
    EXPECT_EQ(QDir(album).entryList(QDir::Files | QDir::Hidden).size(), kRuns);
    EXPECT_EQ(QSettings(dir + QStringLiteral("/defaults.ini"), QSettings::IniFormat).value("AnalyticsSessionCount").toInt(), kRuns);
}

// Two `./run` at once: the build step runs once, the other waits for it, and both run the app.
// The real script, in a copy of its own over a small project whose `panorama` says it ran and
// whose configure step counts itself, so the suite's own build folder is left alone.
TEST(RunScript, TwoRunsAtOnceBuildOnceAndBothRun)
{
    const QString project = testsupport::tempDir() + QStringLiteral("/run-script");
    QDir(project).removeRecursively();
    ASSERT_TRUE(QDir().mkpath(project + QStringLiteral("/tools")));
    ASSERT_TRUE(QDir().mkpath(project + QStringLiteral("/src")));
    const auto write = [&](const QString& name, const QByteArray& text, bool executable = false) {
        QFile f(project + QLatin1Char('/') + name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
        f.close();
        if (executable)
            f.setPermissions(f.permissions() | QFileDevice::ExeOwner | QFileDevice::ExeUser);
    };
    ASSERT_TRUE(QFile::copy(QStringLiteral(PANO_RUN_SCRIPT), project + QStringLiteral("/run")));
    write("tools/setup.sh", "#!/bin/sh\nexit 0\n", true);
    write("CMakeLists.txt", "cmake_minimum_required(VERSION 3.16)\nproject(standin CXX)\n"
                            "file(APPEND \"${CMAKE_SOURCE_DIR}/configured.log\" \"configured\\n\")\n"
                            "add_subdirectory(src)\n");
    write("src/CMakeLists.txt", "add_executable(panorama main.cpp)\n");
    write("src/main.cpp", "#include <cstdio>\nint main(int argc, char** argv) {\n"
                          "  std::printf(\"stand-in ran with %s\\n\", argc > 1 ? argv[argc - 1] : \"\");\n  return 0;\n}\n");
    const auto startRun = [&] {
        auto* p = new QProcess;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove("DISPLAY");
        env.remove("WAYLAND_DISPLAY");
        env.remove("BUILD_DIR");
        env.remove("BUILD_TYPE");
        p->setProcessEnvironment(env);
        p->start(project + QStringLiteral("/run"), {"--photos", "2"});
        return p;
    };
    const auto finish = [](QProcess* p) {
        EXPECT_TRUE(p->waitForFinished(300000)) << "the run did not end";
        EXPECT_EQ(p->exitCode(), 0) << p->readAllStandardError().toStdString();
        EXPECT_EQ(p->readAllStandardOutput(), QByteArray("stand-in ran with --scripted\n"));
        delete p;
    };
    QProcess* first = startRun();
    QProcess* second = startRun();
    finish(first);
    finish(second);
    const auto configured = [&] {
        QFile f(project + QStringLiteral("/configured.log"));
        return f.open(QIODevice::ReadOnly) ? f.readAll().count("configured") : -1;
    };
    EXPECT_EQ(configured(), 1) << "configured once, by whichever run came first";
    // Nothing changed: the next run configures nothing and runs the same app.
    finish(startRun());
    EXPECT_EQ(configured(), 1);
}
