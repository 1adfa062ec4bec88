// The `panorama` command with what it cannot use: bad options and unknown back ends are told
// plainly and end with a non-zero exit, before anything starts.
#include "AppProcess.h"
#include "RunCommand.h"
#include "TestSupport.h"
#include "foundation/Defaults.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <gtest/gtest.h>

TEST(RunCommand, PhotosMustBeAWholeNumberFromTwoToFifteen)
{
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
            EXPECT_TRUE(problem->contains(QString::fromLatin1(c.value)) && problem->contains(c.key)) << problem->toStdString();
        }
        fnd::Defaults::standard().remove(c.key);
    }
    EXPECT_FALSE(RunCommand::backendProblem().has_value());
    fnd::Defaults::standard().setValue("MotionBackend", "qt");
    EXPECT_FALSE(RunCommand::backendProblem(false).has_value());
    EXPECT_TRUE(RunCommand::backendProblem(true).has_value()) << "the scripted hand turns only the simulator";
    fnd::Defaults::standard().remove("MotionBackend");
}

// The command itself, in a process of its own with its own settings file.
TEST(RunCommand, TheCommandSaysWhatIsWrongAndExitsNonZero)
{
    const QString dir = testsupport::tempDir() + QStringLiteral("/run-command");
    QDir().mkpath(dir);
    struct Case {
        const char* what;
        QStringList args;
        QByteArray settings;
        int exitCode;
        const char* says;
    } cases[] = {
        {"photos out of range", {"--scripted", "--photos", "40"}, "", 2, "--photos takes a whole number from 2 to 15"},
        {"photos not a number", {"--scripted", "--photos", "x"}, "", 2, "not \"x\""},
        {"unknown camera back end", {"--scripted"}, "CameraBackend = webcam\n", 2, "CameraBackend = \"webcam\""},
        {"unknown motion back end", {"--scripted"}, "# mine\nMotionBackend = gyro\n", 2, "MotionBackend = \"gyro\""},
        {"the scripted hand cannot turn real sensors", {"--scripted"}, "MotionBackend = qt\n", 2, "MotionBackend = qt)"},
        // Qt Sensors without its plugins: a machine without sensors.
        {"no motion sensors here", {}, "MotionBackend = qt\n", 1,
         "MotionBackend = qt: this machine has no motion sensors"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(runtest::writeSettings(dir, c.settings));
        QProcess app;
        app.setProcessEnvironment(runtest::appEnvironment(dir));
        app.start(QStringLiteral(PANO_APP_PATH), c.args);
        ASSERT_TRUE(app.waitForFinished(120000)) << "the command did not end";
        const QString err = QString::fromLocal8Bit(app.readAllStandardError());
        EXPECT_EQ(app.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(app.exitCode(), c.exitCode) << err.toStdString();
        EXPECT_TRUE(err.contains(QString::fromLatin1(c.says))) << err.toStdString();
        EXPECT_TRUE(app.readAllStandardOutput().isEmpty()) << "no path printed";
    }
}
