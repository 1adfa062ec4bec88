// A panoramic image for the virtual camera: read as the camera reads the VirtualScenePanorama
// file, made into a scene, and photographed.
#include "FuzzSupport.h"
#include "media/VirtualScene.h"

#include <QBuffer>
#include <QImageReader>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzzsupport::ensureApplication();
    fuzzsupport::quiet();
    // The built-in scene (which images that are no panorama give) is drawn once and kept: drawn
    // here, so that what its drawing keeps for the process is not counted against an input.
    media::VirtualScene::fromPanorama(QImage());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    QByteArray bytes = fuzzsupport::bytes(data, size);
    QBuffer buffer(&bytes);
    QImageReader reader(&buffer);
    reader.setAllocationLimit(64); // megabytes; the app allows more, the fuzzer stays quick
    const QImage image = reader.read();
    // Images that are no panorama give the built-in scene, which is drawn once and kept.
    const media::VirtualScene scene = media::VirtualScene::fromPanorama(image);
    const QImage view = scene.renderView(0.3, 0.1, 0.05, QSize(48, 64), media::kVirtualCameraHFov);
    if (view.size() != QSize(48, 64))
        __builtin_trap();
    return 0;
}
