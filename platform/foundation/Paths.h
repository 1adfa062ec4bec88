#pragma once
// Paths as the app shows them and the folders it may write to by itself.
#include <QStandardPaths>
#include <QString>

namespace fnd {

// A path for a message: control characters shown as escapes ("\0" for a NUL byte, which would
// end the text on the console) and, past kMessagePathLength characters, shortened in the
// middle, so its beginning and its end (the file's name) stay readable.
inline constexpr int kMessagePathLength = 160;
QString pathForMessage(const QString& path);

// True when HOME names a folder. Without it, standard folders fall back to "/", where the app
// writes nothing of its own.
bool hasHome();
// The standard writable folder of that kind, or empty when there is no home and no XDG
// variable names the folder (XDG_CONFIG_HOME, XDG_DATA_HOME, XDG_CACHE_HOME).
QString writableLocation(QStandardPaths::StandardLocation type);
// The app's own folder `name` in the standard folder of that kind, or empty when there is none
// (no home): whatever would be kept there is then kept in memory for the run only, or not done.
QString appFolder(QStandardPaths::StandardLocation type, const QString& name);

// Why the folder cannot be made or used ("... is a file, not a folder"), or empty when it exists
// as a folder or nothing stands in the way of making it. Makes nothing.
QString folderProblem(const QString& folder);

} // namespace fnd
