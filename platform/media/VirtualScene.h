#pragma once
// The world the simulated camera looks at: a full 360-degree scene stored as an equirectangular
// image (longitude across, latitude down) and sampled with bilinear interpolation.
//
// Angles: yaw is the heading in radians, positive when the camera has turned to the right; yaw 0
// looks at the centre column of the panorama. Pitch is positive looking up, roll positive when
// the camera turns counter-clockwise about its viewing axis (the picture then turns clockwise).
//
// The built-in scene is a roundabout in a small town, seen from its middle: paved plaza, a ring
// road with lane markings, shops, houses and office blocks with windows and signs, trees, street
// lamps, hills and clouds. It is drawn once, deterministically, the first time builtIn() is called
// (about 16 pixels per degree; that needs a QGuiApplication for the sign lettering).
//
// Rendering is thread-safe: the preview queue and the still-image worker render at the same time.
#include <QImage>
#include <QSize>
#include <memory>
#include <numbers>

namespace media {

// The horizontal field of view of the simulated back camera held in portrait, in radians: 45
// degrees across the 480-pixel width (focal length 579.4 px; about 58 degrees vertically across
// 640 pixels), close to a phone camera's short side. Turned 15 degrees, two frames share two
// thirds of their width (the picture moves 155 of its 480 columns).
constexpr double kVirtualCameraHFov = std::numbers::pi / 4.0;

// The focal length in pixels of a pinhole camera `width` pixels wide with horizontal field of
// view `hfovRadians`.
double focalLengthPx(int width, double hfovRadians);

class VirtualScene {
public:
    // The procedural town, drawn on first use and kept for the process.
    static const VirtualScene& builtIn();
    // A scene from a panoramic image: its width spans 360 degrees. A 2:1 image spans the full
    // sphere; a wider one covers 360 * height / width degrees centred on the horizon, with the
    // top and bottom rows repeated beyond. A null image gives the built-in scene.
    // An image narrower than kMinPanoramaWidth (less than a pixel per degree), or more than
    // kMaxPanoramaAspect times as wide as it is tall (less than a row once scaled down to the
    // scene's own resolution), is no panorama and also gives the built-in scene.
    static VirtualScene fromPanorama(const QImage& equirect);
    static constexpr int kMinPanoramaWidth = 360;
    static constexpr int kMaxPanoramaAspect = 2 * 360 * 16;
    static bool isUsablePanorama(const QImage& equirect);
    // Why the image is no panorama (empty when it is one), for the console.
    static QString unusablePanoramaReason(const QImage& equirect);

    // What a pinhole camera with this attitude sees: `size` in pixels (portrait 480x640 for
    // stills), hfovRadians across size.width(). Format_RGB32 (BGRA bytes in memory).
    QImage renderView(double yaw, double pitch, double roll, QSize size, double hfovRadians) const;
    // The truth for alignment checks: the scene in cylindrical projection at focal length
    // focalPx (pixels per radian across; y = focal * tan(latitude) down from the horizon), columns
    // from yaw0 to yaw1 (radians, left to right; width round(focal * (yaw1 - yaw0))), heightPx
    // rows centred on the horizon.
    QImage renderCylindrical(double focalPx, double yaw0, double yaw1, int heightPx) const;

    // The stored equirectangular image (width 360 degrees, height 180 degrees).
    QImage equirectangular() const;

    VirtualScene(); // an empty (black) scene; use builtIn() or fromPanorama()
    ~VirtualScene();
    VirtualScene(const VirtualScene&);
    VirtualScene& operator=(const VirtualScene&);

    struct Data;

private:
    std::shared_ptr<Data> d;
};

} // namespace media
