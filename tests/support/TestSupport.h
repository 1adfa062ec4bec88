#pragma once
#include <QImage>
#include <QString>

namespace testsupport {
// Saves an image into the test artefact folder ($PANO_TEST_ARTIFACTS or build/test-artifacts)
// and returns its path.
QString saveArtifact(const QImage& image, const QString& name);
// A fresh temporary folder that lives until the process ends.
QString tempDir();
} // namespace testsupport
