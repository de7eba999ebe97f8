#!/usr/bin/env bash
# The status bar as a user sees it, under Xvfb: at 200 % zoom with a tape
# of a very long name, a card and a cartridge, each field's text stands
# apart from the next (read back from a screenshot of the window) and ends
# inside the window. Usage: status_bar_e2e.sh TAVRIL ROMS
set -u
tavril=$1 roms=$2
extra_tools="import python3"
. "$(dirname "$0")/xvfb_session.sh"

# tavril.ini: English, BASIC 1.1, 48K, 40000 kHz, write-protected tape,
# zoom 200 % x 200 %, then the tape, card and cartridge paths.
long_name=une_cassette_au_nom_vraiment_tres_tres_long_pour_la_barre_d_etat_2024.k7
head -c 600 /dev/zero >"$work/run/$long_name"
head -c 4096 /dev/zero >"$work/run/carte_de_jeux.sd"
head -c 1024 /dev/zero >"$work/run/cartouche_au_nom_long.bin"
{
    printf '\005\001\001\002\234\100\001\000\310\000\310\005'
    head -c 20 /dev/zero
    printf '%s\0%s\0%s\0\0' "$work/run/$long_name" "$work/run/carte_de_jeux.sd" \
        "$work/run/cartouche_au_nom_long.bin"
} >"$work/run/tavril.ini"

start_tavril
main=$(window_named "TAVRIL 2") || fail "no main window"
sleep 2
import -window "$main" "$work/shot.ppm" || fail "no screenshot of the window"
[ -n "${TAVRIL_SCREENSHOT_DIR:-}" ] && import -window "$main" "$TAVRIL_SCREENSHOT_DIR/status_bar_200.png"

# The status bar: the bottom rows of the window. A column holds text when a
# pixel of it is much darker than the bar's background. Fields stand apart
# by a gap wider than any inside a field's text.
python3 - "$work/shot.ppm" <<'PY' || fail "the status bar's fields overlap or are cut"
import sys
data = open(sys.argv[1], "rb").read()
# P6 header: magic, width, height, maximum, each after white space.
fields, pos = [], 0
while len(fields) < 4:
    while data[pos:pos + 1].isspace(): pos += 1
    start = pos
    while not data[pos:pos + 1].isspace(): pos += 1
    fields.append(data[start:pos])
pos += 1
width, height = int(fields[1]), int(fields[2])
pixels = data[pos:]
def grey(x, y):
    i = (y * width + x) * 3
    return (pixels[i] + pixels[i + 1] + pixels[i + 2]) // 3
# The bar's rows: from the bottom up, until the black of the screen.
rows = []
for y in range(height - 3, 0, -1):
    if sum(grey(x, y) for x in range(0, width, 7)) < 20 * len(range(0, width, 7)):
        break
    rows.append(y)
background = sorted(grey(x, rows[len(rows) // 2]) for x in range(width))[width // 2]
text = [any(grey(x, y) < background - 80 for y in rows) for x in range(width - 24)]
runs, gaps, x = [], [], 0
cols = [x for x in range(len(text)) if text[x]]
if not cols: sys.exit("no text in the status bar")
first, last = cols[0], cols[-1]
gap = 0
for x in range(first, last + 1):
    if text[x]:
        if gap: gaps.append(gap)
        gap = 0
    else:
        gap += 1
wide = sorted(gaps)[-3:]
inside = sorted(gaps)[:-3]
print("status bar: width", width, "text", first, "-", last, "widest gaps", wide,
      "widest inside a field", inside[-1] if inside else 0)
if len(gaps) < 3 or min(wide) <= (inside[-1] if inside else 0) + 2:
    sys.exit("four fields do not stand apart")
if last >= width - 24:
    sys.exit("the text runs into the window's edge")
PY
echo "status bar end to end: passed"
