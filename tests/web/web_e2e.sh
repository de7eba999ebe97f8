#!/usr/bin/env bash
# The web page's end-to-end test: builds the page with emscripten into
# BUILD_DIR (scripts/build-web.sh), then drives it in headless chromium
# (web_e2e.py). Skips with a message when emscripten, chromium, its driver or
# selenium is missing.
# usage: web_e2e.sh SOURCE_DIR BUILD_DIR TAVRIL_CLI ROM_DIR
set -euo pipefail
source_dir="$1" build_dir="$2" cli="$3" roms="$4"
skip() { echo "SKIPPED: $*"; exit 0; }
command -v em++ >/dev/null || skip "emscripten is not installed (scripts/install-deps.sh)"
command -v chromium >/dev/null || skip "chromium is not installed (scripts/install-deps.sh)"
command -v chromedriver >/dev/null || skip "chromium-driver is not installed (scripts/install-deps.sh)"
# The Debian python that has selenium, whatever python3 comes first.
python=""
for p in python3 /usr/bin/python3; do
    if command -v "$p" >/dev/null && "$p" -c "import selenium" 2>/dev/null; then python="$p"; break; fi
done
[ -n "$python" ] || skip "python3-selenium is not installed (scripts/install-deps.sh)"
[ -f "$roms/basic11.rom" ] && [ -f "$roms/charset.rom" ] ||
    skip "the firmware images basic11.rom and charset.rom are not in $roms"
TAVRIL_WEB_JOBS="${TAVRIL_WEB_JOBS:-4}" "$source_dir/scripts/build-web.sh" "$build_dir" >"$build_dir.log" 2>&1 ||
    { cat "$build_dir.log"; echo "the page did not build"; exit 1; }
exec "$python" "$source_dir/tests/web/web_e2e.py" "$build_dir/bin" "$cli" "$roms"
