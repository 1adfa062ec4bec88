#include "AppDelegate.h"
#include "ScriptedRun.h"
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
    parser.process(app);

    if (parser.isSet(scripted)) {
        // Nobody is there to answer the rate prompt or a notice: the scripted hand runs without them.
        AppDelegate::launchChecks().rateCheck = {};
        AppDelegate::launchChecks().updateCheck = {};
    }
    if (!ui::ApplicationLaunch([] { return std::make_unique<AppDelegate>(); }))
        return 1;
    auto* delegate = static_cast<AppDelegate*>(ui::Application::shared()->delegate());
    sensors::MotionController::install(delegate->window());

    std::unique_ptr<ScriptedRun> run;
    if (parser.isSet(scripted)) {
        ScriptedRun::Options opt;
        opt.photos = std::clamp(parser.value(photos).toInt(), 2, 15);
        run = std::make_unique<ScriptedRun>(delegate->viewController(), opt);
        QObject::connect(run.get(), &ScriptedRun::stage, [](const QString& s) {
            std::fprintf(stderr, "panorama: %s\n", qPrintable(s));
        });
        QObject::connect(run.get(), &ScriptedRun::finished, [](int code, const QString& message) {
            if (code == 0)
                std::printf("%s\n", qPrintable(message));
            else
                std::fprintf(stderr, "panorama: %s\n", qPrintable(message));
            std::fflush(stdout);
            QCoreApplication::exit(code);
        });
        run->start();
    }
    const int code = QApplication::exec();
    ui::Application::shared()->delegate()->applicationWillTerminate();
    run.reset();
    ui::Application::shared()->setDelegate(nullptr);
    return code;
}
