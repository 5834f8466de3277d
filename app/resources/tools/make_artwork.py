#!/usr/bin/env python3
"""Writes the program's artwork as SVG sources.

Two folders come out of one run:
  embedded/  the SVG drawings that ship as they are (drawn at run time by the
             toolkit's SVG parser, so they keep to paths, shapes, gradients and
             plain text);
  raster/    the sources of the PNG pictures, rendered to a 1x and a 2x PNG by
             the build (rsvg-convert), plus raster/manifest.txt with the pixel
             sizes of each rendering.

All pictures share one palette and one set of shapes, so the look stays
coherent. Usage: make_artwork.py OUTPUT_FOLDER
"""

import math
import os
import sys

# ---------------------------------------------------------------- palette ---
TEXT = "#D9D9D9"
TEXT_DIM = "#9E9E9E"
GREY = "#8C8C8C"
GREY_DARK = "#5C5C5C"
LINE = "#4A4A4A"
PANEL = "#1B1B1B"
PANEL_DEEP = "#111111"
FACE_TOP = "#363636"
FACE_BOTTOM = "#272727"
GREEN = "#96BE0D"
GREEN_LIGHT = "#B6DA2E"
GREEN_DARK = "#5E7A08"
RED = "#FF7676"
RED_DEEP = "#E04848"
BLUE = "#4982D8"
AMBER = "#E8C21A"
SANS = "Inter"
HEROS = "TeX Gyre Heros"


def fmt(v):
    if isinstance(v, float):
        s = f"{v:.2f}".rstrip("0").rstrip(".")
        return s if s not in ("-0", "") else "0"
    return str(v)


def svg(w, h, body, defs=""):
    d = f"<defs>{defs}</defs>\n" if defs else ""
    return (f'<svg xmlns="http://www.w3.org/2000/svg" width="{w}" height="{h}" '
            f'viewBox="0 0 {w} {h}">\n{d}{body}</svg>\n')


def attrs(**kw):
    out = []
    for k, v in kw.items():
        if v is None:
            continue
        out.append(f'{k.rstrip("_").replace("_", "-")}="{fmt(v)}"')
    return " ".join(out)


def rect(x, y, w, h, r=0, **kw):
    rr = f' rx="{fmt(r)}" ry="{fmt(r)}"' if r else ""
    return f'<rect x="{fmt(x)}" y="{fmt(y)}" width="{fmt(w)}" height="{fmt(h)}"{rr} {attrs(**kw)}/>\n'


def circle(cx, cy, r, **kw):
    return f'<circle cx="{fmt(cx)}" cy="{fmt(cy)}" r="{fmt(r)}" {attrs(**kw)}/>\n'


def ellipse(cx, cy, rx, ry, **kw):
    return f'<ellipse cx="{fmt(cx)}" cy="{fmt(cy)}" rx="{fmt(rx)}" ry="{fmt(ry)}" {attrs(**kw)}/>\n'


def path(d, **kw):
    return f'<path d="{d}" {attrs(**kw)}/>\n'


def line(x1, y1, x2, y2, **kw):
    return (f'<line x1="{fmt(x1)}" y1="{fmt(y1)}" x2="{fmt(x2)}" y2="{fmt(y2)}" '
            f'{attrs(**kw)}/>\n')


def text(x, y, s, size, fill=TEXT, family=SANS, anchor="start", weight=None):
    w = f' font-weight="{weight}"' if weight else ""
    return (f'<text x="{fmt(x)}" y="{fmt(y)}" font-family="{family}" font-size="{fmt(size)}"'
            f'{w} fill="{fill}" text-anchor="{anchor}">{s}</text>\n')


def group(body, dx=0, dy=0, opacity=None):
    t = f' transform="translate({fmt(dx)},{fmt(dy)})"' if dx or dy else ""
    o = f' opacity="{fmt(opacity)}"' if opacity is not None else ""
    return f"<g{t}{o}>\n{body}</g>\n"


def lin_grad(gid, x1, y1, x2, y2, stops):
    s = "".join(
        f'<stop offset="{fmt(o)}" stop-color="{c}"'
        + (f' stop-opacity="{fmt(a)}"' if a is not None else "") + "/>"
        for o, c, a in ((st + (None,))[:3] for st in stops))
    return (f'<linearGradient id="{gid}" gradientUnits="userSpaceOnUse" x1="{fmt(x1)}" '
            f'y1="{fmt(y1)}" x2="{fmt(x2)}" y2="{fmt(y2)}">{s}</linearGradient>\n')


def rad_grad(gid, cx, cy, r, stops, fx=None, fy=None):
    s = "".join(
        f'<stop offset="{fmt(o)}" stop-color="{c}"'
        + (f' stop-opacity="{fmt(a)}"' if a is not None else "") + "/>"
        for o, c, a in ((st + (None,))[:3] for st in stops))
    f = f' fx="{fmt(fx)}" fy="{fmt(fy)}"' if fx is not None else ""
    return (f'<radialGradient id="{gid}" gradientUnits="userSpaceOnUse" cx="{fmt(cx)}" '
            f'cy="{fmt(cy)}" r="{fmt(r)}"{f}>{s}</radialGradient>\n')


def blur_filter(fid, sd):
    return (f'<filter id="{fid}" x="-50%" y="-50%" width="200%" height="200%">'
            f'<feGaussianBlur stdDeviation="{fmt(sd)}"/></filter>\n')


def strip(w, fh, frames):
    """Stacks frame drawings (each a (body, defs) pair in frame coordinates)."""
    body, defs = "", ""
    for i, (b, d) in enumerate(frames):
        body += group(b, 0, i * fh)
        defs += d
    return svg(w, fh * len(frames), body, defs)


# ------------------------------------------------------------ button faces ---
FACE_STYLES = {
    # name: (top, bottom, border, top highlight opacity)
    "off": (FACE_TOP, FACE_BOTTOM, "#4E4E4E", 0.10),
    "hover": ("#424242", "#313131", "#7A7A7A", 0.14),
    "down": ("#1E1E1E", "#2A2A2A", "#5A5A5A", 0.0),
    "on": ("#34421A", "#242E0E", GREEN, 0.10),
    "onhover": ("#3F501C", "#2C3812", GREEN_LIGHT, 0.14),
    "ondown": ("#1E260A", "#29340E", "#7E9F0B", 0.0),
    "green": ("#7FA20C", "#5D7808", GREEN_LIGHT, 0.22),
    "greendown": ("#4A6106", "#3C4F05", GREEN, 0.0),
    "outline": ("#2A2A2A", "#202020", GREEN, 0.08),
    "outlinedown": ("#3A4A12", "#2C380C", GREEN_LIGHT, 0.0),
    "red": ("#FF9090", "#EE5E5E", "#FFB4B4", 0.3),
    "redoff": (FACE_TOP, FACE_BOTTOM, "#6A4444", 0.10),
}


def face(uid, w, h, style, r=5):
    top, bottom, border, hi = FACE_STYLES[style]
    gid = f"f{uid}"
    defs = lin_grad(gid, 0, 0, 0, h, [(0, top), (1, bottom)])
    body = rect(0.5, 0.5, w - 1, h - 1, r, fill=f"url(#{gid})", stroke=border, stroke_width=1)
    if hi:
        body += line(r, 1.5, w - r, 1.5, stroke="#FFFFFF", stroke_opacity=hi, stroke_width=1)
    if style.endswith("down"):
        # a pressed face sinks: a dark line under the top edge
        body += line(r - 1, 2, w - r + 1, 2, stroke="#000000", stroke_opacity=0.45, stroke_width=1.5)
    return body, defs


def button_strip(name, w, fh, styles):
    return strip(w, fh, [face(f"{name}{i}", w, fh, s) for i, s in enumerate(styles)])


# ---------------------------------------------------------------- glyphs -----
def headphones_glyph(cx, top, size, band, cup, stroke=None, sw=0, accent=None):
    """Front view of a pair of headphones, fitting a size x size box."""
    s = size / 100.0
    x0 = cx - 50 * s

    def X(v):
        return x0 + v * s

    def Y(v):
        return top + v * s

    b = ""
    # headband: thick arc from cup to cup
    b += path(f"M {fmt(X(14))} {fmt(Y(62))} C {fmt(X(14))} {fmt(Y(6))} {fmt(X(86))} {fmt(Y(6))} "
              f"{fmt(X(86))} {fmt(Y(62))}", fill="none", stroke=band, stroke_width=9 * s,
              stroke_linecap="round")
    if accent:
        b += path(f"M {fmt(X(26))} {fmt(Y(22))} C {fmt(X(40))} {fmt(Y(12))} {fmt(X(60))} "
                  f"{fmt(Y(12))} {fmt(X(74))} {fmt(Y(22))}", fill="none", stroke=accent,
                  stroke_width=3 * s, stroke_linecap="round")
    for side in (0, 1):
        cxp = X(14) if side == 0 else X(86)
        b += rect(cxp - 12 * s, Y(52), 24 * s, 44 * s, 10 * s, fill=cup,
                  stroke=stroke or "none", stroke_width=sw if stroke else None)
        b += rect(cxp - (4 if side == 0 else -1) * s - (0 if side == 0 else 0), Y(60), 3 * s,
                  28 * s, 1.5 * s, fill="#000000", fill_opacity=0.25)
    return b


def bluetooth_rune(cx, cy, h, colour, sw):
    u = h / 2.0
    x0, x1 = cx - u * 0.45, cx + u * 0.45
    d = (f"M {fmt(x0)} {fmt(cy - u * 0.5)} L {fmt(x1)} {fmt(cy + u * 0.5)} L {fmt(cx)} {fmt(cy + u)} "
         f"L {fmt(cx)} {fmt(cy - u)} L {fmt(x1)} {fmt(cy - u * 0.5)} L {fmt(x0)} {fmt(cy + u * 0.5)}")
    return path(d, fill="none", stroke=colour, stroke_width=sw, stroke_linejoin="round",
                stroke_linecap="round")


def usb_trident(cx, cy, h, colour, sw):
    u = h / 2.0
    b = line(cx, cy + u, cx, cy - u + 2 * sw, stroke=colour, stroke_width=sw, stroke_linecap="round")
    b += path(f"M {fmt(cx - sw * 1.6)} {fmt(cy - u + 2.2 * sw)} L {fmt(cx)} {fmt(cy - u)} "
              f"L {fmt(cx + sw * 1.6)} {fmt(cy - u + 2.2 * sw)} Z", fill=colour)
    b += path(f"M {fmt(cx)} {fmt(cy + u * 0.45)} L {fmt(cx - u * 0.55)} {fmt(cy + u * 0.05)} "
              f"L {fmt(cx - u * 0.55)} {fmt(cy - u * 0.25)}", fill="none", stroke=colour,
              stroke_width=sw, stroke_linecap="round", stroke_linejoin="round")
    b += circle(cx - u * 0.55, cy - u * 0.3, sw * 1.1, fill=colour)
    b += path(f"M {fmt(cx)} {fmt(cy + u * 0.2)} L {fmt(cx + u * 0.55)} {fmt(cy - u * 0.15)} "
              f"L {fmt(cx + u * 0.55)} {fmt(cy - u * 0.4)}", fill="none", stroke=colour,
              stroke_width=sw, stroke_linecap="round", stroke_linejoin="round")
    b += rect(cx + u * 0.55 - sw, cy - u * 0.4 - 2 * sw, 2 * sw, 2 * sw, fill=colour)
    b += circle(cx, cy + u, sw * 1.3, fill=colour)
    return b


def warning_triangle(cx, cy, size, fill=RED):
    h = size
    w = size * 1.12
    b = path(f"M {fmt(cx)} {fmt(cy - h / 2)} L {fmt(cx + w / 2)} {fmt(cy + h / 2)} "
             f"L {fmt(cx - w / 2)} {fmt(cy + h / 2)} Z", fill=fill, stroke=fill, stroke_width=1.2,
             stroke_linejoin="round")
    b += line(cx, cy - h * 0.12, cx, cy + h * 0.18, stroke=PANEL_DEEP, stroke_width=size * 0.13,
              stroke_linecap="round")
    b += circle(cx, cy + h * 0.34, size * 0.07, fill=PANEL_DEEP)
    return b


def padlock(x, y, w, h, colour, sw=1.4):
    body_h = h * 0.58
    b = rect(x, y + h - body_h, w, body_h, 1.5, fill=colour)
    b += path(f"M {fmt(x + w * 0.22)} {fmt(y + h - body_h)} V {fmt(y + w * 0.4)} "
              f"A {fmt(w * 0.28)} {fmt(w * 0.28)} 0 0 1 {fmt(x + w * 0.78)} {fmt(y + w * 0.4)} "
              f"V {fmt(y + h - body_h)}", fill="none", stroke=colour, stroke_width=sw)
    b += circle(x + w / 2, y + h - body_h * 0.55, w * 0.11, fill=PANEL_DEEP)
    return b


# --------------------------------------------------------- picture makers ---
def make_buttons(out):
    out["Button_L"] = button_strip("BL", 124, 28, ["off", "on"])
    out["Button_M"] = button_strip("BM", 100, 28, ["off", "on"])
    out["Button_S"] = button_strip("BS", 64, 28, ["off", "on"])
    out["Button_Mgr"] = button_strip("BG", 100, 28, ["green", "greendown"])
    out["Button_NH"] = button_strip("BN", 124, 28,
                                    ["off", "hover", "down", "on", "onhover", "ondown"])
    out["CheckForUpdatesGreen"] = button_strip("CU", 276, 28, ["outline", "outlinedown"])
    out["MUTE"] = button_strip("MU", 64, 28, ["redoff", "red"])


def icon_button_frame(uid, size, glyph, pressed):
    """A round icon button: the glyph alone, or the glyph on a lit disc when pressed."""
    b, d = "", ""
    if pressed:
        gid = f"ib{uid}"
        d = lin_grad(gid, 0, 2, 0, size - 2, [(0, "#474747"), (1, "#2E2E2E")])
        b += circle(size / 2, size / 2, size / 2 - 1.5, fill=f"url(#{gid})", stroke="#6A6A6A",
                    stroke_width=1)
    b += glyph(TEXT if pressed else TEXT_DIM)
    return b, d


def make_icon_buttons(out):
    def feedback(c):
        b = path("M 7 8.5 Q 7 7 8.5 7 H 19.5 Q 21 7 21 8.5 V 16.5 Q 21 18 19.5 18 H 12.5 "
                 "L 9 21.5 V 18 H 8.5 Q 7 18 7 16.5 Z", fill="none", stroke=c, stroke_width=1.4,
                 stroke_linejoin="round")
        for x in (10.5, 14, 17.5):
            b += circle(x, 12.5, 1.1, fill=c)
        return b

    def folder(c):
        return (path("M 6.5 9 Q 6.5 8 7.5 8 H 11.5 L 13 9.8 H 20.5 Q 21.5 9.8 21.5 10.8 V 19 "
                     "Q 21.5 20 20.5 20 H 7.5 Q 6.5 20 6.5 19 Z", fill="none", stroke=c,
                     stroke_width=1.4, stroke_linejoin="round")
                + line(6.8, 12.5, 21.2, 12.5, stroke=c, stroke_width=1.2))

    def sync(c):
        b = path("M 20.2 12 A 6.5 6.5 0 0 0 8.6 10.2", fill="none", stroke=c, stroke_width=1.5,
                 stroke_linecap="round")
        b += path("M 7.8 16 A 6.5 6.5 0 0 0 19.4 17.8", fill="none", stroke=c, stroke_width=1.5,
                  stroke_linecap="round")
        b += path("M 20.9 8.2 L 20.6 12.6 L 16.4 11.4 Z", fill=c)
        b += path("M 7.1 19.8 L 7.4 15.4 L 11.6 16.6 Z", fill=c)
        return b

    for name, glyph in (("CLEARHALL_feedback", feedback), ("btn_folder", folder),
                        ("sync_btn", sync)):
        out[name] = strip(28, 28, [icon_button_frame(f"{name}{i}", 28, glyph, i == 1)
                                   for i in range(2)])

    def cross(c, sw):
        return (line(3.5, 3.5, 8.5, 8.5, stroke=c, stroke_width=sw, stroke_linecap="round")
                + line(8.5, 3.5, 3.5, 8.5, stroke=c, stroke_width=sw, stroke_linecap="round"))

    out["close_btn"] = svg(12, 12, circle(6, 6, 5.5, fill="#333333", stroke="#555555",
                                          stroke_width=1) + cross(TEXT, 1.3))
    out["close_win"] = svg(12, 12, line(2, 2, 10, 10, stroke=TEXT, stroke_width=1.6,
                                        stroke_linecap="round")
                           + line(10, 2, 2, 10, stroke=TEXT, stroke_width=1.6,
                                  stroke_linecap="round"))


def make_switch(out):
    frames = []
    for on in (False, True):
        gid = f"sw{int(on)}"
        d = lin_grad(gid, 0, 3, 0, 15, [(0, "#F4F4F4" if on else "#C4C4C4"),
                                        (1, "#D0D0D0" if on else "#8E8E8E")])
        b = rect(1.5, 2.5, 31, 13, 6.5, fill=GREEN if on else "#2E2E2E",
                 stroke=GREEN_LIGHT if on else "#555555", stroke_width=1)
        b += circle(25 if on else 9, 9, 5.5, fill=f"url(#{gid})", stroke="#000000",
                    stroke_opacity=0.35, stroke_width=0.8)
        frames.append((b, d))
    out["CLEARHALL_ONOFF"] = strip(34, 18, frames)


def make_menus(out):
    for name, w in (("menu_S", 164), ("menu_L", 244), ("menu_XL", 324)):
        d = lin_grad(f"m{name}", 0, 0, 0, 28, [(0, "#2C2C2C"), (1, "#212121")])
        b = rect(0.5, 0.5, w - 1, 27, 4, fill=f"url(#m{name})", stroke="#4A4A4A", stroke_width=1)
        b += line(w - 27.5, 6, w - 27.5, 22, stroke="#3A3A3A", stroke_width=1)
        b += path(f"M {w - 18} 12 L {w - 14} 16 L {w - 10} 12", fill="none", stroke=TEXT_DIM,
                  stroke_width=1.5, stroke_linecap="round", stroke_linejoin="round")
        out[name] = svg(w, 28, b, d)
    b = rect(0.5, 0.5, 243, 27, 4, fill=GREEN, fill_opacity=0.13, stroke=GREEN, stroke_opacity=0.55,
             stroke_width=1)
    b += rect(0, 4, 3, 20, 1.5, fill=GREEN)
    out["menu_selector"] = svg(244, 28, b)


def make_sound_profile_cards(out):
    for on in (False, True):
        w, h = 100, 52
        d = lin_grad(f"sp{int(on)}", 0, 0, 0, h, [(0, "#1D2410" if on else "#1A1A1A"),
                                                  (1, "#141A08" if on else "#131313")])
        b = rect(0.5, 0.5, w - 1, h - 1, 5, fill=f"url(#sp{int(on)})",
                 stroke=GREEN if on else "#3A3A3A", stroke_width=1)
        grid = "#34421A" if on else "#262626"
        # the curve is drawn into (3, 3, 94, 46) over -20 .. +20 dB and 20 Hz .. 20 kHz
        for db in (-10, 10):
            y = 3 + 46 * (20 - db) / 40
            b += line(4, y, 96, y, stroke=grid, stroke_width=1)
        b += line(4, 26, 96, 26, stroke="#4A5C22" if on else "#333333", stroke_width=1)
        for f in (100, 1000, 10000):
            x = 3 + 94 * (math.log10(f) - math.log10(20)) / 3
            b += line(x, 4, x, 48, stroke=grid, stroke_width=1)
        name = "sound_profile_btn_on" if on else "sound_profile_btn_off"
        out[name] = svg(w, h, b, d)


def make_volume_wheel(out):
    w, h = 153, 154
    cx, cy = 76.5, 77
    d = rad_grad("vwRing", cx, cy, 74, [(0.8, "#101010"), (1, "#1C1C1C")])
    d += lin_grad("vwFace", 0, cy - 60, 0, cy + 60, [(0, "#E6E6E6"), (0.55, "#B4B4B4"),
                                                     (1, "#8A8A8A")])
    d += rad_grad("vwShade", cx, cy - 20, 70, [(0, "#FFFFFF", 0.25), (1, "#FFFFFF", 0)])
    d += blur_filter("vwShadow", 2.5)
    b = circle(cx, cy, 74, fill="url(#vwRing)", stroke="#2C2C2C", stroke_width=1)
    # scale: 270 degrees clockwise from bottom left; the top stays free for the value label
    for i in range(41):
        a = math.radians(135 + 270 * i / 40)
        if abs(math.degrees(a) - 270) < 14:
            continue
        major = i % 5 == 0
        r0, r1 = (64.5, 71.5) if major else (65.5, 69.5)
        b += line(cx + math.cos(a) * r0, cy + math.sin(a) * r0, cx + math.cos(a) * r1,
                  cy + math.sin(a) * r1, stroke=TEXT_DIM if major else GREY_DARK,
                  stroke_width=1.4 if major else 1, stroke_linecap="round")
    b += circle(cx, cy + 2, 60, fill="#000000", fill_opacity=0.6, filter="url(#vwShadow)")
    b += circle(cx, cy, 61, fill="url(#vwFace)", stroke="#5A5A5A", stroke_width=1)
    for r in range(8, 58, 5):
        b += circle(cx, cy, r, fill="none", stroke="#FFFFFF", stroke_opacity=0.07, stroke_width=1)
    b += circle(cx, cy, 61, fill="url(#vwShade)")
    # the groove of the value arc (0.9 to 1.0 of the needle's 61 pixels): dark enough
    # for the light arc to show all the way round
    b += circle(cx, cy, 58, fill="none", stroke="#5C5C5C", stroke_width=6.2)
    b += circle(cx, cy, 54.6, fill="none", stroke="#000000", stroke_opacity=0.25, stroke_width=0.8)
    b += circle(cx, cy, 61, fill="none", stroke="#F2F2F2", stroke_opacity=0.5, stroke_width=1)
    b += circle(cx, cy, 5, fill="#7A7A7A", stroke="#5A5A5A", stroke_width=1)
    out["volume_wheel"] = svg(w, h, b, d)


def make_meters(out):
    def track(w, h):
        return rect(0.5, 0.5, w - 1, h - 1, 2, fill=PANEL_DEEP, stroke="#2E2E2E", stroke_width=1)

    def lit(gid, w, h, stops):
        d = lin_grad(gid, 0, h, 0, 0, stops)
        b = rect(0, 0, w, h, 1.5, fill=f"url(#{gid})")
        for y in range(4, h, 4):
            b += line(0, y - 0.5, w, y - 0.5, stroke="#000000", stroke_opacity=0.45, stroke_width=1)
        return b, d

    peak = [(0, GREEN_DARK), (0.55, GREEN), (0.8, AMBER), (0.92, RED_DEEP), (1, RED)]
    rms = [(0, "#2D5A9E"), (0.7, BLUE), (1, "#8DB8F5")]
    out["meter_off"] = svg(10, 172, track(10, 172))
    b, d = lit("mOn", 8, 170, peak)
    out["meter_on"] = svg(8, 170, b, d)
    out["co_meter_off"] = svg(14, 172, track(14, 172))
    b, d = lit("cmOn", 12, 170, rms)
    out["co_meter_on"] = svg(12, 170, b, d)
    out["clip_off"] = svg(10, 8, rect(0.5, 0.5, 9, 7, 1.5, fill="#2A1010", stroke="#5C2424",
                                      stroke_width=1))
    d = rad_grad("clipGlow", 4, 3, 5, [(0, "#FFD0D0"), (0.5, "#FF5050"), (1, RED_DEEP)])
    out["clip_on"] = svg(8, 6, rect(0, 0, 8, 6, 1.2, fill="url(#clipGlow)"), d)


def make_battery(w, fh, levels):
    """Battery frames: a level 0..4 of bars, 'lowA', 'lowB' (red) or 'charging'."""
    frames = []
    for lv in levels:
        red = lv in ("lowA", "lowB")
        outline = RED if lv == "lowB" else TEXT
        b = rect(1.5, fh / 2 - 4, 15, 8, 1.5, fill="none", stroke=outline, stroke_width=1)
        b += rect(17, fh / 2 - 2, 2, 4, 0.8, fill=outline)
        if isinstance(lv, int):
            for i in range(lv):
                b += rect(3 + i * 3.4, fh / 2 - 2.5, 2.6, 5, 0.4, fill=TEXT)
        elif red:
            b += rect(3, fh / 2 - 2.5, 2.6, 5, 0.4, fill=RED)
        else:
            b += rect(3, fh / 2 - 2.5, 12, 5, 0.6, fill=GREEN)
            b += path(f"M 10 {fmt(fh / 2 - 3.6)} L 7.2 {fmt(fh / 2 + 0.6)} H 9.6 L 8.4 "
                      f"{fmt(fh / 2 + 3.6)} L 11.6 {fmt(fh / 2 - 0.8)} H 9.2 Z", fill=PANEL_DEEP)
        frames.append((b, ""))
    return strip(w, fh, frames)


def make_signal(w, fh, frames_lit):
    frames = []
    for lit in frames_lit:
        b = ""
        for i in range(4):
            bh = 4 + i * 3.2
            x = 1.5 + i * 4.3
            on = i < lit
            b += rect(x, fh - 2 - bh, 3.2, bh, 0.8, fill=TEXT if on else "#3E3E3E")
        frames.append((b, ""))
    return strip(w, fh, frames)


def make_status_icons(out):
    out["battery"] = make_battery(21, 12, [4, 3, 2, 1, 0, "lowA", "lowB", "charging"])
    out["UWB_strength"] = make_signal(19, 17, [4, 3, 2, 1, 0])
    frames = []
    frames.append((bluetooth_rune(12, 12, 14, TEXT, 1.6), ""))
    frames.append((usb_trident(12, 12, 15, TEXT, 1.3), ""))
    frames.append((group(bluetooth_rune(7, 12, 11, TEXT, 1.4))
                   + group(usb_trident(17.5, 12, 12, TEXT, 1.1)), ""))
    out["connect_type"] = strip(24, 24, frames)


def make_progress(out):
    out["ProgressBar_B"] = svg(172, 10, rect(0.5, 0.5, 171, 9, 4.5, fill=PANEL_DEEP,
                                             stroke="#3A3A3A", stroke_width=1))
    d = lin_grad("pbF", 0, 0, 0, 8, [(0, GREEN_LIGHT), (1, "#7C9D0B")])
    b = rect(0, 0, 170, 8, 4, fill="url(#pbF)")
    b += line(4, 1.5, 166, 1.5, stroke="#FFFFFF", stroke_opacity=0.3, stroke_width=1)
    out["ProgressBar_F"] = svg(170, 8, b, d)


def make_logo_and_lines(out):
    # NORVIK as geometric strokes, 14 high
    c = TEXT
    sw = 2.4
    y0, y1 = 3.2, 16.8
    b = ""
    x = 4.5
    b += path(f"M {x} {y1} V {y0} L {x + 10} {y1} V {y0}", fill="none", stroke=c, stroke_width=sw,
              stroke_linejoin="miter")
    x += 15.5
    b += ellipse(x + 6.2, 10, 6.2, 6.8, fill="none", stroke=c, stroke_width=sw)
    x += 17.5
    b += path(f"M {x} {y1} V {y0} H {x + 6} A 3.7 3.7 0 0 1 {x + 6} {fmt(y0 + 7.4)} H {x} "
              f"M {x + 5} {fmt(y0 + 7.4)} L {x + 10} {y1}", fill="none", stroke=c, stroke_width=sw)
    x += 14.5
    b += path(f"M {x} {y0} L {x + 5.8} {y1} L {x + 11.6} {y0}", fill="none", stroke=c,
              stroke_width=sw)
    x += 16.5
    b += line(x, y0, x, y1, stroke=c, stroke_width=sw)
    x += 5.5
    b += path(f"M {x} {y0} V {y1} M {x + 10} {y0} L {x + 1} 11 L {x + 10.5} {y1}", fill="none",
              stroke=c, stroke_width=sw)
    b += rect(x + 14.5, y1 - 2.4, 2.4, 2.4, fill=GREEN)
    out["NORVIK_logo"] = svg(93, 20, b)
    d = lin_grad("l99", 0, 0, 0, 14, [(0, "#4A4A4A", 0), (0.5, "#5A5A5A"), (1, "#4A4A4A", 0)])
    out["Line_99"] = svg(1, 14, rect(0, 0, 1, 14, fill="url(#l99)"), d)


def make_lock_buttons(out):
    b = path("M 1 1.5 H 6 V 47.5 H 1", fill="none", stroke=GREY, stroke_width=1.2,
             stroke_linejoin="round")
    b += line(6, 24.5, 11, 24.5, stroke=GREY, stroke_width=1.2)
    b += padlock(14, 15, 14, 18, TEXT)
    out["LockButtons"] = svg(32, 49, b)


def make_panel(out):
    w, h = 844, 608
    d = lin_grad("pnl", 0, 0, 0, h, [(0, "#1F1F1F"), (1, "#181818")])
    b = rect(0.5, 0.5, w - 1, h - 1, 8, fill="url(#pnl)", stroke="#2C2C2C", stroke_width=1)
    b += line(8, 1.5, w - 8, 1.5, stroke="#FFFFFF", stroke_opacity=0.05, stroke_width=1)
    out["Rectangle_1466"] = svg(w, h, b, d)


def app_icon(size, mono=False, tray=False):
    s = size / 256.0
    b, d = "", ""
    if mono:
        b += headphones_glyph(size / 2, size * 0.14, size * 0.72, "#000000", "#000000")
        return svg(size, size, b)
    if not tray:
        d += lin_grad("ai", 0, 0, 0, size, [(0, "#2E2E2E"), (1, "#0E0E0E")])
        b += rect(8 * s, 8 * s, 240 * s, 240 * s, 54 * s, fill="url(#ai)", stroke="#3E3E3E",
                  stroke_width=3 * s)
        b += headphones_glyph(size / 2, 50 * s, 156 * s, TEXT, "#E8E8E8", accent=GREEN)
        return svg(size, size, b, d)
    d += lin_grad("ti", 0, 0, 0, size, [(0, "#2A2A2A"), (1, "#141414")])
    b += circle(size / 2, size / 2, size / 2 - 4, fill="url(#ti)", stroke="#4A4A4A",
                stroke_width=3)
    b += headphones_glyph(size / 2, size * 0.2, size * 0.6, "#F2F2F2", "#F2F2F2", accent=GREEN)
    return svg(size, size, b, d)


def k70_icon(white):
    band = "#FFFFFF" if white else GREY
    cup = "#FFFFFF" if white else "#6A6A6A"
    return svg(55, 68, headphones_glyph(27.5, 9, 50, band, cup, accent=None if white else GREEN))


def make_icons(out):
    out["UniversalIconWin"] = app_icon(256)
    out["UniversalIconMac"] = app_icon(512)
    out["TrayWin"] = app_icon(128, tray=True)
    out["TrayMac"] = app_icon(128, mono=True)
    out["K70_icon"] = k70_icon(False)
    out["K70_icon_white"] = k70_icon(True)


# ------------------------------------------------------- headphone pictures ---
def cup_drawing(uid, x, y, w, h, button_x, buttons, plate=True):
    """One ear cup seen from outside, with its button column on the right edge."""
    d = lin_grad(f"cup{uid}", 0, y, 0, y + h, [(0, "#343434"), (1, "#1A1A1A")])
    d += lin_grad(f"plate{uid}", x, y, x + w, y + h, [(0, "#4A4A4A"), (0.5, "#2E2E2E"),
                                                       (1, "#3A3A3A")])
    d += blur_filter(f"sh{uid}", 5)
    b = rect(x + 4, y + 8, w, h, 40, fill="#000000", fill_opacity=0.55, filter=f"url(#sh{uid})")
    # cushion on the head side
    b += rect(x - 10, y + 10, 30, h - 20, 14, fill="#121212", stroke="#2A2A2A", stroke_width=1)
    b += rect(x, y, w, h, 40, fill=f"url(#cup{uid})", stroke="#474747", stroke_width=1.2)
    if plate:
        b += rect(x + 16, y + 18, w - 32, h - 36, 28, fill=f"url(#plate{uid})", stroke="#5A5A5A",
                  stroke_width=1)
        for i in range(1, 9):
            b += line(x + 24, y + 18 + i * (h - 36) / 9, x + w - 24, y + 18 + i * (h - 36) / 9,
                      stroke="#FFFFFF", stroke_opacity=0.035, stroke_width=1)
        mx, my = x + w / 2, y + h / 2
        b += circle(mx, my, 17, fill="none", stroke=GREEN, stroke_width=2)
        b += path(f"M {fmt(mx - 6)} {fmt(my - 8)} V {fmt(my + 8)} M {fmt(mx + 6)} {fmt(my - 8)} "
                  f"L {fmt(mx - 4)} {fmt(my)} L {fmt(mx + 6.5)} {fmt(my + 8)}", fill="none",
                  stroke=TEXT, stroke_width=2.2, stroke_linecap="round", stroke_linejoin="round")
    for by, bh in buttons:
        d += lin_grad(f"btn{uid}{by}", button_x, 0, button_x + 9, 0, [(0, "#2A2A2A"),
                                                                     (1, "#555555")])
        b += rect(button_x, by, 9, bh, 4.5, fill=f"url(#btn{uid}{by})", stroke="#6E6E6E",
                  stroke_width=1)
    return b, d


def band_piece(uid, d_path, fade_from_x, fade_to_x, fade_out):
    stops = [(0, "#FFFFFF", 1), (1, "#FFFFFF", 0)] if fade_out else [(0, "#FFFFFF", 0),
                                                                      (1, "#FFFFFF", 1)]
    d = lin_grad(f"fade{uid}", fade_from_x, 0, fade_to_x, 0, stops)
    d += f'<mask id="m{uid}"><rect x="-10" y="-10" width="400" height="400" fill="url(#fade{uid})"/></mask>\n'
    b = f'<g mask="url(#m{uid})">\n'
    b += path(d_path, fill="none", stroke="#161616", stroke_width=16, stroke_linecap="round")
    b += path(d_path, fill="none", stroke="#2E2E2E", stroke_width=12, stroke_linecap="round")
    b += path(d_path, fill="none", stroke="#4A4A4A", stroke_width=1.5, stroke_linecap="round",
              transform="translate(0,-4)")
    b += "</g>\n"
    return b, d


def make_headphone_pictures(out):
    # left: buttons at x 173..182 (press indicators at 172..183), legend free below y 308
    b1, d1 = band_piece("L", "M 118 98 C 118 36 190 16 300 16", 250, 300, True)
    yoke = rect(111, 86, 14, 46, 4, fill="#262626", stroke="#3E3E3E", stroke_width=1)
    yoke += "".join(line(114, y, 122, y, stroke="#4A4A4A", stroke_width=1) for y in (94, 99, 104))
    b2, d2 = cup_drawing("L", 58, 128, 120, 178, 173, [(169, 28), (216, 28), (258, 17)])
    marks = line(188, 183, 194, 183, stroke=GREY, stroke_width=1.4, stroke_linecap="round")
    marks += line(191, 180, 191, 186, stroke=GREY, stroke_width=1.4, stroke_linecap="round")
    marks += line(188, 230, 194, 230, stroke=GREY, stroke_width=1.4, stroke_linecap="round")
    marks += path("M 189.2 263.6 A 3.6 3.6 0 1 0 194.8 263.6", fill="none", stroke=GREY,
                  stroke_width=1.3, stroke_linecap="round")
    marks += line(192, 261, 192, 266, stroke=GREY, stroke_width=1.3, stroke_linecap="round")
    out["K40L"] = svg(303, 350, b1 + yoke + b2 + marks, d1 + d2)

    # right: buttons at x 116..125 (indicators at 115..126); labels A, B and Volume to the right
    b1, d1 = band_piece("R", "M 2 13 C 40 13 68 36 68 92", 2, 40, False)
    yoke = rect(61, 82, 14, 46, 4, fill="#262626", stroke="#3E3E3E", stroke_width=1)
    yoke += "".join(line(64, y, 72, y, stroke="#4A4A4A", stroke_width=1) for y in (90, 95, 100))
    b2, d2 = cup_drawing("R", 14, 124, 104, 178, 116, [(166, 28), (213, 28), (255, 17)])
    leaders = ""
    for y, x2 in ((180, 180), (227, 180), (263.5, 200)):
        leaders += line(129, y, x2, y, stroke=GREY_DARK, stroke_width=1, stroke_dasharray="2 2")
        leaders += circle(x2, y, 1.5, fill=GREY)
    out["K40R"] = svg(202, 350, b1 + yoke + b2 + leaders, d1 + d2)


def make_studio(out):
    w, h = 712, 234
    d = lin_grad("stWall", 0, 0, 0, 150, [(0, "#202020"), (1, "#161616")])
    d += lin_grad("stFloor", 0, 150, 0, h, [(0, "#1A1A1A"), (1, "#0E0E0E")])
    d += lin_grad("stBox", 0, 0, 0, 120, [(0, "#3A3A3A"), (1, "#242424")])
    d += rad_grad("stCone", 0, 0, 1, [(0, "#555555"), (0.7, "#1C1C1C"), (1, "#0C0C0C")])
    d += rad_grad("stGlow", 356, 150, 180, [(0, GREEN, 0.18), (1, GREEN, 0)])
    d += blur_filter("stBlur", 4)
    b = rect(0, 0, w, 150, fill="url(#stWall)")
    b += rect(0, 150, w, h - 150, fill="url(#stFloor)")
    # acoustic panels on the back wall
    for i, x in enumerate(range(70, 650, 60)):
        b += rect(x, 24, 44, 92, 3, fill="#1C1C1C", stroke="#262626", stroke_width=1)
        for k in range(1, 6):
            b += line(x + 4, 24 + k * 15.3, x + 40, 24 + k * 15.3, stroke="#232323",
                      stroke_width=1)
    # floor perspective
    for i in range(-8, 9):
        b += line(356 + i * 18, 150, 356 + i * 90, h, stroke="#232323", stroke_width=1)
    for y in (160, 174, 192, 214):
        b += line(0, y, w, y, stroke="#1E1E1E", stroke_width=1)
    b += ellipse(356, 190, 260, 40, fill="url(#stGlow)")

    def monitor(cx, flip):
        m = ellipse(cx, 206, 44, 7, fill="#000000", fill_opacity=0.6, filter="url(#stBlur)")
        m += rect(cx - 4, 150, 8, 56, fill="#202020", stroke="#2E2E2E", stroke_width=1)
        m += rect(cx - 26, 202, 52, 6, 2, fill="#242424")
        m += f'<g transform="translate({cx - 40},30)">\n'
        m += rect(0, 0, 80, 120, 6, fill="url(#stBox)", stroke="#4A4A4A", stroke_width=1.2)
        m += rect(4, 4, 72, 112, 4, fill="none", stroke="#FFFFFF", stroke_opacity=0.04,
                  stroke_width=1)
        m += circle(40, 28, 13, fill="#111111", stroke="#505050", stroke_width=1.2)
        m += circle(40, 28, 6, fill="#2A2A2A", stroke="#606060", stroke_width=1)
        m += f'<g transform="translate(40,76) scale(26)">' + circle(0, 0, 1, fill="url(#stCone)") + "</g>\n"
        m += circle(40, 76, 27, fill="none", stroke="#505050", stroke_width=2)
        m += circle(40, 76, 8, fill="#3A3A3A", stroke="#666666", stroke_width=1)
        m += circle(40, 110, 1.8, fill=GREEN)
        m += "</g>\n"
        return m

    b += monitor(150, False) + monitor(562, True)
    # sound field from both monitors meeting at the listener
    for i, r in enumerate((56, 80, 104, 128)):
        op = 0.75 - i * 0.16
        b += path(f"M {150 + r * 0.55} {106 - r * 0.55} A {r} {r} 0 0 1 {150 + r * 0.55} "
                  f"{106 + r * 0.55}", fill="none", stroke=GREEN, stroke_opacity=op,
                  stroke_width=2, stroke_linecap="round")
        b += path(f"M {562 - r * 0.55} {106 - r * 0.55} A {r} {r} 0 0 0 {562 - r * 0.55} "
                  f"{106 + r * 0.55}", fill="none", stroke=GREEN, stroke_opacity=op,
                  stroke_width=2, stroke_linecap="round")
    # listener from behind, wearing the headphones
    lx = 356
    b += ellipse(lx, 228, 70, 8, fill="#000000", fill_opacity=0.5, filter="url(#stBlur)")
    b += path(f"M {lx - 62} 234 C {lx - 58} 182 {lx - 30} 172 {lx} 172 C {lx + 30} 172 "
              f"{lx + 58} 182 {lx + 62} 234 Z", fill="#2A2A2A", stroke="#3A3A3A", stroke_width=1)
    b += ellipse(lx, 140, 27, 33, fill="#333333", stroke="#444444", stroke_width=1)
    b += path(f"M {lx - 30} 140 C {lx - 30} 92 {lx + 30} 92 {lx + 30} 140", fill="none",
              stroke=GREEN, stroke_width=5, stroke_linecap="round")
    b += rect(lx - 38, 124, 14, 34, 6, fill="#1E1E1E", stroke=GREEN, stroke_width=1.5)
    b += rect(lx + 24, 124, 14, 34, 6, fill="#1E1E1E", stroke=GREEN, stroke_width=1.5)
    out["studio"] = svg(w, h, b, d)


def make_connect_overlay(out):
    w, h = 1096, 576
    d = rad_grad("coGlow", w / 2, 230, 260, [(0, GREEN, 0.10), (1, GREEN, 0)])
    d += lin_grad("coCard", 0, 120, 0, 470, [(0, "#242424"), (1, "#1A1A1A")])
    b = rect(0, 0, w, h, fill="#101010", fill_opacity=0.93)
    b += circle(w / 2, 230, 260, fill="url(#coGlow)")
    b += rect(w / 2 - 250, 110, 500, 350, 12, fill="url(#coCard)", stroke="#333333",
              stroke_width=1)
    # headphones waiting for a link
    b += headphones_glyph(w / 2, 140, 150, "#3E3E3E", "#505050", accent=GREEN)
    for i, r in enumerate((18, 30, 42)):
        b += path(f"M {w / 2 + 72 + r * 0.7} {170 - r * 0.7} A {r} {r} 0 0 1 "
                  f"{w / 2 + 72 + r * 0.7} {170 + r * 0.7}", fill="none", stroke=GREEN,
                  stroke_opacity=0.9 - i * 0.28, stroke_width=3, stroke_linecap="round",
                  transform=f"rotate(-45 {w / 2 + 72} 170)")
    b += text(w / 2, 336, "Connect your headphones", 24, TEXT, anchor="middle")
    b += text(w / 2, 366, "Switch on your NVH headphones, or plug in the NV TX transmitter.",
              13, TEXT_DIM, anchor="middle")
    b += text(w / 2, 386, "The connection starts by itself once a unit is found.", 13, TEXT_DIM,
              anchor="middle")
    # the two ways in
    b += group(bluetooth_rune(0, 0, 18, GREY, 1.8), w / 2 - 70, 424)
    b += text(w / 2 - 56, 429, "Bluetooth", 12, GREY)
    b += group(usb_trident(0, 0, 18, GREY, 1.5), w / 2 + 30, 424)
    b += text(w / 2 + 44, 429, "USB", 12, GREY)
    out["ConnectOverlay"] = svg(w, h, b, d)


# ------------------------------------------------------------ SVG drawings ---
def connection_line(w, h, d_path, on, dashed=False, dots=()):
    colour = GREEN if on else "#4E4E4E"
    b = path(d_path, fill="none", stroke=colour, stroke_width=2, stroke_linecap="round",
             stroke_linejoin="round", stroke_dasharray="5 4" if dashed else None)
    for x, y in dots:
        b += circle(x, y, 2.5, fill=colour)
    return svg(w, h, b)


def make_connection_lines(out):
    lines = {
        # name: (w, h, path, dashed, end dots)
        "co_bd": (381, 50, "M 36 47 V 9 Q 36 3 42 3 H 371 Q 377 3 377 9 V 47", False,
                  ((36, 47), (377, 47))),
        "co_usbaudio": (423, 109, "M 22 12 V 98 Q 22 105 29 105 H 411 Q 418 105 418 98 V 32",
                        False, ((22, 12), (418, 32))),
        "co_usbdata": (397, 88, "M 36 12 V 77 Q 36 84 43 84 H 387 Q 394 84 394 77 V 32", False,
                       ((36, 12), (394, 32))),
        "co_usbsh": (97, 7, "M 34 3.5 H 94", False, ((34, 3.5), (94, 3.5))),
        "co_kva": (99, 7, "M 3 3.5 H 96", True, ((3, 3.5), (96, 3.5))),
        "co_bta": (87, 6, "M 3 3 H 84", True, ((3, 3), (84, 3))),
        "co_aa": (7, 35, "M 3.5 3 V 32", False, ((3.5, 3), (3.5, 32))),
    }
    for name, (w, h, p, dashed, dots) in lines.items():
        out[name + "off"] = connection_line(w, h, p, False, dashed, dots)
        out[name + "on"] = connection_line(w, h, p, True, dashed, dots)


def device_icon_defs(gid, h):
    return lin_grad(gid, 0, 0, 0, h, [(0, "#2E2E2E"), (1, "#1E1E1E")])


def make_device_icons(out):
    # big laptop: screen on the left so the transmitter's cable can leave on the right
    d = device_icon_defs("lb", 59)
    b = rect(4, 1, 58, 40, 3, fill="url(#lb)", stroke=TEXT, stroke_width=1.5)
    b += rect(8, 5, 50, 32, 1, fill="#16202A")
    b += path("M 0.75 49 L 6 43 H 88 L 93.25 49 Q 93.25 51 91 51 H 3 Q 0.75 51 0.75 49 Z",
              fill="url(#lb)", stroke=TEXT, stroke_width=1.5, stroke_linejoin="round")
    b += line(40, 47.5, 54, 47.5, stroke=GREY, stroke_width=1.2)
    b += line(64, 41, 94, 41, stroke=TEXT, stroke_width=1.5)
    b += rect(62, 33, 10, 6, 1, fill="none", stroke=GREY, stroke_width=1.2)
    out["co_laptopbig"] = svg(94, 59, b, d)

    d = device_icon_defs("ls", 33)
    b = rect(8, 1, 37, 23, 2, fill="url(#ls)", stroke=TEXT, stroke_width=1.3)
    b += rect(11, 4, 31, 17, 1, fill="#16202A")
    b += path("M 1 29 L 5 26 H 48 L 52 29 Q 52 31 50 31 H 3 Q 1 31 1 29 Z", fill="url(#ls)",
              stroke=TEXT, stroke_width=1.3, stroke_linejoin="round")
    out["co_laptopsmall"] = svg(53, 33, b, d)

    d = device_icon_defs("sp", 39)
    b = rect(1.5, 1, 20, 37, 3.5, fill="url(#sp)", stroke=TEXT, stroke_width=1.3)
    b += rect(4, 5, 15, 26, 1, fill="#16202A")
    b += circle(11.5, 34.5, 1.4, fill=GREY)
    out["co_smartphone"] = svg(23, 39, b, d)

    d = device_icon_defs("tx", 30)
    b = rect(1, 10, 9, 10, 1.5, fill="none", stroke=GREY, stroke_width=1.3)
    b += rect(9, 6, 24, 18, 3, fill="url(#tx)", stroke=TEXT, stroke_width=1.4)
    b += circle(27, 10.5, 1.3, fill=GREEN)
    b += circle(16, 15, 1.4, fill=GREY)
    b += path("M 19 11.5 A 4.5 4.5 0 0 1 19 18.5 M 22 9 A 8 8 0 0 1 22 21", fill="none",
              stroke=GREY, stroke_width=1.2, stroke_linecap="round")
    out["co_K_USB_icon"] = svg(34, 30, b, d)

    out["co_headphones"] = svg(65, 79, headphones_glyph(32.5, 6, 64, TEXT, "#2A2A2A", stroke=TEXT,
                                                        sw=1.4))


def make_slider_scales(out):
    def scale(w, h, lo, hi, step, label_step, gid):
        d = lin_grad(gid, 0, 9, 0, 15, [(0, "#0C0C0C"), (1, "#1A1A1A")])
        b = rect(6, 9.5, w - 12, 5, 2.5, fill=f"url(#{gid})", stroke="#3A3A3A", stroke_width=1)
        v = lo
        while v <= hi + 1e-9:
            x = 6 + (w - 12) * (v - lo) / (hi - lo)
            major = abs((v - lo) % label_step) < 1e-9
            b += line(x, 18, x, 23 if major else 21, stroke=TEXT_DIM if major else GREY_DARK,
                      stroke_width=1)
            if major:
                anchor = "start" if v == lo else "end" if v == hi else "middle"
                b += text(x - 2 if v == lo else x + 2 if v == hi else x, 32,
                          f"{v:g}".replace("-", "&#8722;"), 8, TEXT_DIM, anchor=anchor)
            v += step
        return svg(w, h, b, d)

    out["Analog_out_scale"] = scale(248, 32, -80, 0, 5, 20, "aos")
    out["Loudness_Guard_scale"] = scale(250, 39, 80, 120, 2.5, 10, "lgs")
    d = lin_grad("sh", 0, 0, 12, 0, [(0, "#EDEDED"), (1, "#A6A6A6")])
    b = rect(1, 1, 10, 22, 3, fill="url(#sh)", stroke="#5E5E5E", stroke_width=1)
    for y in (9, 12, 15):
        b += line(3.5, y, 8.5, y, stroke="#6E6E6E", stroke_width=1)
    out["SliderHandle"] = svg(12, 32, b, d)


def make_meter_scales(out):
    def ticks(h, values, pos, major_every):
        b = ""
        for i, v in enumerate(values):
            y = 1 + (1 - pos(v)) * 170
            if y > h - 1:
                continue
            major = v in major_every
            x0, x1 = (1, 13) if major else (4, 10)
            b += line(x0, y, x1, y, stroke=TEXT_DIM if major else GREY_DARK, stroke_width=1)
        return b

    def in_pos(x):
        if x <= -36:
            return (x + 66) / 30 * 0.29411766
        return (x + 36) / 36 * 0.7058823 + 0.29411766

    def out_pos(x):
        return (x - 36) / 85.5

    b = ticks(165, [0, -3, -6, -9, -12, -15, -18, -21, -24, -27, -30, -33, -36, -48, -60], in_pos,
              {0, -6, -12, -18, -24, -30, -36, -48, -60})
    out["in_mtr_scale"] = svg(14, 165, b)
    b = ticks(166, list(range(120, 35, -5)), out_pos, {120, 110, 100, 90, 80, 70, 60, 50, 40})
    out["out_mtr_scale"] = svg(14, 166, b)


def make_small_drawings(out):
    # pencil
    b = path("M 2 10 L 2.6 7.6 L 8.2 2 L 10 3.8 L 4.4 9.4 Z", fill=TEXT)
    b += line(7.2, 3, 9, 4.8, stroke=PANEL_DEEP, stroke_width=0.8)
    out["Edit_fill"] = svg(12, 12, b)

    frames = []
    for pressed in (False, True):
        b = circle(12, 12, 10, fill="#3C3C3C" if pressed else "#262626",
                   stroke=TEXT if pressed else GREY_DARK, stroke_width=1.2)
        c = "#FFFFFF" if pressed else TEXT_DIM
        b += line(8, 8, 16, 16, stroke=c, stroke_width=1.6, stroke_linecap="round")
        b += line(16, 8, 8, 16, stroke=c, stroke_width=1.6, stroke_linecap="round")
        frames.append((b, ""))
    out["x-close"] = strip(24, 24, frames)

    frames = []
    for pressed in (False, True):
        b = circle(10, 10, 8.5, fill=GREEN if pressed else "none",
                   stroke=GREEN if pressed else GREY, stroke_width=1.2)
        c = PANEL_DEEP if pressed else TEXT
        b += path("M 7.4 7.8 A 2.7 2.7 0 1 1 11 10.4 Q 10 10.9 10 12 V 12.6", fill="none",
                  stroke=c, stroke_width=1.6, stroke_linecap="round")
        b += circle(10, 15, 1.05, fill=c)
        frames.append((b, ""))
    out["QuestionMark"] = strip(20, 20, frames)

    out["battery"] = make_battery(21, 12, [4, 3, 2, 1, "lowB", "charging"])
    out["UWB_strength"] = make_signal(19, 18, [4, 3, 2, 1, 0])
    out["K70_icon_white"] = k70_icon(True)
    out["K70_icon"] = k70_icon(False)

    out["bt_error"] = svg(16, 22, bluetooth_rune(7, 10, 15, RED, 1.6)
                          + circle(12.5, 17.5, 3.2, fill=RED)
                          + line(12.5, 15.8, 12.5, 17.8, stroke=PANEL_DEEP, stroke_width=1.1,
                                 stroke_linecap="round")
                          + circle(12.5, 19.3, 0.6, fill=PANEL_DEEP))

    def press(w, h):
        b = rect(0.5, 0.5, w - 1, h - 1, (w - 1) / 2, fill=GREEN, fill_opacity=0.28)
        b += rect(2, 2, w - 4, h - 4, (w - 4) / 2, fill=GREEN, stroke=GREEN_LIGHT,
                  stroke_width=0.8)
        b += rect(3.5, 3.5, 2, h - 9, 1, fill="#FFFFFF", fill_opacity=0.35)
        return svg(w, h, b)

    out["btn_press_ab"] = press(11, 30)
    out["btn_press_media"] = press(11, 19)
    out["btn_press_power"] = press(11, 19)

    hp = headphones_glyph(9.5, 1.5, 17, TEXT, TEXT)
    out["comm_error_hp"] = svg(34, 19, hp + warning_triangle(26, 10.5, 13))
    tx = (rect(1, 7, 4, 5, 0.8, fill="none", stroke=TEXT, stroke_width=1)
          + rect(4.5, 4.5, 12, 10, 2, fill="none", stroke=TEXT, stroke_width=1.3)
          + circle(13.5, 7.5, 1, fill=GREEN))
    out["comm_error_tx"] = svg(34, 19, tx + warning_triangle(26, 10.5, 13))

    b = ""
    for i, (x, k) in enumerate(((4.5, 16), (11.5, 8), (18.5, 13))):
        b += line(x, 2, x, 24, stroke=GREY_DARK, stroke_width=1.6, stroke_linecap="round")
        b += rect(x - 3, k - 2, 6, 4, 1.5, fill=GREEN if i == 1 else TEXT)
    out["spEditDlgIconA"] = svg(23, 26, b)


# --------------------------------------------------------------- catalogue ---
# Raster pictures: name -> (1x size, 2x size or None).
RASTER = {
    "Button_L": ((124, 56), (248, 112)), "Button_NH": ((124, 168), (248, 336)),
    "Button_M": ((100, 56), (200, 112)), "Button_Mgr": ((100, 56), (200, 112)),
    "Button_S": ((64, 56), (128, 112)), "CheckForUpdatesGreen": ((276, 56), (552, 112)),
    "close_btn": ((12, 12), (24, 24)), "close_win": ((12, 12), (24, 24)),
    "menu_L": ((244, 28), (488, 56)), "menu_S": ((164, 28), (328, 56)),
    "menu_selector": ((244, 28), (488, 56)), "menu_XL": ((324, 28), (648, 56)),
    "MUTE": ((64, 56), (128, 112)), "sound_profile_btn_off": ((100, 52), (200, 104)),
    "sound_profile_btn_on": ((100, 52), (200, 104)), "CLEARHALL_feedback": ((28, 56), (56, 112)),
    "CLEARHALL_ONOFF": ((34, 36), (68, 72)), "volume_wheel": ((153, 154), (306, 306)),
    "TrayMac": ((128, 128), None), "TrayWin": ((128, 128), None),
    "UniversalIconMac": ((512, 512), None), "UniversalIconWin": ((256, 256), None),
    "K70_icon_white": ((55, 68), (110, 136)), "K70_icon": ((55, 68), (110, 136)),
    "clip_off": ((10, 8), (20, 16)), "clip_on": ((8, 6), (16, 12)),
    "co_meter_off": ((14, 172), (28, 344)), "co_meter_on": ((12, 170), (24, 340)),
    "meter_off": ((10, 172), (20, 344)), "meter_on": ((8, 170), (16, 340)),
    "battery": ((21, 96), (42, 192)), "btn_folder": ((28, 56), (56, 112)),
    "connect_type": ((24, 72), None), "ConnectOverlay": ((1096, 576), (2192, 1152)),
    "K40L": ((303, 350), (606, 700)), "K40R": ((202, 350), (404, 700)),
    "NORVIK_logo": ((93, 20), (186, 40)), "Line_99": ((1, 14), (2, 28)),
    "LockButtons": ((32, 49), (63, 97)), "ProgressBar_B": ((172, 10), (344, 20)),
    "ProgressBar_F": ((170, 8), (340, 16)), "Rectangle_1466": ((844, 608), (1688, 1216)),
    "studio": ((712, 234), (1424, 468)), "sync_btn": ((28, 56), (56, 112)),
    "UWB_strength": ((19, 85), (38, 170)),
}

# Embedded drawings: file name (without .svg) -> size.
EMBEDDED = {
    "co_usbaudiooff": (423, 109), "co_usbaudioon": (423, 109), "co_usbdataoff": (397, 88),
    "co_usbdataon": (397, 88), "co_btaoff": (87, 6), "co_btaon": (87, 6), "co_kvaoff": (99, 7),
    "co_kvaon": (99, 7), "co_aaoff": (7, 35), "co_aaon": (7, 35), "co_usbshoff": (97, 7),
    "co_usbshon": (97, 7), "co_bdoff": (381, 50), "co_bdon": (381, 50),
    "co_laptopsmall": (53, 33), "co_smartphone": (23, 39), "co_K_USB_icon": (34, 30),
    "co_headphones": (65, 79), "co_laptopbig": (94, 59), "Analog_out_scale": (248, 32),
    "battery": (21, 72), "Edit_fill": (12, 12), "Loudness_Guard_scale": (250, 39),
    "SliderHandle": (12, 32), "UWB_strength": (19, 90), "x-close": (24, 48),
    "K70_icon_white": (55, 68), "K70_icon": (55, 68), "in_mtr_scale": (14, 165),
    "out_mtr_scale": (14, 166), "bt_error": (16, 22), "btn_press_ab": (11, 30),
    "btn_press_media": (11, 19), "btn_press_power": (11, 19), "comm_error_hp": (34, 19),
    "comm_error_tx": (34, 19), "QuestionMark": (20, 40), "spEditDlgIconA": (23, 26),
}


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: make_artwork.py OUTPUT_FOLDER")
    root = sys.argv[1]
    raster, embedded = {}, {}
    for maker in (make_buttons, make_icon_buttons, make_switch, make_menus,
                  make_sound_profile_cards, make_volume_wheel, make_meters, make_status_icons,
                  make_progress, make_logo_and_lines, make_lock_buttons, make_panel, make_icons,
                  make_headphone_pictures, make_studio, make_connect_overlay):
        maker(raster)
    for maker in (make_connection_lines, make_device_icons, make_slider_scales,
                  make_meter_scales, make_small_drawings):
        maker(embedded)

    if set(raster) != set(RASTER):
        sys.exit(f"raster pictures differ from the catalogue: {set(raster) ^ set(RASTER)}")
    if set(embedded) != set(EMBEDDED):
        sys.exit(f"drawings differ from the catalogue: {set(embedded) ^ set(EMBEDDED)}")

    for sub, pics in (("raster", raster), ("embedded", embedded)):
        os.makedirs(os.path.join(root, sub), exist_ok=True)
        for name, content in pics.items():
            with open(os.path.join(root, sub, name + ".svg"), "w", encoding="utf-8") as f:
                f.write(content)
    with open(os.path.join(root, "raster", "manifest.txt"), "w", encoding="utf-8") as f:
        f.write("# picture width height width2x height2x (0 0: no 2x picture)\n")
        for name in sorted(RASTER):
            (w1, h1), two = RASTER[name]
            w2, h2 = two if two else (0, 0)
            f.write(f"{name} {w1} {h1} {w2} {h2}\n")


if __name__ == "__main__":
    main()
