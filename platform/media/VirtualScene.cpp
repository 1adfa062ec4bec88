/*
 * Paints a fixed town as a 360 by 180 degree panorama and turns such panoramas, its own or a
 * loaded picture, into flat or cylindrical camera views. A scene gets its pixels once, through
 * setPanorama, and rendering only reads them afterwards, without a lock. renderView takes the
 * direction of each pixel from tables cached by size, field of view, pitch and roll, and sample()
 * then adds the yaw as a plain column shift and interpolates. renderCylindrical builds its own
 * tables and ends in the same sampling step. Copies of a scene share one Data, including the table
 * cache, whose list is guarded by a mutex.
 */
#include "media/VirtualScene.h"

#include "foundation/ParallelFor.h"

#include <QFont>
#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <list>
#include <mutex>
#include <vector>

namespace media {

namespace {

constexpr double kPi = std::numbers::pi;
// One scale for both axes: the painting helpers count on a degree being 16 pixels across as well
// as down.
constexpr int kPxPerDegree = 16;
constexpr int kSceneWidth = 360 * kPxPerDegree;  // 5760
constexpr int kSceneHeight = 180 * kPxPerDegree; // 2880
// Whatever ends at exactly this height lies on the horizon, row 1440, at any distance; lower
// points fall below it and higher ones above.
constexpr double kEyeHeight = 1.5;               // metres above the ground

double deg(double rad) { return rad * 180.0 / kPi; }

// ---- deterministic noise -------------------------------------------------------------------

uint32_t hash3(int32_t x, int32_t y, int32_t z, uint32_t seed = 0x9E3779B9u)
{
    // Each coordinate has its own multiplier, so swapping two of them gives another value. The
    // arithmetic is unsigned, which makes negative coordinates and overflow wrap in a defined way.
    uint32_t h = seed ^ (uint32_t(x) * 0x8DA6B343u) ^ (uint32_t(y) * 0xD8163841u) ^ (uint32_t(z) * 0xCB1AB31Fu);
    // The shifts and multiplications carry differences in the high bits down to the low ones;
    // unit() looks at the low 24 bits only.
    h ^= h >> 16;
    h *= 0x7FEB352Du;
    h ^= h >> 15;
    h *= 0x846CA68Bu;
    h ^= h >> 16;
    return h;
}

// The result lies in [0, 1): 24 bits fit a float exactly, so the largest value is 16777215 /
// 16777216 and does not round up to 1.
float unit(uint32_t h) { return float(h & 0xFFFFFF) / float(0x1000000); }

// Runs from 0 to 1 with zero slope at both ends, which hides the cell borders of the noise. For
// example 0.25 becomes 0.15625.
float smooth(float t) { return t * t * (3.f - 2.f * t); }

// Blends the hashes of the eight corners of the unit cell around the point, first along x, then y,
// then z. The result stays between 0 and 1.
float valueNoise(float x, float y, float z, uint32_t seed)
{
    // Floor, not a plain cast, because a cast rounds towards zero: -0.3 belongs to cell -1 at
    // position 0.7, not to cell 0.
    const float fx = std::floor(x), fy = std::floor(y), fz = std::floor(z);
    const int ix = int(fx), iy = int(fy), iz = int(fz);
    const float tx = smooth(x - fx), ty = smooth(y - fy), tz = smooth(z - fz);
    auto v = [&](int dx, int dy, int dz) { return unit(hash3(ix + dx, iy + dy, iz + dz, seed)); };
    const float x00 = v(0, 0, 0) + (v(1, 0, 0) - v(0, 0, 0)) * tx;
    const float x10 = v(0, 1, 0) + (v(1, 1, 0) - v(0, 1, 0)) * tx;
    const float x01 = v(0, 0, 1) + (v(1, 0, 1) - v(0, 0, 1)) * tx;
    const float x11 = v(0, 1, 1) + (v(1, 1, 1) - v(0, 1, 1)) * tx;
    const float y0 = x00 + (x10 - x00) * ty;
    const float y1 = x01 + (x11 - x01) * ty;
    return y0 + (y1 - y0) * tz;
}

// Adds layers of noise, each about twice as fine and half as strong as the one before, with a seed
// of its own. Dividing by the summed weights (0.875 for three octaves) keeps the result in 0 to 1.
// At least one octave is needed, or this divides zero by zero.
float fbm(float x, float y, float z, int octaves, uint32_t seed)
{
    float sum = 0.f, amp = 0.5f, norm = 0.f;
    for (int i = 0; i < octaves; ++i) {
        sum += amp * valueNoise(x, y, z, seed + uint32_t(i) * 7919u);
        norm += amp;
        x *= 2.03f;
        y *= 2.03f;
        z *= 2.03f;
        amp *= 0.5f;
    }
    return sum / norm;
}

// A small deterministic generator (the standard distributions differ between libraries).
class Rng {
public:
    // The seed is scrambled first so that small seeds start from well-filled states. A state of
    // zero would make next() return zeros for ever; one single 64-bit seed leads there.
    explicit Rng(uint64_t seed) : s(seed * 6364136223846793005ull + 1442695040888963407ull) {}
    uint32_t next()
    {
        s ^= s << 13;
        s ^= s >> 7;
        s ^= s << 17;
        return uint32_t(s >> 16);
    }
    // `hi` itself is not reached, since the fraction stops one 24-bit step short of 1.
    double uniform(double lo, double hi) { return lo + (hi - lo) * (next() & 0xFFFFFF) / double(0x1000000); }
    // Needs hi >= lo; with hi one below lo the remainder would be taken by zero.
    int range(int lo, int hi) { return lo + int(next() % uint32_t(hi - lo + 1)); } // inclusive
    bool chance(double p) { return uniform(0, 1) < p; }

private:
    uint64_t s;
};

// Channels run from 0 to 255 but stay unclamped floats until paintSkyAndGround packs them into a
// pixel.
struct Rgb {
    float r, g, b;
};

Rgb mix(Rgb a, Rgb b, float t) { return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t}; }

// QColor's float channels run from 0 to 1, so `t` has to stay in that range too. The alpha of both
// colours is dropped and the result is opaque.
QColor mixColor(const QColor& a, const QColor& b, double t)
{
    return QColor::fromRgbF(float(a.redF() + (b.redF() - a.redF()) * t), float(a.greenF() + (b.greenF() - a.greenF()) * t),
                            float(a.blueF() + (b.blueF() - a.blueF()) * t));
}

float clamp01(float v) { return std::clamp(v, 0.f, 1.f); }

// Coverage of a band of half-width `half` around `centre` for a pixel covering `footprint`.
float band(float value, float centre, float half, float footprint)
{
    // Gives 0.5 exactly on the band's edge and ramps over one footprint. With half 0.08 and
    // footprint 0.04, a point 0.06 from the centre gives 1 and one 0.10 away gives 0. A footprint
    // far wider than the band tends to 0.5, not 0, which is why the paver and slab joints are
    // faded separately.
    return clamp01((half - std::abs(value - centre)) / std::max(footprint, 1e-4f) + 0.5f);
}

const Rgb kHaze{205, 218, 228};

// ---- the sky and the ground, pixel by pixel ------------------------------------------------

Rgb skyColor(float lon, float lat)
{
    const Rgb horizon{200, 220, 236}, zenith{52, 110, 196};
    // The exponent below 1 makes the blue deepen quickly above the horizon: at 9 degrees, a tenth
    // of the way up, the mix is already about a quarter zenith colour.
    const float t = std::pow(clamp01(lat / float(kPi / 2)), 0.6f);
    Rgb c = mix(horizon, zenith, t);
    const float cl = std::cos(lat);
    // The noise is sampled at the direction's point on the unit sphere, not at longitude and
    // latitude, so the clouds join at 180 degrees and do not pinch together at the zenith.
    const float x = cl * std::sin(lon), y = std::sin(lat), z = cl * std::cos(lon);
    const float n = fbm(x * 5.f + 11.f, y * 9.f + 3.f, z * 5.f - 7.f, 5, 1234u);
    // Clouds begin where the noise passes 0.50 and are solid from 0.68. The second factor keeps
    // them off the skyline: none below 0.03 radians, full strength from 0.15.
    const float cover = clamp01((n - 0.50f) / 0.18f) * clamp01((lat - 0.03f) / 0.12f);
    if (cover > 0.f) {
        const float shade = 0.82f + 0.18f * fbm(x * 14.f, y * 14.f, z * 14.f, 3, 77u);
        const Rgb cloud{246 * shade, 246 * shade, 250 * shade};
        c = mix(c, cloud, cover);
    }
    return c;
}

Rgb groundColor(float lon, float lat)
{
    const float down = -lat;
    // Where the line of sight meets flat ground: 45 degrees down is 1.5 metres away. The lower
    // limit on the angle avoids dividing by zero at the horizon and caps the distance at about 15
    // kilometres.
    const float dist = float(kEyeHeight) / std::tan(std::max(down, 1e-4f));
    const float X = dist * std::sin(lon), Z = dist * std::cos(lon);
    // Ground distance covered by one pixel (along the line of sight), for fading fine patterns.
    const float pixAngle = float(kPi / kSceneHeight);
    // The first term is the stretch of a pixel along the flat line of sight, which grows with the
    // square of the distance; the second is its plain width. At 11 metres the sum is about 0.1
    // metres, at 20 metres about 0.31.
    const float fp = dist * dist / float(kEyeHeight) * pixAngle + dist * pixAngle;
    const float grain = 0.9f + 0.2f * valueNoise(X * 7.f, Z * 7.f, 0.f, 31u);

    Rgb c;
    // The ground is made of rings by distance from the viewer, and the painted town is placed to
    // suit: the street signs at 20.6 metres stand on the pavement and the houses, from 30 metres,
    // behind it. Moving a ring means checking the distances in drawTown.
    if (dist < 11.f) {
        // The plaza: pavers half a metre square, each its own shade, with darker joints.
        const float s = 0.5f;
        const int tx = int(std::floor(X / s)), tz = int(std::floor(Z / s));
        // The third coordinate only separates uses: 5 here, 9 for the middle stone and 8 for the
        // slabs draw unrelated values for the same tile.
        const float v = unit(hash3(tx, tz, 5));
        Rgb paver{float(188 + 40 * (v - 0.5f)), float(176 + 34 * (v - 0.5f)), float(158 + 30 * (v - 0.5f))};
        if (dist < 2.5f) // a round stone in the middle
            paver = mix(Rgb{150, 120, 100}, Rgb{120, 95, 80}, unit(hash3(tx, tz, 9)));
        const float fx = X / s - std::floor(X / s), fz = Z / s - std::floor(Z / s);
        const float jointW = 0.04f;
        // The position inside a paver runs from 0 to 1, so the footprint has to be in paver units
        // as well.
        const float fps = fp / s;
        // A joint straddles the border between two pavers, so each paver tests both of its edges
        // and draws half the joint's width at each.
        const float joint = std::max(band(fx, 0.f, jointW, fps) + band(fx, 1.f, jointW, fps),
                                     band(fz, 0.f, jointW, fps) + band(fz, 1.f, jointW, fps));
        c = mix(paver, Rgb{105, 100, 92}, clamp01(joint) * clamp01(1.f - fps));
        // Distant pavers blend into one flat colour before they get too small to draw cleanly. At
        // the plaza's edge fps is about 0.2, which makes this a 30 percent blend.
        c = mix(c, Rgb{180, 170, 155}, clamp01(fps * 1.5f));
    } else if (dist < 12.f) {
        c = Rgb{205, 205, 200}; // kerb
    } else if (dist < 20.f) {
        // The ring road: asphalt, solid edge lines, a dashed centre line.
        const float v = valueNoise(X * 3.f, Z * 3.f, 1.f, 44u);
        c = Rgb{78 + 14 * v, 80 + 14 * v, 84 + 14 * v};
        const float edge = std::max(band(dist, 12.35f, 0.08f, fp), band(dist, 19.65f, 0.08f, fp));
        // Angle times the 16-metre radius is the arc length along the centre line; the first half
        // of each period is painted, so dashes and gaps are 1.5 metres each.
        const float along = std::atan2(X, Z) * 16.f / 3.f; // 3-metre dash period along the centre line
        const float dash = (along - std::floor(along)) < 0.5f ? 1.f : 0.f;
        const float centre = band(dist, 16.f, 0.08f, fp) * dash;
        c = mix(c, Rgb{235, 232, 220}, std::max(edge, centre));
    } else if (dist < 24.f) {
        // The pavement: one-metre slabs.
        const float fx = X - std::floor(X), fz = Z - std::floor(Z);
        const float v = unit(hash3(int(std::floor(X)), int(std::floor(Z)), 8));
        Rgb slab{float(168 + 16 * v), float(164 + 16 * v), float(156 + 16 * v)};
        // The slabs are one metre wide, so the footprint in metres already is in slab units.
        const float joint = std::max(band(fx, 0.f, 0.03f, fp) + band(fx, 1.f, 0.03f, fp),
                                     band(fz, 0.f, 0.03f, fp) + band(fz, 1.f, 0.03f, fp));
        c = mix(slab, Rgb{120, 118, 112}, clamp01(joint) * clamp01(1.f - fp));
    } else {
        // Lawns and courtyards between the pavement and the houses.
        const float n = fbm(X * 0.35f, Z * 0.35f, 2.f, 3, 90u);
        c = mix(Rgb{72, 118, 52}, Rgb{112, 150, 70}, n);
        // The fine grass pattern fades out as a pixel grows to one metre, which happens at about
        // 36 metres; the test also keeps the fade factor positive.
        if (fp < 1.f)
            c = mix(c, Rgb{60, 100, 45}, 0.3f * valueNoise(X * 4.f, Z * 4.f, 3.f, 91u) * (1.f - fp));
    }
    // The grain varies brightness by up to a tenth either way. It comes before the haze so that
    // distance washes it out too. Haze begins at 30 metres and is complete at 430.
    c = {c.r * grain, c.g * grain, c.b * grain};
    return mix(c, kHaze, clamp01((dist - 30.f) / 400.f));
}

void paintSkyAndGround(QImage& img)
{
    const int W = img.width(), H = img.height();
    // Rows are independent and each is written by one worker, so no lock is needed. `img` must not
    // share its pixels with another QImage, because scanLine() would then detach from several
    // threads at once.
    fnd::parallelFor(cv::Range(0, H), [&](const cv::Range& rows) {
        for (int r = rows.start; r < rows.end; ++r) {
            auto* line = reinterpret_cast<QRgb*>(img.scanLine(r));
            // Half-pixel offsets sample pixel centres. With an even height no row falls exactly on
            // the horizon: row 1439 is sky and row 1440 is ground.
            const float lat = float(kPi / 2 - (r + 0.5) * kPi / H);
            for (int c = 0; c < W; ++c) {
                const float lon = float((c + 0.5) * 2 * kPi / W - kPi);
                const Rgb v = lat >= 0 ? skyColor(lon, lat) : groundColor(lon, lat);
                // The clamp matters: grain can lift a channel of 235 to 258, and qRgb keeps only
                // the low eight bits, which would turn a bright line almost black.
                line[c] = qRgb(std::clamp(int(v.r), 0, 255), std::clamp(int(v.g), 0, 255), std::clamp(int(v.b), 0, 255));
            }
        }
    });
}

// ---- the town, with a painter in panorama coordinates ---------------------------------------

double colOf(double lonDeg) { return (lonDeg + 180.0) * kPxPerDegree; }
// Rows count down from the zenith at row 0 through the horizon at 1440. The foot of a house 30
// metres away is 2.86 degrees below the horizon, at about row 1485.8.
double rowOfAngle(double latRad) { return (90.0 - deg(latRad)) * kPxPerDegree; }
// The row of a point `height` metres above the ground at `dist` metres.
double rowAt(double height, double dist) { return rowOfAngle(std::atan2(height - kEyeHeight, dist)); }
// Horizontal extent in pixels of `metres` seen square-on at `dist`.
double widthPx(double metres, double dist) { return deg(metres / dist) * kPxPerDegree; }

// Colours stay clear up to 20 metres and the haze stops at 60 percent, reached at 176 metres, so
// far blocks keep some colour of their own.
QColor hazed(const QColor& c, double dist)
{
    return mixColor(c, QColor(int(kHaze.r), int(kHaze.g), int(kHaze.b)), std::clamp((dist - 20.0) / 260.0, 0.0, 0.6));
}

// The pen, brush and font set here stay in the painter after the call.
void drawSign(QPainter& p, const QRectF& r, const QColor& bg, const QColor& fg, const QString& text)
{
    p.setPen(QPen(fg.darker(140), std::max(1.0, r.height() * 0.05)));
    p.setBrush(bg);
    p.drawRect(r);
    QFont f(QStringLiteral("DejaVu Sans"));
    f.setBold(true);
    f.setPixelSize(std::max(6, int(r.height() * 0.62)));
    QFontMetricsF fm(f);
    const double tw = fm.horizontalAdvance(text);
    // Text width grows about in step with the font size, so one measurement is enough: text 200
    // pixels wide at size 20 on a sign 100 wide gets size 9. Size 6 is the floor, even where the
    // text is then wider than the sign.
    if (tw > r.width() * 0.92)
        f.setPixelSize(std::max(6, int(f.pixelSize() * r.width() * 0.92 / tw)));
    p.setFont(f);
    p.setPen(fg);
    p.drawText(r, Qt::AlignCenter, text);
}

const std::array<const char*, 16> kShopNames = {"BAKERY", "CAFE ROMA", "BOOKS", "PHARMACY", "HOTEL", "MARKET",
                                                "BANK", "FLOWERS", "PIZZA", "SHOES", "BARBER", "TOYS",
                                                "OPTICIAN", "DELI", "POST", "CINEMA"};
const std::array<const char*, 8> kStreetNames = {"MAIN ST", "STATION RD", "MILL LANE", "PARK AVE",
                                                 "CHURCH ST", "HIGH ST", "MARKET SQ", "RIVER RD"};
// These values carry no alpha; QColor built from a QRgb ignores that byte and is opaque.
const std::array<QRgb, 10> kFacades = {0xC8B89A, 0xB5654A, 0xE0D6C2, 0x9BA7B0, 0xD9C27E,
                                       0x8E5B45, 0xBFC9C2, 0xE8E0D0, 0x7D8C99, 0xC97F5B};
const std::array<QRgb, 8> kSignColours = {0x1F4E9C, 0xB22222, 0x1E7A3C, 0x333333, 0x7A1F7A, 0xD98E04, 0x0E7C86, 0x5A3A1E};

void drawHills(QPainter& p)
{
    QPolygonF ridge;
    for (int i = 0; i <= 720; ++i) {
        const double lon = -180.0 + i * 0.5;
        const double a = lon * kPi / 180.0;
        // The sines have whole numbers of waves per turn (3, 7, 17 and 41), so the ridge has the
        // same height at -180 and 180 degrees and shows no step at the seam.
        const double h = 2.2 + 1.4 * std::sin(a * 3 + 0.7) + 0.9 * std::sin(a * 7 + 2.1) + 0.45 * std::sin(a * 17 + 0.3) +
                         0.2 * std::sin(a * 41 + 1.3);
        ridge << QPointF(colOf(lon), (90.0 - h) * kPxPerDegree);
    }
    ridge << QPointF(colOf(180), (90.0 + 0.5) * kPxPerDegree) << QPointF(colOf(-180), (90.0 + 0.5) * kPxPerDegree);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(128, 152, 160));
    p.drawPolygon(ridge);
}

// The numbers drawn from `rng` depend on order: adding, dropping or moving a draw changes this
// building and the ones after it.
void drawBuilding(QPainter& p, Rng& rng, double lon0, double lon1, double dist, int index)
{
    const double heightM = rng.uniform(7.0, 26.0);
    const double floorM = 3.1;
    // The height is cut to whole floors plus 0.6 metres of parapet: 26 metres would give 8 floors
    // and a top at 25.4.
    const int floors = std::max(2, int(heightM / floorM));
    const double topM = floors * floorM + 0.6;
    const double x0 = colOf(lon0), x1 = colOf(lon1);
    const double base = rowAt(0, dist), top = rowAt(topM, dist);
    const QColor facade = hazed(QColor(kFacades[rng.next() % kFacades.size()]), dist);

    p.setPen(Qt::NoPen);
    p.setBrush(facade);
    p.drawRect(QRectF(x0, top, x1 - x0, base - top));
    // Roof: a cornice, sometimes a pitched roof or a rooftop billboard.
    p.setBrush(facade.darker(130));
    p.drawRect(QRectF(x0 - 2, top, x1 - x0 + 4, std::max(2.0, rowAt(topM - 0.4, dist) - top)));
    // 0 is a pitched roof and 1 a billboard, if the front is wider than 60 pixels; the rest stay
    // flat.
    const int roof = rng.range(0, 3);
    if (roof == 0) {
        const double peak = rowAt(topM + 2.5, dist);
        QPolygonF tri;
        tri << QPointF(x0 - 3, top) << QPointF((x0 + x1) / 2, peak) << QPointF(x1 + 3, top);
        p.setBrush(hazed(QColor(150, 70, 50), dist));
        p.drawPolygon(tri);
    } else if (roof == 1 && x1 - x0 > 60) {
        const double bw = (x1 - x0) * 0.6, bx = x0 + (x1 - x0) * 0.2;
        const QRectF board(bx, rowAt(topM + 3.2, dist), bw, rowAt(topM + 0.8, dist) - rowAt(topM + 3.2, dist));
        p.setBrush(QColor(60, 60, 60));
        p.drawRect(QRectF(bx + bw * 0.2, board.bottom(), 3, top - board.bottom()));
        p.drawRect(QRectF(bx + bw * 0.8, board.bottom(), 3, top - board.bottom()));
        static const std::array<const char*, 6> ads = {"FRESH BREAD", "VISIT THE MUSEUM", "SALE 50%", "CITY ZOO",
                                                       "RADIO 101.5", "DRINK COLA"};
        drawSign(p, board, QColor(kSignColours[rng.next() % kSignColours.size()]).lighter(110), Qt::white,
                 QString::fromLatin1(ads[rng.next() % ads.size()]));
    }

    // Windows: a grid per floor, some lit, with frames and sills.
    const double bayM = rng.uniform(2.2, 3.4);
    // Angle times distance is the front's width in metres: 20 degrees at 40 metres is 13.96, which
    // holds 4 bays of 3 metres. The bays are then stretched to fill the front.
    const int bays = std::max(1, int((lon1 - lon0) * kPi / 180.0 * dist / bayM));
    const double bayPx = (x1 - x0) / bays;
    const QColor glass = hazed(QColor(70, 90, 110), dist), lit = hazed(QColor(240, 220, 150), dist);
    const QColor frame = facade.lighter(125);
    // Starts at 1 because floor 0 holds the door and the shop.
    for (int f = 1; f < floors; ++f) {
        const double wy0 = rowAt(f * floorM + 2.3, dist), wy1 = rowAt(f * floorM + 0.8, dist);
        for (int b = 0; b < bays; ++b) {
            const double wx0 = x0 + b * bayPx + bayPx * 0.22, wx1 = x0 + (b + 1) * bayPx - bayPx * 0.22;
            p.setBrush(frame);
            p.drawRect(QRectF(wx0 - 1.5, wy0 - 1.5, wx1 - wx0 + 3, wy1 - wy0 + 3));
            p.setBrush(rng.chance(0.2) ? lit : glass.lighter(100 + rng.range(0, 30)));
            p.drawRect(QRectF(wx0, wy0, wx1 - wx0, wy1 - wy0));
            if (rng.chance(0.5)) { // window cross bars
                p.setBrush(frame);
                p.drawRect(QRectF((wx0 + wx1) / 2 - 1, wy0, 2, wy1 - wy0));
                p.drawRect(QRectF(wx0, (wy0 + wy1) / 2 - 1, wx1 - wx0, 2));
            }
            if (rng.chance(0.3)) { // a balcony or flower box
                p.setBrush(hazed(QColor(rng.chance(0.5) ? 0x3A5F3A : 0x6B4F3A), dist));
                p.drawRect(QRectF(wx0 - 2, wy1, wx1 - wx0 + 4, std::max(3.0, (wy1 - wy0) * 0.18)));
            }
        }
    }
    // Ground floor: a door and a shop front with its sign.
    const double gy0 = rowAt(2.6, dist), gy1 = base;
    const double doorX = x0 + (x1 - x0) * rng.uniform(0.1, 0.7);
    p.setBrush(hazed(QColor(90, 55, 35), dist));
    p.drawRect(QRectF(doorX, rowAt(2.2, dist), widthPx(1.1, dist), gy1 - rowAt(2.2, dist)));
    // Two buildings with consecutive indexes cannot get the same name: their list positions differ
    // by 7 plus or minus at most 3, so by 4 to 10, and the list has 16 entries.
    const QString name = QString::fromLatin1(kShopNames[(index * 7 + rng.range(0, 3)) % kShopNames.size()]);
    const double signW = std::min((x1 - x0) * 0.8, widthPx(0.75 * name.size(), dist));
    const QRectF sign((x0 + x1 - signW) / 2, rowAt(3.6, dist), signW, rowAt(2.8, dist) - rowAt(3.6, dist));
    drawSign(p, sign, QColor(kSignColours[rng.next() % kSignColours.size()]), QColor(250, 245, 230), name);
    p.setPen(Qt::NoPen);
    // The window starts 1.4 metres from the door's left edge, which clears the 1.1-metre door. It
    // is left out when 20 pixels or less would remain.
    const double shopX0 = std::max(x0 + 4, doorX + widthPx(1.4, dist));
    if (shopX0 + 20 < x1 - 4) {
        p.setBrush(glass.darker(110));
        p.drawRect(QRectF(shopX0, gy0, x1 - 4 - shopX0, rowAt(0.4, dist) - gy0));
        p.setBrush(hazed(QColor(rng.chance(0.5) ? 0xC0392B : 0x2E86C1), dist));
        QPolygonF awning; // a striped awning over the shop window
        awning << QPointF(shopX0 - 3, gy0 - 2) << QPointF(x1 - 1, gy0 - 2) << QPointF(x1 + 2, gy0 + 14)
               << QPointF(shopX0 - 6, gy0 + 14);
        p.drawPolygon(awning);
        p.setBrush(QColor(240, 240, 235));
        // Stopping 8 pixels before the edge keeps the last 7-pixel stripe on the front.
        for (double sx = shopX0; sx < x1 - 8; sx += 16)
            p.drawRect(QRectF(sx, gy0 - 2, 7, 16));
    }
}

void drawTree(QPainter& p, Rng& rng, double lon, double dist)
{
    const double x = colOf(lon);
    const double trunkW = widthPx(0.35, dist);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(85, 60, 40));
    p.drawRect(QRectF(x - trunkW / 2, rowAt(3.2, dist), trunkW, rowAt(0, dist) - rowAt(3.2, dist)));
    const double crownM = rng.uniform(2.0, 3.2);
    // The crown's centre is one crown radius above 3 metres, so its lower edge meets the trunk,
    // which ends at 3.2.
    const double cy = rowAt(3.0 + crownM, dist);
    const double rPx = widthPx(crownM, dist);
    for (int i = 0; i < 70; ++i) {
        // The square root spreads the blobs evenly over the disc; without it they would crowd in
        // the centre.
        const double a = rng.uniform(0, 2 * kPi), rr = std::sqrt(rng.uniform(0, 1)) * rPx * 0.85;
        const double blob = rPx * rng.uniform(0.14, 0.3);
        const int g = rng.range(0, 60);
        p.setBrush(QColor(40 + g / 2, 95 + g, 35 + g / 3));
        p.drawEllipse(QPointF(x + std::cos(a) * rr, cy + std::sin(a) * rr * 0.9), blob, blob);
    }
}

void drawLamp(QPainter& p, double lon, double dist)
{
    const double x = colOf(lon), w = widthPx(0.14, dist);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(45, 50, 55));
    p.drawRect(QRectF(x - w / 2, rowAt(5.5, dist), w, rowAt(0, dist) - rowAt(5.5, dist)));
    p.drawRect(QRectF(x - w / 2, rowAt(5.5, dist), widthPx(1.2, dist), w));
    p.setBrush(QColor(250, 240, 200));
    p.drawEllipse(QRectF(x + widthPx(0.8, dist), rowAt(5.45, dist), widthPx(0.5, dist), rowAt(5.2, dist) - rowAt(5.45, dist)));
}

void drawStreetSign(QPainter& p, double lon, double dist, const QString& text, const QColor& bg)
{
    const double x = colOf(lon), w = widthPx(0.1, dist);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(120, 120, 120));
    p.drawRect(QRectF(x - w / 2, rowAt(2.9, dist), w, rowAt(0, dist) - rowAt(2.9, dist)));
    // A quarter of a metre per letter plus a margin: "MAIN ST" makes a sign 2.15 metres wide.
    const double sw = widthPx(0.25 * text.size() + 0.4, dist);
    drawSign(p, QRectF(x - sw / 2, rowAt(3.2, dist), sw, rowAt(2.5, dist) - rowAt(3.2, dist)), bg, Qt::white, text);
}

// Nothing here tests depth, so things are painted from far to near. The generators start afresh
// from fixed seeds on each call, because builtIn draws the town three times and the copies must
// match at the seam. Houses and trees have separate generators, so a change to one leaves the
// other where it was.
void drawTown(QPainter& p)
{
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setRenderHint(QPainter::TextAntialiasing, true);
    drawHills(p);

    // A far row of taller blocks behind, then the houses and shops around the square.
    Rng far(7);
    for (double lon = -180; lon < 180;) {
        const double w = far.uniform(3, 9);
        const double dist = 140;
        const double h = far.uniform(14, 45);
        p.setPen(Qt::NoPen);
        // The raised distance pushes these blocks to the full 60 percent haze; their real 140
        // metres would give about 46.
        p.setBrush(hazed(QColor(kFacades[far.next() % kFacades.size()]).darker(115), dist * 1.6));
        p.drawRect(QRectF(colOf(lon), rowAt(h, dist), colOf(lon + w) - colOf(lon), rowAt(0, dist) - rowAt(h, dist)));
        lon += w + far.uniform(0.5, 6);
    }

    Rng rng(2011);
    int index = 0;
    // The last building may reach past 180 degrees; the copy of the town shifted by one turn
    // supplies the part that appears at the left edge.
    for (double lon = -180; lon < 180; ++index) {
        const bool park = lon > 95 && lon < 150; // the park: trees instead of houses
        const double dist = rng.uniform(30, 44);
        const double widthM = rng.uniform(9, 24);
        // Metres across divided by the distance is the angle in radians: 15 metres at 40 metres is
        // about 21.5 degrees.
        const double w = deg(widthM / dist);
        if (!park)
            drawBuilding(p, rng, lon, std::min(lon + w, 180.0 + 0.01 + w), dist, index);
        lon += w + (rng.chance(0.25) ? rng.uniform(2, 6) : rng.uniform(0.0, 0.4));
    }

    Rng trees(99);
    for (double lon = -175; lon < 180; lon += trees.uniform(9, 22)) {
        const bool park = lon > 95 && lon < 150;
        drawTree(p, trees, lon, trees.uniform(23, 27));
        if (park) {
            drawTree(p, trees, lon + trees.uniform(3, 5), trees.uniform(26, 34));
            drawTree(p, trees, lon + trees.uniform(5, 8), trees.uniform(32, 40));
        }
    }
    for (int i = 0; i < 8; ++i)
        drawLamp(p, -180 + 22.5 + i * 45, 12.4);
    // The count has to match kStreetNames, which is indexed directly. The added 0, 7 or 14 degrees
    // break the even spacing.
    for (int i = 0; i < 8; ++i)
        drawStreetSign(p, -180 + 5 + i * 45 + (i % 3) * 7, 20.6, QString::fromLatin1(kStreetNames[i]),
                       QColor(kSignColours[(i * 3) % kSignColours.size()]));
}

// ---- sampling ------------------------------------------------------------------------------

// atan2 to within 1e-7 radians (a ten-thousandth of a pixel here), without the library call's
// cost: an odd polynomial for atan on [0, 1] (Abramowitz and Stegun 4.4.49) and the octant fixed
// up afterwards.
inline float fastAtan2(float y, float x)
{
    const float ax = std::abs(x), ay = std::abs(y);
    const float hi = std::max(ax, ay), lo = std::min(ax, ay);
    // Dividing the smaller by the larger keeps t in [0, 1], where the polynomial holds. The test
    // makes the point (0, 0) return 0 instead of NaN.
    const float t = hi > 0 ? lo / hi : 0.f;
    const float t2 = t * t;
    float a = -0.0040540580f;
    a = a * t2 + 0.0218612288f;
    a = a * t2 - 0.0559098861f;
    a = a * t2 + 0.0964200441f;
    a = a * t2 - 0.1390853351f;
    a = a * t2 + 0.1994653599f;
    a = a * t2 - 0.3332985605f;
    a = a * t2 + 0.9999993329f;
    a *= t;
    // The steps undo the folding in order: steeper than 45 degrees, then the left half, then the
    // sign of y. For y = 1 and x = -2, t is 0.5, its arctangent 0.4636, and the left half turns
    // that into 2.678.
    if (ay > ax)
        a = float(kPi / 2) - a;
    if (x < 0)
        a = float(kPi) - a;
    return y < 0 ? -a : a;
}

// The direction tables of one camera pose without its yaw: longitude (as a panorama column,
// unwrapped) and latitude (as a panorama row) for every pixel.
struct PoseTables {
    int width = 0, height = 0;
    double hfov = 0, pitch = 0, roll = 0;
    cv::Mat col, row; // CV_32F
};

} // namespace

struct VirtualScene::Data {
    cv::Mat pano; // CV_8UC4, height x (width + 1); the last column repeats the first
    // The size without the repeated column, which is what angles are scaled by.
    int width = 0, height = 0;

    std::mutex cacheMutex;
    std::list<std::shared_ptr<const PoseTables>> cache; // most recently used first

    // Looks up under the lock, computes without it and locks again to store, so a slow table does
    // not hold up other views. Two threads missing the same pose at once both compute it, which
    // costs time and a cache slot but gives equal tables.
    std::shared_ptr<const PoseTables> tables(int w, int h, double hfov, double pitch, double roll)
    {
        {
            std::lock_guard lock(cacheMutex);
            for (auto it = cache.begin(); it != cache.end(); ++it) {
                const PoseTables& t = **it;
                // Exact comparison is intended: a table fits only the very pose it was made for,
                // and the slightest change of pitch or roll makes a new one.
                if (t.width == w && t.height == h && t.hfov == hfov && t.pitch == pitch && t.roll == roll) {
                    auto found = *it;
                    cache.splice(cache.begin(), cache, it);
                    return found;
                }
            }
        }
        auto t = std::make_shared<PoseTables>();
        t->width = w;
        t->height = h;
        t->hfov = hfov;
        t->pitch = pitch;
        t->roll = roll;
        t->col.create(h, w, CV_32F);
        t->row.create(h, w, CV_32F);
        // Single precision: a thousandth of a pixel is plenty, and it halves the time.
        const float f = float(focalLengthPx(w, hfov));
        const float cp = float(std::cos(pitch)), sp = float(std::sin(pitch)), cr = float(std::cos(roll)),
                    sr = float(std::sin(roll));
        const float colScale = float(width / (2 * kPi)), rowScale = float(height / kPi);
        const float halfPi = float(kPi / 2), maxRow = float(height - 1);
        fnd::parallelFor(cv::Range(0, h), [&](const cv::Range& rows) {
            for (int r = rows.start; r < rows.end; ++r) {
                float* colLine = t->col.ptr<float>(r);
                float* rowLine = t->row.ptr<float>(r);
                // Coordinates are in units of the focal length with y pointing up, so the line of
                // sight is (0, 0, 1) and each ray is (x, y, 1).
                const float y = (h / 2.0f - r - 0.5f) / f;
                for (int c = 0; c < w; ++c) {
                    const float x = (c + 0.5f - w / 2.0f) / f;
                    // Roll about the line of sight, then pitch about the camera's right axis.
                    const float x1 = x * cr - y * sr, y1 = x * sr + y * cr;
                    // The ray's forward part is 1, hence the bare sine and cosine. The middle
                    // pixel comes out at latitude `pitch`, so positive pitch looks up.
                    const float y2 = y1 * cp + sp, z2 = -y1 * sp + cp;
                    // z2 turns negative for rays that pass over the zenith; the four-quadrant
                    // arctangent then gives the longitude behind the viewer.
                    const float lon = fastAtan2(x1, z2);
                    const float lat = fastAtan2(y2, std::sqrt(x1 * x1 + z2 * z2));
                    colLine[c] = lon * colScale;
                    // Row 0 has its centre half a pixel below the pole, hence the subtraction.
                    // Rays closer to a pole than that are held on the first or last row.
                    rowLine[c] = std::clamp((halfPi - lat) * rowScale - 0.5f, 0.0f, maxRow);
                }
            }
        });
        std::lock_guard lock(cacheMutex);
        cache.push_front(t);
        // Dropping a table here cannot hurt a render in progress, which holds its own shared
        // pointer to it.
        if (cache.size() > 6)
            cache.pop_back();
        return t;
    }

    void setPanorama(const QImage& rgb32)
    {
        width = rgb32.width();
        height = rgb32.height();
        const cv::Mat view(height, width, CV_8UC4, const_cast<uchar*>(rgb32.constBits()), size_t(rgb32.bytesPerLine()));
        // The pixels are copied, so the caller's image may go away. The repeated column lets the
        // interpolation run from the last column into the first without a special case. The view
        // assumes four bytes per pixel.
        cv::copyMakeBorder(view, pano, 0, 0, 0, 1, cv::BORDER_WRAP);
    }

    // Samples the panorama at column (before wrapping, minus the half-pixel) and row tables.
    void sample(const cv::Mat& col, double colShift, const cv::Mat& row, QImage& out) const
    {
        const int w = col.cols, h = col.rows;
        // A Mat header over the image's own memory. bits() is called once, before the workers
        // start, so any detaching is over by then. `out` must have the tables' size and four bytes
        // per pixel.
        cv::Mat dst(h, w, CV_8UC4, out.bits(), size_t(out.bytesPerLine()));
        const float W = float(width);
        // Puts longitude 0 in the middle of the panorama and changes from edge to pixel-centre
        // coordinates: 2879.5 for a width of 5760.
        const float shift = float(colShift + width / 2.0 - 0.5);
        fnd::parallelFor(cv::Range(0, h), [&](const cv::Range& rows) {
            // The shifted columns go into a strip-sized map of the worker's own, since the tables
            // may be in use by other renders.
            cv::Mat mapx(rows.size(), w, CV_32F);
            for (int r = rows.start; r < rows.end; ++r) {
                const float* src = col.ptr<float>(r);
                float* out = mapx.ptr<float>(r - rows.start);
                for (int c = 0; c < w; ++c) {
                    const float v = src[c] + shift;
                    // Wraps any column into one turn, however many turns the yaw holds: -10.25
                    // becomes 5749.75 at a width of 5760.
                    out[c] = v - W * std::floor(v / W);
                }
            }
            cv::Mat d = dst.rowRange(rows.start, rows.end);
            // `d` already has the size and type of the result, so remap writes straight into the
            // image's rows.
            cv::remap(pano, d, mapx, row.rowRange(rows.start, rows.end), cv::INTER_LINEAR, cv::BORDER_REPLICATE);
        }, std::max(1.0, h / 32.0));
    }
};

// The field of view must lie between 0 and 180 degrees, both excluded. A width of 480 at 60
// degrees gives about 415.7 pixels.
double focalLengthPx(int width, double hfovRadians) { return width / 2.0 / std::tan(hfovRadians / 2.0); }

// Starts with a small black panorama, so a scene has something to sample from the moment it
// exists.
VirtualScene::VirtualScene() : d(std::make_shared<Data>())
{
    QImage black(64, 32, QImage::Format_RGB32);
    black.fill(Qt::black);
    d->setPanorama(black);
}
VirtualScene::~VirtualScene() = default;
// Copying shares the panorama and its tables and costs no more than a reference count.
VirtualScene::VirtualScene(const VirtualScene&) = default;
VirtualScene& VirtualScene::operator=(const VirtualScene&) = default;

const VirtualScene& VirtualScene::builtIn()
{
    // Painted once per process, on the first call; threads that arrive meanwhile wait for it to
    // finish.
    static const VirtualScene scene = [] {
        QImage img(kSceneWidth, kSceneHeight, QImage::Format_RGB32);
        paintSkyAndGround(img);
        {
            // The inner block ends the painter before the image's pixels are copied into the
            // scene.
            QPainter p(&img);
            // The seam: draw the town again one turn to the left and right so what crosses it is whole.
            for (int turn : {-1, 0, 1}) {
                p.save();
                p.translate(turn * kSceneWidth, 0);
                drawTown(p);
                p.restore();
            }
        }
        VirtualScene s;
        s.d->setPanorama(img);
        return s;
    }();
    return scene;
}

// fromPanorama shrinks wide pictures to 5760 columns. At the widest allowed shape, 11520 to 1, a
// single row scales to 0.5, which still rounds to one row.
static_assert(VirtualScene::kMaxPanoramaAspect == 2 * kSceneWidth, "a row of the widest panorama halves at most");

// An empty string means the picture can be used; isUsablePanorama tests for just that.
QString VirtualScene::unusablePanoramaReason(const QImage& equirect)
{
    if (equirect.isNull())
        return QStringLiteral("there is no picture");
    if (equirect.width() < kMinPanoramaWidth)
        return QStringLiteral("%1 x %2 pixels is too small for a panorama; it needs %3 across")
            .arg(equirect.width())
            .arg(equirect.height())
            .arg(kMinPanoramaWidth);
    // The product is taken in 64 bits because 11520 times a height of 200000 no longer fits an
    // int.
    if (qint64(equirect.width()) > qint64(kMaxPanoramaAspect) * equirect.height())
        return QStringLiteral("%1 x %2 pixels is too wide for its height; a panorama is at most %3 times as wide as it is tall")
            .arg(equirect.width())
            .arg(equirect.height())
            .arg(kMaxPanoramaAspect);
    return {};
}

bool VirtualScene::isUsablePanorama(const QImage& equirect) { return unusablePanoramaReason(equirect).isEmpty(); }

VirtualScene VirtualScene::fromPanorama(const QImage& equirect)
{
    if (!isUsablePanorama(equirect))
        return builtIn();
    try {
        QImage src = equirect.convertToFormat(QImage::Format_RGB32);
        // Keep memory in check: at most the built-in scene's resolution, and never less than a row.
        if (src.width() > kSceneWidth) {
            // Width and height shrink by the same factor here: 11520 x 1000 becomes 5760 x 500.
            const int rows = std::max(1, int(std::lround(double(src.height()) * kSceneWidth / src.width())));
            src = src.scaled(kSceneWidth, rows, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        }
        if (src.isNull())
            return builtIn(); // no memory for it
        const int W = src.width();
        // A full sphere is twice as wide as it is tall. Pictures at least that tall are squeezed
        // to this shape; flatter ones keep their scale and are padded.
        const int H = W / 2;
        QImage full(W, H, QImage::Format_RGB32);
        if (src.height() >= H) {
            full = src.scaled(W, H, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        } else if (!full.isNull()) {
            // A band around the horizon: centre it and repeat its edge rows towards the poles.
            const int top = (H - src.height()) / 2;
            for (int r = 0; r < H; ++r) {
                // A 4000 x 1000 picture gets H = 2000 and top = 500: rows 0 to 499 repeat its
                // first row, 500 to 1499 are the picture, and the rest repeat row 999.
                const int sr = std::clamp(r - top, 0, src.height() - 1);
                std::memcpy(full.scanLine(r), src.constScanLine(sr), size_t(W) * 4);
            }
        }
        // Catches a failed allocation from either branch above; a null `full` skips the row copy
        // and ends here.
        if (full.isNull())
            return builtIn();
        VirtualScene s;
        s.d->setPanorama(full);
        return s;
    } catch (const cv::Exception& e) {
        // Whatever OpenCV cannot take stays here: the camera then looks at the built-in scene.
        qWarning("Virtual scene: the panorama cannot be used (%s); using the built-in scene", e.what());
        return builtIn();
    }
}

QImage VirtualScene::renderView(double yaw, double pitch, double roll, QSize size, double hfovRadians) const
{
    QImage out(size, QImage::Format_RGB32);
    if (size.isEmpty())
        return out;
    const auto t = d->tables(size.width(), size.height(), hfovRadians, pitch, roll);
    // A full turn of yaw is one panorama width, so 90 degrees is 1440 columns at 5760. Turning on
    // the spot therefore reuses the tables.
    d->sample(t->col, yaw * d->width / (2 * kPi), t->row, out);
    return out;
}

QImage VirtualScene::renderCylindrical(double focalPx, double yaw0, double yaw1, int heightPx) const
{
    // The width is the arc length on a cylinder of radius focalPx: 400 pixels over half a turn
    // give 1257. A yaw1 at or below yaw0 gives a single column.
    const int w = std::max(1, int(std::lround(focalPx * (yaw1 - yaw0))));
    const int h = std::max(1, heightPx);
    QImage out(w, h, QImage::Format_RGB32);
    cv::Mat col(h, w, CV_32F), row(h, w, CV_32F);
    const double colScale = d->width / (2 * kPi), rowScale = d->height / kPi;
    std::vector<float> rowOf(static_cast<size_t>(h));
    for (int r = 0; r < h; ++r) {
        // On an upright cylinder the latitude depends on the row alone, so it is worked out once
        // per row and copied across.
        const double lat = std::atan((h / 2.0 - r - 0.5) / focalPx);
        rowOf[static_cast<size_t>(r)] = float(std::clamp((kPi / 2 - lat) * rowScale - 0.5, 0.0, d->height - 1.0));
    }
    for (int r = 0; r < h; ++r) {
        float* c = col.ptr<float>(r);
        float* rr = row.ptr<float>(r);
        for (int x = 0; x < w; ++x) {
            // The yaw is already in the columns, so sample() gets a shift of 0; it also wraps
            // ranges that cross 180 degrees or exceed a turn.
            c[x] = float((yaw0 + (x + 0.5) / focalPx) * colScale);
            rr[x] = rowOf[static_cast<size_t>(r)];
        }
    }
    d->sample(col, 0.0, row, out);
    return out;
}

QImage VirtualScene::equirectangular() const
{
    // Leaves out the repeated last column, so the result has the panorama's true width.
    const cv::Mat body = d->pano.colRange(0, d->width);
    QImage out(d->width, d->height, QImage::Format_RGB32);
    cv::Mat dst(d->height, d->width, CV_8UC4, out.bits(), size_t(out.bytesPerLine()));
    // `dst` matches in size and type, so copyTo fills the image's memory instead of allocating its
    // own.
    body.copyTo(dst);
    return out;
}

} // namespace media
