#pragma once
#include <QByteArray>
#include <QImage>
#include <QString>
#include <QStringList>
#include <functional>

namespace testsupport {
// Saves an image into the test artefact folder ($PANO_TEST_ARTIFACTS or build/test-artifacts)
// and returns its path.
QString saveArtifact(const QImage& image, const QString& name);
// A fresh temporary folder (in the system's temporary folder, $TMPDIR) that lives until
// removeTempDir() or the process's exit removes it, with everything in it.
QString tempDir();
// Removes tempDir() and what is in it; the next tempDir() makes a new one. The test main calls it
// once the application, and with it the web engine that writes into the web storage there, is
// gone. False when something could not be removed.
bool removeTempDir();

// The application's writable folders in a test process: data, config and cache locations. The
// test main points them (through XDG_DATA_HOME, XDG_CONFIG_HOME, XDG_CACHE_HOME) into tempDir().
QStringList appFolders();
// Every file below dir (hidden ones too, any depth) whose bytes contain needle, as absolute paths.
// An empty needle matches nothing.
QStringList filesContaining(const QString& dir, const QByteArray& needle);

// Adds the tests' certificate authority (tests/fakes/http/certs/test-ca.pem) to the trusted
// authorities of the process's default TLS configuration, so clients accept the loopback HTTPS
// server; trusted = false takes it out again. Certificate checks stay on either way.
void trustTestCa(bool trusted = true);

// Handles events until done() holds (true) or `ms` milliseconds have passed (false); the bound
// only stops a hang.
bool waitUntil(const std::function<bool()>& done, int ms = 30000);
// Handles events for `ms` milliseconds, so that a late or a second callback would show.
void drain(int ms = 100);

// The resident memory of a process (this one, or the one with that pid) now and at its peak
// (VmRSS and VmHWM of /proc/<pid>/status), in bytes; -1 when it cannot be read. resetPeakMemory()
// starts this process's peak again from its present size.
qint64 residentMemory(qint64 pid = 0);
qint64 peakMemory(qint64 pid = 0);
void resetPeakMemory();

// Whether this process runs with a Secret Service of its own (tests/support/keyring-session);
// when not, *why says so.
bool hasPrivateKeyring(QString* why = nullptr);
} // namespace testsupport
