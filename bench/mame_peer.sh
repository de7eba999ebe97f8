# The peer of the side-by-side benchmarks, sourced by them: mame_peer WORK
# ROMS sets $mame to the mame program (installing the Debian package when it
# is missing) and puts the two firmware images of ROMS into WORK/vg5k under
# the names mame wants, found by checksum.
mame_peer() {
    local work=$1 roms=$2
    mame=$(command -v mame || true)
    [ -n "$mame" ] || [ ! -x /usr/games/mame ] || mame=/usr/games/mame
    if [ -z "$mame" ]; then
        "$here/scripts/install-deps.sh" mame >/dev/null
        mame=/usr/games/mame
    fi
    mkdir -p "$work/vg5k"
    local f
    for f in "$roms"/*; do
        case "$(python3 -c 'import sys,zlib;print("%08x"%zlib.crc32(open(sys.argv[1],"rb").read()))' "$f")" in
            a6f4a0ea) cp "$f" "$work/vg5k/vg5k11.bin" ;;
            b2f49eb3) cp "$f" "$work/vg5k/charset.rom" ;;
        esac
    done
    [ -f "$work/vg5k/vg5k11.bin" ] && [ -f "$work/vg5k/charset.rom" ] ||
        { echo "BASIC 1.1 and the character ROM are needed in $roms" >&2; exit 2; }
}
