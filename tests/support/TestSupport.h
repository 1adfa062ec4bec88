#pragma once
#include <QByteArray>
#include <QImage>
#include <QString>
#include <QStringList>

namespace testsupport {
// Saves an image into the test artefact folder ($PANO_TEST_ARTIFACTS or build/test-artifacts)
// and returns its path.
QString saveArtifact(const QImage& image, const QString& name);
// A fresh temporary folder that lives until the process ends.
QString tempDir();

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

// Whether this process runs with a Secret Service of its own (tests/support/keyring-session);
// when not, *why says so.
bool hasPrivateKeyring(QString* why = nullptr);
} // namespace testsupport
