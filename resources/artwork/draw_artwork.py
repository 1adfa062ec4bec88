#!/usr/bin/env python3
"""Draws the app's artwork as SVG files into this folder.

The SVG files are the artwork's sources (the build renders them to PNG with tools/svg2png); this script
is how they were drawn, so that the whole set keeps one palette and one button style. After changing it,
run `python3 resources/artwork/draw_artwork.py` and commit the SVG files it rewrote.

Style: dark slate/charcoal surfaces, one amber accent, rounded corners, white glyphs drawn as paths.
Nothing uses fonts: texts that the app shows on top of a picture are drawn by the app.
Only what Qt's SVG renderer draws is used (no filters, masks, clip paths or patterns).
"""
import math
import os

HERE = os.path.dirname(os.path.abspath(__file__))

# Palette.
INK = "#0d1014"
SLATE_950 = "#12161b"
SLATE_900 = "#171c22"
SLATE_850 = "#1c222a"
SLATE_800 = "#222932"
SLATE_700 = "#2b333d"
SLATE_600 = "#36404c"
SLATE_500 = "#45515f"
SLATE_400 = "#5b6878"
SLATE_300 = "#8693a3"
SLATE_200 = "#b9c3ce"
WHITE = "#ffffff"
AMBER_200 = "#ffd98a"
AMBER_300 = "#ffc65a"
AMBER_400 = "#ffb231"
AMBER_500 = "#f59b12"
AMBER_600 = "#d98308"
AMBER_700 = "#ad6405"
AMBER_800 = "#7d4804"


def fmt(v):
    if isinstance(v, float):
        s = ("%.2f" % v).rstrip("0").rstrip(".")
        return s if s not in ("-0", "") else "0"
    return str(v)


class Svg:
    """One picture: a list of elements and gradient definitions, with ids unique in the file."""

    def __init__(self, w, h):
        self.w, self.h = w, h
        self.defs = []
        self.body = []
        self.n = 0

    def _id(self, kind):
        self.n += 1
        return "%s%d" % (kind, self.n)

    def linear(self, stops, x1=0, y1=0, x2=0, y2=1):
        gid = self._id("g")
        s = "".join('<stop offset="%s" stop-color="%s"%s/>' % (
            fmt(o), c, "" if a == 1 else ' stop-opacity="%s"' % fmt(float(a))) for o, c, a in _stops(stops))
        self.defs.append('<linearGradient id="%s" x1="%s" y1="%s" x2="%s" y2="%s">%s</linearGradient>'
                         % (gid, fmt(x1), fmt(y1), fmt(x2), fmt(y2), s))
        return "url(#%s)" % gid

    def radial(self, stops, cx=0.5, cy=0.5, r=0.5):
        gid = self._id("r")
        s = "".join('<stop offset="%s" stop-color="%s"%s/>' % (
            fmt(o), c, "" if a == 1 else ' stop-opacity="%s"' % fmt(float(a))) for o, c, a in _stops(stops))
        self.defs.append('<radialGradient id="%s" cx="%s" cy="%s" r="%s" fx="%s" fy="%s">%s</radialGradient>'
                         % (gid, fmt(cx), fmt(cy), fmt(r), fmt(cx), fmt(cy), s))
        return "url(#%s)" % gid

    def add(self, tag, **attrs):
        self.body.append("<%s %s/>" % (tag, _attrs(attrs)))

    def raw(self, text):
        self.body.append(text)

    def group(self, inner, **attrs):
        self.body.append("<g %s>%s</g>" % (_attrs(attrs), "".join(inner)))

    def text(self):
        defs = "<defs>%s</defs>" % "".join(self.defs) if self.defs else ""
        return ('<svg xmlns="http://www.w3.org/2000/svg" version="1.2" baseProfile="tiny" '
                'width="%d" height="%d" viewBox="0 0 %d %d">\n%s\n%s\n</svg>\n'
                % (self.w, self.h, self.w, self.h, defs, "\n".join(self.body)))


def _stops(stops):
    for s in stops:
        if len(s) == 2:
            yield s[0], s[1], 1
        else:
            yield s


def _attrs(attrs):
    out = []
    for k, v in attrs.items():
        if v is None:
            continue
        out.append('%s="%s"' % (k.rstrip("_").replace("_", "-"), fmt(v)))
    return " ".join(out)


def el(tag, **attrs):
    return "<%s %s/>" % (tag, _attrs(attrs))


def g(inner, **attrs):
    return "<g %s>%s</g>" % (_attrs(attrs), "".join(inner))


def rrect_path(x, y, w, h, r):
    r = min(r, w / 2, h / 2)
    return ("M%s %sH%sA%s %s 0 0 1 %s %sV%sA%s %s 0 0 1 %s %sH%sA%s %s 0 0 1 %s %sV%sA%s %s 0 0 1 %s %sZ"
            % tuple(fmt(float(v)) for v in (
                x + r, y, x + w - r, r, r, x + w, y + r, y + h - r, r, r, x + w - r, y + h, x + r, r, r, x,
                y + h - r, y + r, r, r, x + r, y)))


def circle_path(cx, cy, r):
    return ("M%s %sA%s %s 0 1 1 %s %sA%s %s 0 1 1 %s %sZ"
            % tuple(fmt(float(v)) for v in (cx - r, cy, r, r, cx + r, cy, r, r, cx - r, cy)))


# ---------------------------------------------------------------------------------------------------
# Glyphs, drawn on a 24 x 24 grid and placed with place(glyph, x, y, size).

STROKE = dict(fill="none", stroke=WHITE, stroke_linecap="round", stroke_linejoin="round")


def place(inner, x, y, size, **attrs):
    return g(inner, transform="translate(%s %s) scale(%s)" % (fmt(float(x)), fmt(float(y)), fmt(size / 24.0)),
             **attrs)


def glyph_turn(color=WHITE):
    """A lens with an arrow sweeping round it to the right: begin a panorama."""
    a0, a1 = math.radians(-200), math.radians(40)
    r = 9.0
    p0 = (12 + r * math.cos(a0), 12 + r * math.sin(a0))
    p1 = (12 + r * math.cos(a1), 12 + r * math.sin(a1))
    arc = "M%s %sA9 9 0 1 1 %s %s" % (fmt(p0[0]), fmt(p0[1]), fmt(p1[0]), fmt(p1[1]))
    # Arrow head at the end of the sweep, pointing along the direction of travel.
    t = (-math.sin(a1), math.cos(a1))
    n = (math.cos(a1), math.sin(a1))
    tip = (p1[0] + t[0] * 2.6, p1[1] + t[1] * 2.6)
    b1 = (p1[0] - t[0] * 1.6 + n[0] * 3.2, p1[1] - t[1] * 1.6 + n[1] * 3.2)
    b2 = (p1[0] - t[0] * 1.6 - n[0] * 3.2, p1[1] - t[1] * 1.6 - n[1] * 3.2)
    head = "M%s %sL%s %sL%s %sZ" % tuple(fmt(v) for v in (tip[0], tip[1], b1[0], b1[1], b2[0], b2[1]))
    return [el("path", d=arc, stroke_width=2.4, **dict(STROKE, stroke=color)),
            el("path", d=head, fill=color),
            el("circle", cx=12, cy=12, r=4.2, fill=color)]


def glyph_photo(color=WHITE):
    return [el("path", d=rrect_path(2.5, 4.5, 19, 15, 3), stroke_width=2.2, **dict(STROKE, stroke=color)),
            el("circle", cx=16.5, cy=9, r=1.9, fill=color),
            el("path", d="M4.5 17.5L9.5 11.5L13 15.5L15.5 13L19.5 17.5Z", fill=color)]


def glyph_camera(color=WHITE):
    body = rrect_path(2, 6.5, 20, 14, 3.2)
    return [el("path", d=body, stroke_width=2.2, **dict(STROKE, stroke=color)),
            el("path", d="M8 6.5L9.6 3.8H14.4L16 6.5", stroke_width=2.2, **dict(STROKE, stroke=color)),
            el("circle", cx=12, cy=13.5, r=3.6, stroke_width=2.2, **dict(STROKE, stroke=color)),
            el("circle", cx=18.3, cy=9.6, r=1.1, fill=color)]


def glyph_grid(color=WHITE):
    return [el("path", d=rrect_path(x, y, 8, 8, 2.2), fill=color, opacity=o)
            for x, y, o in ((3, 3, 1), (13, 3, 0.75), (3, 13, 0.75), (13, 13, 1))]


def glyph_info(color=WHITE):
    return [el("circle", cx=12, cy=6.2, r=1.9, fill=color),
            el("path", d="M9.5 10.5H12.6V18.5M9.5 18.5H15.5", stroke_width=2.4, **dict(STROKE, stroke=color))]


def glyph_gear(color=WHITE):
    teeth, ro, ri, rh = 8, 10.5, 7.8, 3.4
    pts = []
    for i in range(teeth):
        c = 2 * math.pi * i / teeth
        for da, rad in ((-0.2, ri), (-0.12, ro), (0.12, ro), (0.2, ri)):
            a = c + da * 2 * math.pi / teeth * 2.2
            pts.append((12 + rad * math.cos(a), 12 + rad * math.sin(a)))
    outline = "M" + "L".join("%s %s" % (fmt(x), fmt(y)) for x, y in pts) + "Z"
    return [el("path", d=outline + circle_path(12, 12, rh), fill=color, fill_rule="evenodd")]


def glyph_bolt(color=WHITE):
    return [el("path", d="M13.6 2L5.5 13.4H11L9.8 22L18.5 10.2H12.8Z", fill=color, stroke=color,
               stroke_width=0.8, stroke_linejoin="round")]


def glyph_cross(color=WHITE, width=2.8):
    return [el("path", d="M6.5 6.5L17.5 17.5M17.5 6.5L6.5 17.5", stroke_width=width,
               **dict(STROKE, stroke=color))]


def glyph_check(color=WHITE, width=3.0):
    return [el("path", d="M5 12.5L10 17.5L19.5 7", stroke_width=width, **dict(STROKE, stroke=color))]


def glyph_download(color=WHITE):
    return [el("path", d="M12 3.5V14M7.5 9.8L12 14.3L16.5 9.8", stroke_width=2.4, **dict(STROKE, stroke=color)),
            el("path", d="M4 14.5V18.5A2 2 0 0 0 6 20.5H18A2 2 0 0 0 20 18.5V14.5", stroke_width=2.4,
               **dict(STROKE, stroke=color))]


def glyph_share(color=WHITE):
    return [el("path", d="M17.5 5.5L7 11.8L17.5 18.5", stroke_width=2.2, **dict(STROKE, stroke=color)),
            el("circle", cx=17.5, cy=5.5, r=3.2, fill=color),
            el("circle", cx=6.5, cy=12, r=3.2, fill=color),
            el("circle", cx=17.5, cy=18.5, r=3.2, fill=color)]


def glyph_letter_a(color=WHITE, width=2.6):
    return [el("path", d="M6.5 20L12 4L17.5 20M8.6 14.2H15.4", stroke_width=width, **dict(STROKE, stroke=color))]


# Stroke letters for the wordmark, on a 12-wide (M: 14) by 18-high grid.
LETTERS = {
    "P": (12, "M1 18V0H7A5 5 0 0 1 7 10H1"),
    "A": (13, "M0 18L6.5 0L13 18M2.6 11.4H10.4"),
    "N": (12, "M0 18V0L12 18V0"),
    "O": (14, "M7 0A7 9 0 1 1 7 18A7 9 0 1 1 7 0Z"),
    "R": (12, "M1 18V0H7A5 5 0 0 1 7 10H1M6.5 10L12 18"),
    "M": (15, "M0 18V0L7.5 11L15 0V18"),
}


def wordmark(word, x, y, height, spacing, color=WHITE, width=3.0):
    s = height / 18.0
    parts, cx = [], 0.0
    for ch in word:
        w, d = LETTERS[ch]
        parts.append(g([el("path", d=d, fill="none", stroke=color, stroke_width=width / s, stroke_linecap="round",
                          stroke_linejoin="round")], transform="translate(%s 0)" % fmt(cx)))
        cx += w + spacing
    total = (cx - spacing) * s
    return g(parts, transform="translate(%s %s) scale(%s)" % (fmt(float(x)), fmt(float(y)), fmt(s))), total


def word_width(word, height, spacing):
    s = height / 18.0
    return (sum(LETTERS[c][0] for c in word) + spacing * (len(word) - 1)) * s


# ---------------------------------------------------------------------------------------------------
# Surfaces.

SKINS = {
    # name: (top, bottom, border, pressed top, pressed bottom, highlight opacity)
    "amber": (AMBER_300, AMBER_600, AMBER_800, AMBER_700, AMBER_600, 0.45),
    "slate": (SLATE_500, SLATE_700, SLATE_950, SLATE_800, SLATE_700, 0.16),
    "dark": (SLATE_700, SLATE_850, INK, SLATE_900, SLATE_850, 0.10),
}


def button_face(svg, w, h, r, skin, pressed, path=None):
    """A rounded button surface filling w x h. Normal: raised (light top edge, shadow under the body).
    Pressed: darker and inset (shadow inside the top edge, no drop shadow)."""
    top, bottom, border, ptop, pbottom, hl = SKINS[skin]
    shape = path or rrect_path
    if not pressed:
        # Drop shadow: the body sits 2 points above the bottom edge.
        svg.add("path", d=shape(0, 1.5, w, h - 1.5, r), fill=INK, opacity=0.45)
        svg.add("path", d=shape(0, 0, w, h - 2, r), fill=border)
        svg.add("path", d=shape(1, 1, w - 2, h - 4, r - 1), fill=svg.linear([(0, top), (1, bottom)]))
        svg.add("path", d=shape(1, 1, w - 2, (h - 4) * 0.5, r - 1),
                fill=svg.linear([(0, WHITE, hl * 0.55), (1, WHITE, 0)]))
        svg.add("path", d=shape(1.5, 1.5, w - 3, h - 5, r - 1.5), fill="none", stroke=WHITE,
                stroke_opacity=hl, stroke_width=1)
    else:
        svg.add("path", d=shape(0, 2, w, h - 2, r), fill=border)
        svg.add("path", d=shape(1, 3, w - 2, h - 4, r - 1), fill=svg.linear([(0, ptop), (1, pbottom)]))
        svg.add("path", d=shape(1, 3, w - 2, min(10, h * 0.4), r - 1),
                fill=svg.linear([(0, INK, 0.55), (1, INK, 0)]))
    return 0 if not pressed else 2  # how far the content moves down


def bar(svg, w, h, line_at_bottom=True, line_at_top=False, fade_top=0):
    svg.add("rect", x=0, y=0, width=w, height=h, fill=svg.linear([(0, SLATE_600), (0.5, SLATE_700), (1, SLATE_850)]))
    svg.add("rect", x=0, y=0, width=w, height=h * 0.5, fill=svg.linear([(0, WHITE, 0.07), (1, WHITE, 0)]))
    svg.add("rect", x=0, y=0, width=w, height=1, fill=WHITE, opacity=0.14)
    if line_at_bottom:
        svg.add("rect", x=0, y=h - 2, width=w, height=2, fill=svg.linear([(0, AMBER_600), (0.5, AMBER_400),
                                                                        (1, AMBER_600)], x2=1, y2=0))
    if line_at_top:
        svg.add("rect", x=0, y=0, width=w, height=1.5, fill=svg.linear([(0, AMBER_600, 0.6), (0.5, AMBER_400),
                                                                        (1, AMBER_600, 0.6)], x2=1, y2=0))


def panel(svg, w, h, title_rule_at=None):
    """The floating panels of the preview (export panel, share progress)."""
    svg.add("path", d=rrect_path(0, 2, w, h - 2, 16), fill=INK, opacity=0.5)
    svg.add("path", d=rrect_path(0, 0, w, h - 3, 16), fill=SLATE_950)
    svg.add("path", d=rrect_path(1, 1, w - 2, h - 5, 15), fill=svg.linear([(0, SLATE_700), (1, SLATE_850)]))
    svg.add("path", d=rrect_path(1.5, 1.5, w - 3, h - 6, 14.5), fill="none", stroke=WHITE, stroke_opacity=0.12)
    svg.add("path", d="M16 1.5H%sA14.5 14.5 0 0 1 %s 16" % (fmt(w - 16.0), fmt(w - 1.5)), fill="none",
            stroke=AMBER_400, stroke_opacity=0.0)
    if title_rule_at:
        svg.add("rect", x=20, y=title_rule_at, width=w - 40, height=1.5,
                fill=svg.linear([(0, AMBER_500, 0), (0.5, AMBER_400), (1, AMBER_500, 0)], x2=1, y2=0))


# ---------------------------------------------------------------------------------------------------
# The pictures.

ART = {}


def art(name):
    def wrap(fn):
        ART[name] = fn
        return fn
    return wrap


@art("kj_bk")
def kj_bk():
    s = Svg(320, 480)
    s.add("rect", x=0, y=0, width=320, height=480,
          fill=s.linear([(0, SLATE_700), (0.55, SLATE_850), (1, SLATE_950)]))
    s.add("rect", x=0, y=0, width=320, height=480, fill=s.radial([(0, AMBER_500, 0.16), (1, AMBER_500, 0)],
                                                                  cx=0.5, cy=0.08, r=0.7))
    # Faint lines of a cylinder seen from inside: the panorama the app makes.
    for i, y in enumerate(range(40, 480, 34)):
        bow = 26 + i * 3
        s.add("path", d="M-10 %dQ160 %d 330 %d" % (y, y + bow, y), fill="none", stroke=WHITE,
              stroke_opacity=0.035, stroke_width=1)
    for x in range(-40, 361, 40):
        s.add("path", d="M%d 0Q%s 240 %d 480" % (x, fmt(160 + (x - 160) * 1.18), x), fill="none",
              stroke=WHITE, stroke_opacity=0.02, stroke_width=1)
    s.add("rect", x=0, y=380, width=320, height=100, fill=s.linear([(0, INK, 0), (1, INK, 0.45)]))
    return s


@art("mz_ic")
def mz_ic():
    w, h = 260, 128
    s = Svg(w, h)
    # A wide band whose edges curve in towards the middle, as a panorama seen on a cylinder, with a
    # ridge of hills inside it; the lens in front of it.
    left, right, mid = 16, 244, 130
    top_end, top_mid, bot_end, bot_mid = 12, 22, 76, 66
    top_ctl, bot_ctl = 2 * top_mid - top_end, 2 * bot_mid - bot_end
    band = ("M%d %dQ%d %d %d %dL%d %dQ%d %d %d %dZ"
            % (left, top_end, mid, top_ctl, right, top_end, right, bot_end, mid, bot_ctl, left, bot_end))
    bottom_back = "L%d %dQ%d %d %d %dZ" % (right, bot_end, mid, bot_ctl, left, bot_end)
    s.add("path", d=band, fill=s.linear([(0, "#465568"), (0.6, "#2e3947"), (1, "#263039")]))
    s.add("circle", cx=206, cy=36, r=6, fill=AMBER_200, opacity=0.9)
    ridge_far = "M16 52L44 38L70 47L98 31L124 44L150 34L176 46L204 33L244 48" + bottom_back
    ridge_near = "M16 62L40 53L66 60L92 49L118 58L146 51L170 59L196 50L222 58L244 54" + bottom_back
    s.add("path", d=ridge_far, fill=AMBER_700, opacity=0.8)
    s.add("path", d=ridge_near, fill=s.linear([(0, AMBER_400), (1, AMBER_600)]))
    s.add("path", d=band, fill="none", stroke=WHITE, stroke_width=2.5, stroke_linejoin="round", stroke_opacity=0.9)
    # Lens.
    cx, cy = 130, 44
    s.add("circle", cx=cx, cy=cy + 1.5, r=25, fill=INK, opacity=0.45)
    s.add("circle", cx=cx, cy=cy, r=25, fill=SLATE_950)
    s.add("circle", cx=cx, cy=cy, r=22.5, fill="none", stroke=WHITE, stroke_width=3)
    s.add("circle", cx=cx, cy=cy, r=16, fill=s.radial([(0, "#4e5d6e"), (0.7, SLATE_800), (1, SLATE_950)],
                                                      cx=0.4, cy=0.35, r=0.7))
    s.add("circle", cx=cx, cy=cy, r=16, fill="none", stroke=AMBER_400, stroke_width=2.5)
    s.add("circle", cx=cx, cy=cy, r=6.5, fill=SLATE_950)
    s.add("circle", cx=cx - 5.5, cy=cy - 6, r=3.2, fill=WHITE, opacity=0.85)
    s.add("circle", cx=cx + 5, cy=cy + 5, r=1.4, fill=WHITE, opacity=0.5)
    # The name, as strokes.
    word, lh, sp = "PANORAMA", 18, 6.5
    ww = word_width(word, lh, sp)
    mark, _ = wordmark(word, (w - ww) / 2, 92, lh, sp, color=WHITE, width=3.2)
    shadow, _ = wordmark(word, (w - ww) / 2, 93, lh, sp, color=INK, width=3.2)
    s.raw(g([shadow], opacity=0.35))
    s.raw(mark)
    s.add("rect", x=(w - 44) / 2, y=120, width=44, height=2.5, rx=1.25, fill=AMBER_400)
    return s


HOME_W, HOME_H, HOME_CAP = 240, 50, 50


def home_button(skin, glyph, pressed):
    s = Svg(HOME_W, HOME_H)
    dy = button_face(s, HOME_W, HOME_H, 11, skin, pressed)
    body_h = HOME_H - 4
    # The icon cap on the left, set off by a groove; the app writes the title to its right.
    s.add("rect", x=HOME_CAP, y=1 + dy + 6, width=1, height=body_h - 12, fill=INK, opacity=0.35)
    s.add("rect", x=HOME_CAP + 1, y=1 + dy + 6, width=1, height=body_h - 12, fill=WHITE, opacity=0.14)
    icon = 26
    x, y = (HOME_CAP - icon) / 2 + 1, 1 + dy + (body_h - icon) / 2
    if skin == "amber":
        s.raw(place(glyph(AMBER_800), x, y + 1, icon, opacity=0.5))
    else:
        s.raw(place(glyph(INK), x, y + 1, icon, opacity=0.6))
    s.raw(place(glyph(WHITE), x, y, icon, opacity=0.9 if pressed else 1))
    return s


for _name, _skin, _glyph in (("tolv_btn", "amber", glyph_turn), ("bx_btn", "slate", glyph_photo),
                             ("velk_btn", "slate", glyph_camera), ("gd_btn", "slate", glyph_grid)):
    ART[_name] = (lambda sk, gl: lambda: home_button(sk, gl, False))(_skin, _glyph)
    ART[_name + "1"] = (lambda sk, gl: lambda: home_button(sk, gl, True))(_skin, _glyph)


def round_button(size, glyph, pressed, skin="slate"):
    s = Svg(size, size)
    r = size / 2
    top, bottom, border, ptop, pbottom, hl = SKINS[skin]
    if not pressed:
        s.add("circle", cx=r, cy=r + 1, r=r - 1, fill=INK, opacity=0.45)
        s.add("circle", cx=r, cy=r - 0.5, r=r - 1.5, fill=border)
        s.add("circle", cx=r, cy=r - 0.5, r=r - 2.5, fill=s.linear([(0, top), (1, bottom)]))
        s.add("circle", cx=r, cy=r - 0.5, r=r - 3, fill="none", stroke=WHITE, stroke_opacity=hl)
        dy = 0
    else:
        s.add("circle", cx=r, cy=r + 0.5, r=r - 1.5, fill=border)
        s.add("circle", cx=r, cy=r + 0.5, r=r - 2.5, fill=s.linear([(0, ptop), (1, pbottom)]))
        s.add("circle", cx=r, cy=r + 0.5, r=r - 2.5, fill=s.radial([(0.7, INK, 0), (1, INK, 0.6)], cy=0.6))
        dy = 1
    icon = size * 0.5
    s.raw(place(glyph(INK), (size - icon) / 2, (size - icon) / 2 - 0.5 + dy + 1, icon, opacity=0.5))
    s.raw(place(glyph(WHITE if not pressed else SLATE_200), (size - icon) / 2, (size - icon) / 2 - 0.5 + dy, icon))
    return s


for _name, _glyph in (("bbh_btn", glyph_info), ("sz_btn", glyph_gear)):
    ART[_name] = (lambda gl: lambda: round_button(44, gl, False))(_glyph)
    ART[_name + "1"] = (lambda gl: lambda: round_button(44, gl, True))(_glyph)


def plain_button(w, h, r, skin, pressed, glyph=None, glyph_size=22, glyph_x=None):
    s = Svg(w, h)
    dy = button_face(s, w, h, r, skin, pressed)
    if glyph:
        gx = (w - glyph_size) / 2 if glyph_x is None else glyph_x
        gy = 1 + dy + (h - 4 - glyph_size) / 2
        s.raw(place(glyph(INK), gx, gy + 1, glyph_size, opacity=0.5))
        s.raw(place(glyph(WHITE), gx, gy, glyph_size, opacity=0.92 if pressed else 1))
    return s


def pair(name, fn):
    ART[name] = lambda: fn(False)
    ART[name + "1"] = lambda: fn(True)


# Title bar and preview buttons.
pair("san_btn", lambda p: plain_button(62, 37, 8, "slate", p))
pair("al_yac_btn", lambda p: plain_button(62, 37, 8, "slate", p, glyph_cross, 20))
pair("al_yad_btn", lambda p: plain_button(62, 37, 8, "amber", p, glyph_check, 22))
pair("xan_btn", lambda p: plain_button(105, 36, 9, "slate", p))

# Export panel and share progress buttons: icon on the left part, the app's title to its right.
PANEL_BTN_W, PANEL_BTN_H = 220, 44
pair("xc_btn", lambda p: plain_button(PANEL_BTN_W, PANEL_BTN_H, 10, "amber", p, glyph_download, 22, 14))
pair("fx_btn", lambda p: plain_button(PANEL_BTN_W, PANEL_BTN_H, 10, "slate", p, glyph_share, 22, 14))
pair("qx_btn", lambda p: plain_button(PANEL_BTN_W, PANEL_BTN_H, 10, "dark", p))


def simple(name, w, h, draw):
    """A picture of w x h made by draw(svg, w, h)."""
    def make():
        s = Svg(w, h)
        draw(s, w, h)
        return s
    ART[name] = make


simple("st_bg", 320, 44, bar)
simple("more/slb_bg", 320, 44, bar)
simple("xt_bg", 320, 46, lambda s, w, h: bar(s, w, h, line_at_bottom=False, line_at_top=True))
simple("fx_bg", 260, 216, lambda s, w, h: panel(s, w, h, title_rule_at=44))
simple("fx_bg1", 260, 156, panel)


# Capture screen.

@art("xlt_bg")
def xlt_bg():
    w, h = 320, 102
    s = Svg(w, h)
    s.add("rect", x=0, y=0, width=w, height=h, fill=s.linear([(0, SLATE_800, 0.94), (1, SLATE_950, 0.97)]))
    s.add("rect", x=0, y=0, width=w, height=h * 0.45, fill=s.linear([(0, WHITE, 0.06), (1, WHITE, 0)]))
    s.add("rect", x=0, y=0, width=w, height=1.5, fill=s.linear([(0, AMBER_600, 0.25), (0.5, AMBER_400),
                                                                (1, AMBER_600, 0.25)], x2=1, y2=0))
    # The cradle of the shutter button, centred in the bar.
    cx, cy = w / 2, h / 2
    s.add("circle", cx=cx, cy=cy, r=45, fill=INK, opacity=0.55)
    s.add("circle", cx=cx, cy=cy, r=45, fill="none", stroke=WHITE, stroke_opacity=0.08, stroke_width=1)
    # Step marks either side of the cradle, fading outwards: the turn of a sweep.
    for k in range(6):
        for side in (-1, 1):
            x = cx + side * (62 + k * 18)
            tall = k == 0
            s.add("rect", x=x - 0.75, y=cy - (8 if tall else 4.5), width=1.5, height=16 if tall else 9, rx=0.75,
                  fill=AMBER_400 if tall else WHITE, opacity=0.7 if tall else 0.3 - k * 0.04)
    return s


SHUTTER = 80


def shutter(kind):
    """kind: start, start_disabled, stop, stop_pressed."""
    s = Svg(SHUTTER, SHUTTER)
    c = SHUTTER / 2
    s.add("circle", cx=c, cy=c + 1.5, r=38, fill=INK, opacity=0.5)
    ring = {"start": WHITE, "start_disabled": SLATE_400, "stop": AMBER_400, "stop_pressed": AMBER_700}[kind]
    s.add("circle", cx=c, cy=c, r=36, fill="none", stroke=ring, stroke_width=4)
    if kind == "start":
        s.add("circle", cx=c, cy=c, r=29, fill=s.linear([(0, AMBER_300), (1, AMBER_600)]))
        s.add("path", d="M%s %sA29 29 0 0 1 %s %sZ" % (fmt(c - 27.0), fmt(c - 8.0), fmt(c + 27.0), fmt(c - 8.0)),
              fill=WHITE, opacity=0.18)
        s.raw(place(glyph_turn(AMBER_800), c - 15, c - 14, 30, opacity=0.45))
        s.raw(place(glyph_turn(WHITE), c - 15, c - 15, 30))
    elif kind == "start_disabled":
        s.add("circle", cx=c, cy=c, r=29, fill=s.linear([(0, SLATE_500), (1, SLATE_700)]))
        s.raw(place(glyph_turn(SLATE_300), c - 15, c - 15, 30, opacity=0.8))
    else:
        pressed = kind == "stop_pressed"
        s.add("circle", cx=c, cy=c, r=29, fill=s.linear([(0, SLATE_900 if pressed else SLATE_700),
                                                         (1, INK if pressed else SLATE_900)]))
        if pressed:
            s.add("circle", cx=c, cy=c, r=29, fill=s.radial([(0.75, INK, 0), (1, INK, 0.7)], cy=0.6))
        side = 24 if not pressed else 22
        s.add("path", d=rrect_path(c - side / 2, c - side / 2 + (1 if pressed else 0), side, side, 5),
              fill=s.linear([(0, AMBER_300), (1, AMBER_600)]) if not pressed else AMBER_600)
    return s


ART["zbps_btn"] = lambda: shutter("start")
ART["bnps_btn"] = lambda: shutter("start_disabled")
ART["scd_btn"] = lambda: shutter("stop")
ART["dzd_btn"] = lambda: shutter("stop_pressed")

TARGET = 100


@art("pst_ic")
def pst_ic():
    """The target slot: a viewfinder frame with the ring in which the hold pie fills."""
    s = Svg(TARGET, TARGET)
    c = TARGET / 2
    s.add("circle", cx=c, cy=c, r=45, fill="none", stroke=INK, stroke_opacity=0.35, stroke_width=10)
    s.add("circle", cx=c, cy=c, r=45, fill="none", stroke=WHITE, stroke_opacity=0.55, stroke_width=1.5,
          stroke_dasharray="4 5")
    arm, ins = 15, 3
    for sx, sy in ((0, 0), (1, 0), (0, 1), (1, 1)):
        x = ins if sx == 0 else TARGET - ins
        y = ins if sy == 0 else TARGET - ins
        dx = arm if sx == 0 else -arm
        dy = arm if sy == 0 else -arm
        d = "M%s %sL%s %sL%s %s" % (fmt(float(x)), fmt(float(y + dy)), fmt(float(x)), fmt(float(y)),
                                    fmt(float(x + dx)), fmt(float(y)))
        s.add("path", d=d, fill="none", stroke=INK, stroke_opacity=0.45, stroke_width=5, stroke_linecap="round",
              stroke_linejoin="round")
        s.add("path", d=d, fill="none", stroke=WHITE, stroke_width=3, stroke_linecap="round",
              stroke_linejoin="round")
    for x1, y1, x2, y2 in ((c - 7, c, c - 3, c), (c + 3, c, c + 7, c), (c, c - 7, c, c - 3), (c, c + 3, c, c + 7)):
        s.add("path", d="M%s %sL%s %s" % tuple(fmt(float(v)) for v in (x1, y1, x2, y2)), fill="none",
              stroke=WHITE, stroke_opacity=0.7, stroke_width=1.5, stroke_linecap="round")
    return s


@art("st_ic")
def st_ic():
    """The hold pie's picture: an amber ring round a warm glow; the capture screen reveals it sector by
    sector while the phone is held on target."""
    s = Svg(TARGET, TARGET)
    c = TARGET / 2
    s.add("circle", cx=c, cy=c, r=40, fill=s.radial([(0, AMBER_400, 0.08), (0.8, AMBER_400, 0.22),
                                                     (1, AMBER_400, 0.35)]))
    s.add("circle", cx=c, cy=c, r=45, fill="none", stroke=AMBER_800, stroke_width=10, stroke_opacity=0.6)
    s.add("circle", cx=c, cy=c, r=45, fill="none", stroke=AMBER_400, stroke_width=7)
    s.add("circle", cx=c, cy=c, r=47.2, fill="none", stroke=AMBER_200, stroke_width=1.2, stroke_opacity=0.9)
    return s


INDICATOR = 64


@art("xs_ic")
def xs_ic():
    """The position indicator: a level disc; the app writes the photo count in its middle."""
    s = Svg(INDICATOR, INDICATOR)
    c = INDICATOR / 2
    s.add("circle", cx=c, cy=c + 1, r=30, fill=INK, opacity=0.35)
    s.add("circle", cx=c, cy=c, r=29, fill=s.radial([(0, SLATE_700, 0.55), (1, SLATE_950, 0.8)]))
    s.add("circle", cx=c, cy=c, r=28, fill="none", stroke=WHITE, stroke_width=3)
    # Horizon ticks left and right, level marks top and bottom.
    for x1, x2 in ((1, 9), (INDICATOR - 9, INDICATOR - 1)):
        s.add("path", d="M%s %sL%s %s" % (fmt(float(x1)), fmt(c), fmt(float(x2)), fmt(c)), fill="none",
              stroke=AMBER_400, stroke_width=3, stroke_linecap="round")
    s.add("path", d="M%s 3.5L%s 10L%s 3.5Z" % (fmt(c - 4.5), fmt(c), fmt(c + 4.5)), fill=AMBER_400)
    s.add("path", d="M%s %sL%s %sL%s %sZ" % (fmt(c - 4.5), fmt(INDICATOR - 3.5), fmt(c), fmt(INDICATOR - 10.0),
                                             fmt(c + 4.5), fmt(INDICATOR - 3.5)), fill=AMBER_400)
    return s


FLASH_W, FLASH_H = 57, 31


def flash(mode):
    s = Svg(FLASH_W, FLASH_H)
    r = FLASH_H / 2
    s.add("path", d=rrect_path(0.5, 1, FLASH_W - 1, FLASH_H - 1, r - 0.5), fill=INK, opacity=0.35)
    s.add("path", d=rrect_path(0.5, 0.5, FLASH_W - 1, FLASH_H - 1.5, r - 0.5), fill=SLATE_900, fill_opacity=0.72,
          stroke=WHITE, stroke_opacity=0.45, stroke_width=1)
    if mode == "off":
        s.raw(place(glyph_bolt(SLATE_200), FLASH_W / 2 - 11, 4, 22, opacity=0.8))
        s.add("path", d="M%s 6.5L%s 24.5" % (fmt(FLASH_W / 2 - 9.0), fmt(FLASH_W / 2 + 9.0)), stroke=SLATE_900,
              stroke_width=4.5, stroke_linecap="round")
        s.add("path", d="M%s 6.5L%s 24.5" % (fmt(FLASH_W / 2 - 9.0), fmt(FLASH_W / 2 + 9.0)), stroke=WHITE,
              stroke_width=2, stroke_linecap="round")
    elif mode == "on":
        s.add("circle", cx=FLASH_W / 2, cy=15, r=11, fill=AMBER_400, opacity=0.18)
        s.raw(place(glyph_bolt(AMBER_400), FLASH_W / 2 - 11, 4, 22))
    else:
        s.raw(place(glyph_bolt(WHITE), 9, 4, 22))
        s.raw(place(glyph_letter_a(AMBER_400, 3.0), 29, 5.5, 20))
    return s


ART["nsd_ic"] = lambda: flash("off")
ART["sd_ic"] = lambda: flash("on")
ART["zdsg_ic"] = lambda: flash("auto")


# Crop handles: an L whose corner lies on the handle's centre, its arms along the crop frame's edges.
def crop_handle(sx, sy):
    s = Svg(36, 36)
    c, arm = 18, 13
    d = "M%s %sL%s %sL%s %s" % (fmt(c + sx * arm), fmt(float(c)), fmt(float(c)), fmt(float(c)), fmt(float(c)),
                                fmt(c + sy * arm))
    s.add("path", d=d, fill="none", stroke=INK, stroke_opacity=0.55, stroke_width=8, stroke_linecap="round",
          stroke_linejoin="round")
    s.add("path", d=d, fill="none", stroke=AMBER_400, stroke_width=4.5, stroke_linecap="round",
          stroke_linejoin="round")
    s.add("circle", cx=c, cy=c, r=4.5, fill=WHITE, stroke=INK, stroke_opacity=0.5, stroke_width=1)
    return s


ART["yzd_btn"] = lambda: crop_handle(1, 1)
ART["yyd_btn"] = lambda: crop_handle(-1, 1)
ART["zxd_btn"] = lambda: crop_handle(1, -1)
ART["yxd_btn"] = lambda: crop_handle(-1, -1)


# Share progress bar: a 237 x 18 track whose groove (5, 5, 227, 9) takes the fill.
@art("jdt_bg")
def jdt_bg():
    s = Svg(237, 18)
    s.add("path", d=rrect_path(0, 0, 237, 18, 9), fill=SLATE_950)
    s.add("path", d=rrect_path(0.5, 0.5, 236, 17, 8.5), fill="none", stroke=WHITE, stroke_opacity=0.14)
    s.add("path", d=rrect_path(5, 5, 227, 9, 4.5), fill=INK)
    s.add("path", d=rrect_path(5, 5, 227, 3, 1.5), fill=INK, opacity=0.8)
    return s


@art("juts")
def juts():
    # 9 x 9: a 4-point left cap, the stretched middle column, a 4-point right cap.
    s = Svg(9, 9)
    s.add("path", d=rrect_path(0, 0, 9, 9, 4.5), fill=s.linear([(0, AMBER_300), (1, AMBER_600)]))
    s.add("rect", x=2.5, y=1.2, width=4, height=1.6, rx=0.8, fill=WHITE, opacity=0.45)
    return s


# More-apps screen, given by the home screen.
def back_arrow_shape(x, y, w, h, r):
    tip = 11
    return ("M%s %sL%s %sH%sA%s %s 0 0 1 %s %sV%sA%s %s 0 0 1 %s %sH%sZ"
            % tuple(fmt(float(v)) for v in (x, y + h / 2, x + tip, y, x + w - r, r, r, x + w, y + r, y + h - r,
                                             r, r, x + w - r, y + h, x + tip)))


ART["more/fh_btn"] = lambda: plain_button_shape(62, 37, 8, "slate", False, back_arrow_shape)


def plain_button_shape(w, h, r, skin, pressed, shape):
    s = Svg(w, h)
    button_face(s, w, h, r, skin, pressed, path=shape)
    return s


def more_row(light):
    s = Svg(320, 70)
    s.add("rect", x=0, y=0, width=320, height=70,
          fill=s.linear([(0, SLATE_700 if light else SLATE_800), (1, SLATE_800 if light else SLATE_850)]))
    s.add("rect", x=0, y=0, width=320, height=1, fill=WHITE, opacity=0.07)
    s.add("rect", x=0, y=69, width=320, height=1, fill=INK, opacity=0.6)
    # The well behind the app icon at (10, 10, 50, 50).
    s.add("path", d=rrect_path(8, 8, 54, 54, 13), fill=INK, opacity=0.45)
    s.add("path", d=rrect_path(8.5, 9, 53, 53, 12.5), fill="none", stroke=WHITE, stroke_opacity=0.08)
    s.add("rect", x=0, y=0, width=3, height=70, fill=AMBER_500, opacity=0.85 if light else 0.45)
    return s


ART["more/ht1_bg"] = lambda: more_row(True)
ART["more/ht2_bg"] = lambda: more_row(False)


@art("more/xz_btn")
def xz_btn():
    s = Svg(56, 31)
    button_face(s, 56, 31, 14.5, "amber", False)
    return s


# Resources read by file name from the bundle's top folder (keyboard bar) or a resource bundle.
@art("bundle-root/fa_ct_bg")
def fa_ct_bg():
    s = Svg(320, 7)
    s.add("rect", x=0, y=0, width=320, height=7, fill=s.linear([(0, SLATE_600), (1, SLATE_800)]))
    s.add("rect", x=0, y=0, width=320, height=1, fill=AMBER_400, opacity=0.8)
    return s


@art("bundle-root/fa_ct_btn")
def fa_ct_btn():
    # A tab that rises from the strip (the strip lies under its bottom 7 points).
    w, h, r = 53, 40, 9
    s = Svg(w, h)
    tab = "M0 %dV%dA%d %d 0 0 1 %d 0H%dA%d %d 0 0 1 %d %dV%dZ" % (h, r, r, r, r, w - r, r, r, w, r, h)
    s.add("path", d=tab, fill=AMBER_400, opacity=0.8)
    inner = "M1 %dV%dA%d %d 0 0 1 %d 1H%dA%d %d 0 0 1 %d %dV%dZ" % (h, r, r - 1, r - 1, r, w - r, r - 1, r - 1,
                                                                   w - 1, r, h)
    s.add("path", d=inner, fill=s.linear([(0, SLATE_500), (0.8, SLATE_700), (1, SLATE_700)]))
    s.add("rect", x=1, y=h - 7, width=w - 2, height=7, fill=s.linear([(0, SLATE_600), (1, SLATE_800)]))
    return s


@art("bundle-root/fa_wx")
def fa_wx():
    s = Svg(30, 24)
    s.add("path", d=rrect_path(2, 1, 26, 14, 3), fill="none", stroke=WHITE, stroke_width=1.8)
    for row, y in enumerate((4.5, 8)):
        for i in range(6):
            s.add("rect", x=5.2 + i * 3.5, y=y, width=2, height=2, rx=0.5, fill=WHITE)
    s.add("rect", x=9, y=11.3, width=12, height=1.8, rx=0.9, fill=WHITE)
    s.add("path", d="M10.5 18.5L15 22L19.5 18.5", fill="none", stroke=AMBER_400, stroke_width=2.2,
          stroke_linecap="round", stroke_linejoin="round")
    return s


@art("bundle-root/LCastBundle.bundle/photoDefault")
def photo_default():
    s = Svg(50, 50)
    s.add("path", d=rrect_path(0, 0, 50, 50, 11), fill=s.linear([(0, SLATE_500), (1, SLATE_700)]))
    s.add("path", d=rrect_path(0.5, 0.5, 49, 49, 10.5), fill="none", stroke=WHITE, stroke_opacity=0.15)
    s.raw(place(glyph_photo(SLATE_200), 11, 11, 28, opacity=0.55))
    return s


# Service icons of the share and SNS-settings rows, read by file name ("<sharerId>_icon.png") from the
# bundle's top folder: a 29 x 29 slate tile with a white mark of the service on a 24 grid and a band of
# the service's own hue along the bottom.
def _mark(d, w=2.6, color=WHITE):
    return el("path", d=d, stroke_width=w, **dict(STROKE, stroke=color))


SERVICE_MARKS = {
    # A lower-case f.
    "PLVFacebook": ("#3b5bb5", [_mark("M14.5 20V10.5A3.5 3.5 0 0 1 18 7H19.5"), _mark("M11 12.5H18")]),
    # A bird's wing over a lower-case t.
    "PLVTwitter": ("#36a9e8", [_mark("M10 5.5V15A4 4 0 0 0 14 19H17"), _mark("M7 9.5H15.5"),
                               _mark("M13.5 5.5Q17 3.5 19.5 5", 1.8)]),
    # A lower-case t with a heavy foot.
    "PLVTumblr": ("#35465c", [_mark("M11 5V15.5A3.5 3.5 0 0 0 14.5 19H17.5", 3), _mark("M8 10H16", 3)]),
    # Two dots side by side.
    "PLVFlickr": ("#ff2e8a", [el("circle", cx=8, cy=12, r=4, fill="#2e7bff"),
                              el("circle", cx=16, cy=12, r=4, fill="#ff2e8a"),
                              el("circle", cx=8, cy=12, r=4, fill="none", stroke=WHITE, stroke_width=1.2),
                              el("circle", cx=16, cy=12, r=4, fill="none", stroke=WHITE, stroke_width=1.2)]),
    # A five-pointed star.
    "PLVQZone": ("#f5c210", [el("path", d="M" + " L".join(
        "%s %s" % (fmt(12 + (8.5 if i % 2 == 0 else 3.6) * math.sin(math.pi * i / 5)),
                   fmt(12.5 - (8.5 if i % 2 == 0 else 3.6) * math.cos(math.pi * i / 5))) for i in range(10)) + "Z",
        fill=WHITE)]),
    # A capital K.
    "PLVKaixin": ("#e5332a", [_mark("M8 5V19"), _mark("M16.5 5L8.5 12.5L17 19")]),
    # A figure: two legs from a head.
    "PLVRenren": ("#1f6fd6", [el("circle", cx=12, cy=6.5, r=2.4, fill=WHITE), _mark("M12 10L7 19.5"),
                              _mark("M12 10L17 19.5")]),
    # An eye: a lens with its pupil.
    "PLVSinaWeibo": ("#e6162d", [_mark("M4 12.5Q12 4 20 12.5Q12 21 4 12.5Z", 2.2),
                                 el("circle", cx=12, cy=12.5, r=2.8, fill=AMBER_400)]),
    # A Q.
    "PLVQQ": ("#1aa3c9", [el("circle", cx=11.5, cy=11.5, r=6.5, fill="none", stroke=WHITE, stroke_width=2.6),
                          _mark("M14.5 15L19 19.5")]),
    # The digits 1 6 3.
    "PLV163": ("#d2232a", [_mark("M4.5 8.5L6.5 7V17", 2), _mark("M14 7.5Q10.5 7 10.2 12.5", 2),
                           el("circle", cx=12.2, cy=14.6, r=2.4, fill="none", stroke=WHITE, stroke_width=2),
                           _mark("M16.5 8Q20.5 6.5 20.3 9.5Q20 11.5 18 11.8Q20.8 12.3 20.5 15Q20 17.8 16.5 16.8", 2)]),
}


def service_icon(sharer_id):
    hue, mark = SERVICE_MARKS[sharer_id]
    s = Svg(29, 29)
    s.add("path", d=rrect_path(0, 0, 29, 29, 6.5), fill=s.linear([(0, SLATE_500), (1, SLATE_800)]))
    s.add("path", d="M0 22.5H29A6.5 6.5 0 0 1 22.5 29H6.5A6.5 6.5 0 0 1 0 22.5Z", fill=hue)
    s.add("path", d=rrect_path(0.5, 0.5, 28, 28, 6), fill="none", stroke=WHITE, stroke_opacity=0.18)
    s.raw(place(mark, 2.5, 0.5, 24))
    return s


for _sid in SERVICE_MARKS:
    ART["bundle-root/%s_icon" % _sid] = (lambda sid: lambda: service_icon(sid))(_sid)


def main():
    for name, fn in sorted(ART.items()):
        path = os.path.join(HERE, name + ".svg")
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "w", encoding="utf-8") as f:
            f.write(fn().text())
    print("wrote %d pictures" % len(ART))


if __name__ == "__main__":
    main()
