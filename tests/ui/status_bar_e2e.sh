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
# The status bar: the bottom rows of the window. A column holds text when a
# pixel of it is much darker than the bar's background. Fields stand apart
# by a gap wider than any inside a field's text.
cat >"$work/check.py" <<'PY'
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
step = 2 if int(fields[3]) > 255 else 1 # 16-bit samples: the high byte
def grey(x, y):
    i = (y * width + x) * 3 * step
    return (pixels[i] + pixels[i + step] + pixels[i + 2 * step]) // 3
# The bar's rows: from the bottom up, while a row is mostly the bar's
# background (text is thin), until the emulated screen's picture.
def median(y):
    return sorted(grey(x, y) for x in range(width))[width // 2]
background = median(height - 3)
rows = []
for y in range(height - 3, 0, -1):
    if abs(median(y) - background) > 12:
        break
    rows.append(y)
if len(rows) < 8 or len(rows) > 60:
    print("no status bar found yet: %d rows" % len(rows))
    sys.exit(2) # the picture is not drawn yet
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
print("status bar: width", width, "rows", len(rows), "text", first, "-", last, "widest gaps", wide,
      "widest inside a field", inside[-1] if inside else 0)
if len(gaps) < 3 or min(wide) <= (inside[-1] if inside else 0) + 2:
    sys.exit("four fields do not stand apart")
if last >= width - 24:
    sys.exit("the text runs into the window's edge")
PY
sleep 2
for _ in $(seq 20); do
    import -window "$main" -depth 8 "$work/shot.ppm" || fail "no screenshot of the window"
    python3 "$work/check.py" "$work/shot.ppm"
    result=$?
    [ $result -ne 2 ] && break
    sleep 0.5
done
[ $result -eq 0 ] || fail "the status bar's fields overlap or are cut"
if [ -n "${TAVRIL_SCREENSHOT_DIR:-}" ]; then
    import -window "$main" "$TAVRIL_SCREENSHOT_DIR/status_bar_200.png"
fi
echo "status bar end to end: passed"
