#pragma once
// What the `panorama` command reads before it starts: its options and the back-end settings.
// Anything it cannot use is a clear message and a non-zero exit, never a silent fallback.
#include <QString>
#include <QStringList>
#include <optional>

struct RunCommand {
    bool scripted = false;
    int photos = 15;

    static constexpr int kMinPhotos = 2;
    static constexpr int kMaxPhotos = 15;
    static constexpr int kUsageExitCode = 2;
    static constexpr int kSensorExitCode = 1;
    static constexpr double kFirstMotionReadingSeconds = 5;

    // From the command line (arguments after the program name). Help and version are not
    // handled here. An error says what is wrong with the command line.
    static RunCommand parse(const QStringList& arguments, QString* error);
    // What is wrong with the back-end settings (an unknown name; the machine's own sensors for a
    // scripted run, whose hand turns only the simulated phone), or nothing.
    static std::optional<QString> backendProblem(bool scripted = false);
    // Without a home (HOME unset), what the app does not keep, as it writes nothing outside the
    // folders it was given; nothing when HOME is set.
    static std::optional<QString> homeProblem();
};
