#!/usr/bin/env python3
"""Draws the desktop program's own artwork as SVG files, named by resource number: the
program icon (128), the title-bar buttons (bitmaps 147-154), the banner (173), the image
buttons of the main window, the drive page and the scan page (PNG 159-197, 214) and the
drive grid's icons (PNG 179 hard disk, 189 memory card, 190 USB stick). Run from this
folder to redraw them; the .qrc files in resources/ list them."""

BLUE_DARK = "#06628a"
WINDOW_BLUE = "#009fcb"  # the main window's band, RGB(0,159,203)


def svg(width, height, body, defs=""):
    return (f'<svg xmlns="http://www.w3.org/2000/svg" width="{width}" height="{height}" '
            f'viewBox="0 0 {width} {height}">\n<defs>{defs}</defs>\n{body}\n</svg>\n')


def gradient(name, top, bottom):
    return (f'<linearGradient id="{name}" x1="0" y1="0" x2="0" y2="1">'
            f'<stop offset="0" stop-color="{top}"/><stop offset="1" stop-color="{bottom}"/></linearGradient>')


# Glyphs on a 24 x 24 grid, drawn in `c` (stroke and fill colour).
def glyph(name, c):
    def stroke(width=2.6):
        return f'fill="none" stroke="{c}" stroke-width="{width}" stroke-linecap="round" stroke-linejoin="round"'
    s = stroke()
    if name == "find":
        return f'<circle cx="10" cy="10" r="6.5" {s}/><path d="M15 15 L21 21" {stroke(3.4)}/>'
    if name == "scan":
        return (f'<rect x="2" y="13" width="16" height="8" rx="2" {s}/><circle cx="14.5" cy="17" r="1.2" fill="{c}"/>'
                f'<circle cx="14" cy="7" r="4.5" {s}/><path d="M17.3 10.3 L21.5 14.5" {s}/>')
    if name == "preview":
        return (f'<path d="M2 12 C6 5 18 5 22 12 C18 19 6 19 2 12 Z" {s}/>'
                f'<circle cx="12" cy="12" r="3.2" fill="{c}"/>')
    if name == "filter":
        return f'<path d="M3 4 H21 L14 12.5 V19 L10 21 V12.5 Z" {s}/>'
    if name == "export":
        return (f'<path d="M13 3 H5 V21 H19 V9 Z M13 3 V9 H19" {s}/>'
                f'<path d="M9 15 H22 M18.5 11.5 L22 15 L18.5 18.5" {s}/>')
    if name == "back":
        return f'<path d="M20 12 H5 M11 5 L4 12 L11 19" {s}/>'
    if name == "recover":
        return (f'<path d="M12 3 V14 M7 9.5 L12 14.5 L17 9.5" {s}/>'
                f'<path d="M3 15 V20 H21 V15" {s}/>')
    if name == "cancel":
        return f'<circle cx="12" cy="12" r="9" {s}/><path d="M8.5 8.5 L15.5 15.5 M15.5 8.5 L8.5 15.5" {s}/>'
    if name == "pause":
        return f'<rect x="5.5" y="4" width="4.5" height="16" rx="1" fill="{c}"/><rect x="14" y="4" width="4.5" height="16" rx="1" fill="{c}"/>'
    if name == "resume":
        return f'<path d="M7 4 L20 12 L7 20 Z" fill="{c}" stroke="{c}" stroke-width="1.5" stroke-linejoin="round"/>'
    if name == "home":
        return f'<path d="M3 11.5 L12 3.5 L21 11.5 M5.5 9.5 V20.5 H10 V14.5 H14 V20.5 H18.5 V9.5" {s}/>'
    if name == "support":
        return (f'<circle cx="12" cy="12" r="9.5" {s}/>'
                f'<path d="M8.8 9.2 C8.8 5.6 15.2 5.6 15.2 9.2 C15.2 11.6 12 11.8 12 14.2" {s}/>'
                f'<circle cx="12" cy="17.6" r="1.5" fill="{c}"/>')
    raise ValueError(name)


STYLES = {
    # fill top, fill bottom, frame, text/glyph colour
    "blue": ("#35b4e2", "#0a7fb0", BLUE_DARK, "#ffffff"),
    "green": ("#5cc055", "#2b8a25", "#1f6a1a", "#ffffff"),
    "red": ("#ec7463", "#c0392b", "#8e2a1f", "#ffffff"),
    "light": ("#ffffff", "#d8e8f4", "#ffffff", "#0a6f9a"),
    "glass": None,
}


def button(width, height, label, glyph_name, style, font=14):
    if style == "glass":
        # On the window's blue band: a faint white face, white glyph and text.
        face = (f'<rect x="0.5" y="0.5" width="{width-1}" height="{height-1}" rx="6" fill="#ffffff" '
                f'fill-opacity="0.16" stroke="#ffffff" stroke-opacity="0.55"/>')
        ink, defs = "#ffffff", ""
    else:
        top, bottom, frame, ink = STYLES[style]
        defs = gradient("face", top, bottom)
        face = (f'<rect x="0.5" y="0.5" width="{width-1}" height="{height-1}" rx="6" fill="url(#face)" '
                f'stroke="{frame}"/>'
                f'<rect x="2" y="2" width="{width-4}" height="{(height-4)//2}" rx="4" fill="#ffffff" fill-opacity="0.14"/>')
    size = height - 14
    scale = size / 24
    gx, gy = 10, (height - size) / 2
    icon = f'<g transform="translate({gx},{gy}) scale({scale:.4f})">{glyph(glyph_name, ink)}</g>'
    text_left = gx + size + 4
    text_x = (text_left + width - 8) / 2
    text = (f'<text x="{text_x:.1f}" y="{height/2 + font*0.36:.1f}" font-family="Arial" font-size="{font}" '
            f'font-weight="bold" fill="{ink}" text-anchor="middle">{label}</text>')
    return svg(width, height, face + icon + text, defs)


def title_button(kind, second):
    w, h = 30, 22
    back = ""
    if second:
        colour, opacity = ("#e81123", "1") if kind == "close" else ("#ffffff", "0.28")
        back = f'<rect x="0" y="0" width="{w}" height="{h}" rx="3" fill="{colour}" fill-opacity="{opacity}"/>'
    def stroke(width=1.6):
        return f'fill="none" stroke="#ffffff" stroke-width="{width}" stroke-linecap="round"'
    s = stroke()
    cx, cy = w / 2, h / 2
    if kind == "minimise":
        mark = f'<path d="M{cx-6} {cy+4} H{cx+6}" {s}/>'
    elif kind == "maximise":
        mark = f'<rect x="{cx-6}" y="{cy-5}" width="12" height="10" {s}/><path d="M{cx-6} {cy-4} H{cx+6}" {s}/>'
    elif kind == "restore":
        mark = (f'<rect x="{cx-7}" y="{cy-2}" width="10" height="8" {s}/>'
                f'<path d="M{cx-4} {cy-2} V{cy-6} H{cx+7} V{cy+3} H{cx+3}" {s}/>')
    else:
        mark = f'<path d="M{cx-5} {cy-5} L{cx+5} {cy+5} M{cx+5} {cy-5} L{cx-5} {cy+5}" {stroke(1.9)}/>'
    return svg(w, h, back + mark)


def program_icon():
    defs = gradient("disk", "#f4f6f8", "#aab4bd") + gradient("glass", "#e6f7fd", "#8fd3ec")
    body = (
        '<rect x="3" y="24" width="36" height="18" rx="4" fill="url(#disk)" stroke="#4d5a64" stroke-width="1.5"/>'
        '<rect x="7" y="35" width="20" height="3" rx="1.5" fill="#6c7a85"/>'
        '<circle cx="33" cy="36.5" r="2" fill="#3fc23a"/>'
        '<circle cx="30" cy="17" r="11" fill="url(#glass)" fill-opacity="0.85" stroke="#06628a" stroke-width="3.2"/>'
        '<path d="M38 25 L45 32" stroke="#06628a" stroke-width="5" stroke-linecap="round"/>'
        '<path d="M25 16.5 L29 20.5 L35.5 12.5" fill="none" stroke="#2b8a25" stroke-width="3" '
        'stroke-linecap="round" stroke-linejoin="round"/>'
    )
    return svg(48, 48, body, defs)


def banner():
    body = (
        '<text x="2" y="27" font-family="Arial" font-size="26" font-weight="bold" fill="#ffffff">Undelete</text>'
        '<text x="126" y="18" font-family="Arial" font-size="12" fill="#ffffff" fill-opacity="0.92">'
        'Deleted files from NTFS, FAT and</text>'
        '<text x="126" y="33" font-family="Arial" font-size="12" fill="#ffffff" fill-opacity="0.92">'
        'exFAT volumes, brought back</text>'
    )
    return svg(320, 40, body)


def hard_disk():
    defs = gradient("top", "#fbfcfd", "#c9d1d8") + gradient("front", "#9aa6b0", "#5f6c77")
    body = (
        '<path d="M4 15 L9 7 H23 L28 15 Z" fill="url(#top)" stroke="#4d5a64" stroke-width="1"/>'
        '<rect x="4" y="15" width="24" height="10" rx="1.5" fill="url(#front)" stroke="#3e4a53" stroke-width="1"/>'
        '<rect x="7" y="19" width="11" height="2" rx="1" fill="#3e4a53"/>'
        '<circle cx="24" cy="20" r="1.6" fill="#48e040"/>'
    )
    return svg(32, 32, body, defs)


def memory_card():
    defs = gradient("card", "#3c6fb4", "#1d3f73")
    body = (
        '<path d="M8 3 H21 L25 7 V29 H8 Z" fill="url(#card)" stroke="#132c52" stroke-width="1"/>'
        + "".join(f'<rect x="{10 + i*3}" y="4.5" width="2" height="5" fill="#f1c54a"/>' for i in range(4))
        + '<rect x="10" y="14" width="13" height="11" rx="1" fill="#ffffff"/>'
        '<text x="16.5" y="22.5" font-family="Arial" font-size="7" font-weight="bold" fill="#1d3f73" '
        'text-anchor="middle">SD</text>'
    )
    return svg(32, 32, body, defs)


def usb_stick():
    defs = gradient("body", "#4fb3e0", "#0a6f9a") + gradient("metal", "#f2f4f6", "#a9b3bb")
    body = (
        '<rect x="2" y="12" width="10" height="9" fill="url(#metal)" stroke="#5f6c77" stroke-width="1"/>'
        '<rect x="4.5" y="14.5" width="2" height="2" fill="#5f6c77"/><rect x="4.5" y="17" width="2" height="2" fill="#5f6c77"/>'
        '<rect x="11" y="9" width="19" height="15" rx="3" fill="url(#body)" stroke="#06506f" stroke-width="1"/>'
        '<rect x="14" y="12" width="12" height="3" rx="1.5" fill="#ffffff" fill-opacity="0.45"/>'
        '<circle cx="26" cy="19.5" r="1.4" fill="#ffdd55"/>'
    )
    return svg(32, 32, body, defs)


def small_menu_button():
    defs = gradient("face", "#5cc055", "#2b8a25")
    body = ('<rect x="0.5" y="0.5" width="15" height="15" rx="3" fill="url(#face)" stroke="#1f6a1a"/>'
            '<path d="M4 6 L8 10.5 L12 6" fill="none" stroke="#ffffff" stroke-width="2" '
            'stroke-linecap="round" stroke-linejoin="round"/>')
    return svg(16, 16, body, defs)


FILES = {
    "icon_128.svg": program_icon(),
    "bitmap_147.svg": title_button("close", True),
    "bitmap_148.svg": title_button("close", False),
    "bitmap_149.svg": title_button("maximise", True),
    "bitmap_150.svg": title_button("maximise", False),
    "bitmap_151.svg": title_button("minimise", True),
    "bitmap_152.svg": title_button("minimise", False),
    "bitmap_153.svg": title_button("restore", True),
    "bitmap_154.svg": title_button("restore", False),
    "bitmap_173.svg": banner(),
    # Main window band.
    "png_159.svg": button(104, 34, "Support", "support", "glass"),
    "png_176.svg": button(92, 34, "Home", "home", "glass"),
    # Scan page, top row on the blue band.
    "png_160.svg": button(112, 36, "Preview", "preview", "light"),
    "png_161.svg": button(96, 36, "Find", "find", "light"),
    "png_162.svg": button(100, 36, "Filter", "filter", "light"),
    "png_163.svg": button(104, 36, "Export", "export", "light"),
    # Bottom rows of both pages.
    "png_180.svg": button(112, 36, "Scan", "scan", "green", 16),
    "png_181.svg": button(104, 34, "Pause", "pause", "blue"),
    "png_193.svg": button(104, 34, "Resume", "resume", "blue"),
    "png_196.svg": button(104, 34, "Cancel", "cancel", "red"),
    "png_197.svg": button(104, 34, "Cancel", "cancel", "red"),
    "png_184.svg": button(112, 34, "Recover", "recover", "green"),
    "png_191.svg": button(96, 34, "Back", "back", "blue"),
    "png_214.svg": small_menu_button(),
    # Drive grid icons.
    "png_179.svg": hard_disk(),
    "png_189.svg": memory_card(),
    "png_190.svg": usb_stick(),
}

if __name__ == "__main__":
    for name, text in FILES.items():
        with open(name, "w", encoding="ascii") as f:
            f.write(text)
