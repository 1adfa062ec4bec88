#pragma once
// The INI files the app reads through QSettings (the defaults store, a bundle's Info.ini), read so
// that their text can instantiate no type but the ones the app stores. IniFormat itself turns
// "@Variant(...)" text back into whatever QDataStream type the text names (a polygon whose point
// count comes from the file...), and does so for every entry of the file whenever it writes; this
// reader never runs QDataStream's variant reader on a file's text.
//
// What it reads, as IniFormat wrote it: text (and so numbers and truth values, which the file holds
// as text), lists of text, dates with times, and maps of text to text (which of the share menu's
// services are hidden). Any other stored form ("@ByteArray(", "@Rect(", a variant of another type)
// is read as absent. It writes those kinds the way IniFormat does, so files written before and
// after read alike.
#include <QSettings>

namespace fnd::inifile {

// The format to open such a file with: QSettings(path, fnd::inifile::format()).
QSettings::Format format();

bool read(QIODevice& device, QSettings::SettingsMap& map);
bool write(QIODevice& device, const QSettings::SettingsMap& map);

} // namespace fnd::inifile
