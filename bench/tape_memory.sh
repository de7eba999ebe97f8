#!/bin/sh
# Memory and time of the tape tools on inputs whose size or header asks for
# much: peak resident memory and wall time of each command, unlimited, then
# its exit status under an address-space limit of 256 MB.
#
#   bench/tape_memory.sh path/to/tavril-cli [FOLDER]
#
# The inputs are made in FOLDER (default a new temporary folder, removed at
# the end): about 1.2 GB of disk. Needs python3 and libsndfile.
set -eu
cli=$(realpath "$1")
dir=${2:-}
if [ -z "$dir" ]; then
    dir=$(mktemp -d)
    trap 'rm -rf "$dir"' EXIT
fi
cd "$dir"

python3 - <<'PY'
import ctypes, struct
sf = ctypes.CDLL('libsndfile.so.1')
class Info(ctypes.Structure):
    _fields_ = [('frames', ctypes.c_int64), ('samplerate', ctypes.c_int), ('channels', ctypes.c_int),
                ('format', ctypes.c_int), ('sections', ctypes.c_int), ('seekable', ctypes.c_int)]
sf.sf_open.restype = ctypes.c_void_p
sf.sf_open.argtypes = [ctypes.c_char_p, ctypes.c_int, ctypes.POINTER(Info)]
sf.sf_writef_short.argtypes = [ctypes.c_void_p, ctypes.c_void_p, ctypes.c_int64]
sf.sf_close.argtypes = [ctypes.c_void_p]
SFM_WRITE, FLAC16 = 0x20, 0x170002

def flac(path, frames):
    info = Info(0, 44100, 1, FLAC16, 0, 0)
    f = sf.sf_open(path.encode(), SFM_WRITE, ctypes.byref(info))
    chunk = 1 << 16
    silence = (ctypes.c_short * chunk)()
    while frames > 0:
        n = min(chunk, frames)
        sf.sf_writef_short(f, silence, n)
        frames -= n
    sf.sf_close(f)

def claim(path, frames):  # the 36-bit total of STREAMINFO
    b = bytearray(open(path, 'rb').read())
    v = int.from_bytes(b[18:26], 'big')
    b[18:26] = ((v & ~((1 << 36) - 1)) | frames).to_bytes(8, 'big')
    open(path, 'wb').write(bytes(b))

def block(kind, name, start, data):
    return (bytes([0xD3] * 10) + bytes([kind]) + name.ljust(6, b'\0') + bytes(9) +
            struct.pack('<HHH', start, len(data), sum(data) & 0xFFFF) + bytes([0xD6] * 10) +
            data + bytes(10))

flac('claims.flac', 400000)
claim('claims.flac', 1 << 28)
flac('silence.flac', 1 << 28)
header = block(1, b'H', 0x49FC, b'')[:32]
open('headers26k.k7', 'wb').write(header * (26000 // 32))
open('headers8m.k7', 'wb').write(header * ((8 << 20) // 32))
open('programs.k7', 'wb').write(b''.join(
    block(1, b'P%d' % k, 0x49FC, bytes((k * 7 + i * 13) & 0xFF for i in range(3000)))
    for k in range(20)))
PY
"$cli" tape to-wav headers26k.k7 long.wav --rate 22050 >/dev/null 2>&1 || true

measure() {
    /usr/bin/time -f '%e s, %M KB' -o time.txt "$cli" tape "$@" >/dev/null 2>err.txt && status=0 || status=$?
    limited=$( (ulimit -v 262144; "$cli" tape "$@" >/dev/null 2>&1) && echo 0 || echo $?)
    printf '%-46s %-18s exit %s, under 256 MB: exit %s\n' "$*" "$(cat time.txt | tail -1)" "$status" "$limited"
}

ls -l claims.flac silence.flac headers26k.k7 headers8m.k7 programs.k7 long.wav | awk '{print $5, $9}'
measure from-wav claims.flac out.k7
measure from-wav silence.flac out.k7
measure from-wav long.wav out.k7
measure to-wav headers26k.k7 out.wav
measure to-wav headers8m.k7 out.wav
measure to-wav programs.k7 out.wav
measure from-wav out.wav out.k7
