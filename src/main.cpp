/*
 * Takes the program from its command line to its exit code. Arguments and settings are checked
 * first, and a refused one ends the run before any delegate exists. ApplicationLaunch then creates
 * the AppDelegate, whose window and view controller feed the motion controller and the scripted
 * run. From there the event loop is in charge: the sensor check and the scripted run both end the
 * program through QCoreApplication::exit, and that code is what main returns.
 */
#include "AppDelegate.h"
#include "RunCommand.h"
#include "ScriptedRun.h"
#include "foundation/Settings.h"
#include "media/VirtualCamera.h"
#include "sensors/MotionManager.h"
#include "sensors/MotionController.h"
#include "web/WebView.h"

#include <QApplication>
#include <QCommandLineParser>
#include <cstdio>

int main(int argc, char** argv)
{
    ui::WebView::prepareProcess();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Panorama"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Panorama camera on the simulated phone"));
    parser.addHelpOption();
    QCommandLineOption scripted(QStringLiteral("scripted"),
                                QStringLiteral("Let the scripted hand take a panorama, save it and exit."));
    QCommandLineOption photos(QStringLiteral("photos"), QStringLiteral("Photos the scripted hand takes (2-15)."),
                              QStringLiteral("n"), QStringLiteral("15"));
    parser.addOptions({scripted, photos});
    // parse() neither prints nor exits on an unknown option, unlike process(), so judging the
    // arguments is left to RunCommand::parse below. The options are registered here for the help
    // text; their values are not read from this parser.
    parser.parse(QApplication::arguments());
    if (parser.isSet(QStringLiteral("help")))
        parser.showHelp(0);

    // What cannot be used stops the app here, with what is wrong.
    QString error;
    const RunCommand command = RunCommand::parse(QApplication::arguments().mid(1), &error);
    if (!error.isEmpty()) {
        std::fprintf(stderr, "panorama: %s\n", qPrintable(error));
        return RunCommand::kUsageExitCode;
    }
    if (const auto problem = fnd::Settings::problem()) {
        std::fprintf(stderr, "panorama: %s\n", qPrintable(*problem));
        return RunCommand::kUsageExitCode;
    }
    // Only printed: unlike the checks around it, this problem does not stop the run.
    if (const auto problem = RunCommand::homeProblem())
        std::fprintf(stderr, "panorama: %s\n", qPrintable(*problem));
    if (const auto problem = RunCommand::backendProblem(command.scripted)) {
        std::fprintf(stderr, "panorama: %s\n", qPrintable(*problem));
        return RunCommand::kUsageExitCode;
    }

    // Has to come before ApplicationLaunch, which creates the delegate these checks belong to.
    if (command.scripted) {
        // Nobody is there to answer the rate prompt or a notice: the scripted hand runs without them.
        AppDelegate::launchChecks().rateCheck = {};
        AppDelegate::launchChecks().updateCheck = {};
    }
    // The simulated phone's scene is drawn while the home screen shows, not on the capture
    // screen's first frame.
    const QString camera = fnd::Settings::value(media::kCameraBackendKey).trimmed();
    // Any other value, the empty one included, starts the preparation; " qt " is trimmed and skips
    // it.
    if (camera != QLatin1String("qt") && camera != QLatin1String("none"))
        media::VirtualCameraDevice::prepareSceneInBackground();

    if (!ui::ApplicationLaunch([] { return std::make_unique<AppDelegate>(); }))
        return 1;
    // The cast holds because the factory above makes nothing but an AppDelegate.
    auto* delegate = static_cast<AppDelegate*>(ui::Application::shared()->delegate());
    sensors::MotionController::install(delegate->window());

    // The machine's own sensors must answer soon, or the capture screen would wait for ever.
    std::unique_ptr<sensors::FirstMotionReading> motionCheck;
    if (sensors::motionBackendName() == QLatin1String("qt")) {
        // An empty problem means a reading came in time. The object is kept in main so that it
        // lives on while the event loop runs.
        motionCheck = std::make_unique<sensors::FirstMotionReading>(
            std::make_unique<sensors::MotionManager>(), RunCommand::kFirstMotionReadingSeconds, [](const QString& problem) {
                if (problem.isEmpty())
                    return;
                std::fprintf(stderr, "panorama: MotionBackend = qt: %s\n", qPrintable(problem));
                QCoreApplication::exit(RunCommand::kSensorExitCode);
            });
        motionCheck->start();
    }

    std::unique_ptr<ScriptedRun> run;
    if (command.scripted) {
        ScriptedRun::Options opt;
        opt.photos = command.photos;
        run = std::make_unique<ScriptedRun>(delegate->viewController(), opt);
        QObject::connect(run.get(), &ScriptedRun::stage, [](const QString& s) {
            std::fprintf(stderr, "panorama: %s\n", qPrintable(s));
        });
        // Stages and failures go to stderr, so a script reading stdout gets just the success
        // message from here.
        QObject::connect(run.get(), &ScriptedRun::finished, [](int code, const QString& message) {
            if (code == 0)
                std::printf("%s\n", qPrintable(message));
            else
                std::fprintf(stderr, "panorama: %s\n", qPrintable(message));
            std::fflush(stdout);
            QCoreApplication::exit(code);
        });
        // Started after both connections, or early signals would be lost.
        run->start();
    }
    const int code = QApplication::exec();
    ui::Application::shared()->delegate()->applicationWillTerminate();
    // The run was given the delegate's view controller, so it goes before the delegate is taken
    // away.
    run.reset();
    motionCheck.reset();
    ui::Application::shared()->setDelegate(nullptr);
    return code;
}
