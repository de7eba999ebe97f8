#!/usr/bin/env python3
"""The web page in headless chromium, served on 127.0.0.1: the open firmware's
screen, the ROM files given through the file input, the first start's key
layout taken from the browser's, PRINT 6*7 typed as key events by position
(the canvas against tavril-cli's picture) and by character with a US
layout's characters, a tape made here loaded with CLOAD and run, a long tape
at actual speed loaded unpaced by the tape's fast-forward, Maximum speed
running the machine unpaced and back, an F11 snapshot kept across a
reload (with the page's choices) and restored with F8, and a screenshot
download against tavril-cli's picture of the same state.

usage: web_e2e.py PAGE_DIR TAVRIL_CLI ROM_DIR
Exit 0 when all pass, 1 on a failure; prints SKIPPED: when something needed
is missing."""
import base64
import functools
import http.server
import os
import re
import shutil
import subprocess
import sys
import tempfile
import threading
import time
import zlib

CHROMIUM = shutil.which('chromium')
CHROMEDRIVER = shutil.which('chromedriver')
TIMEOUT = 60.0


def skip(why):
    print('SKIPPED: ' + why)
    sys.exit(0)


def fail(why):
    print('FAILED: ' + why)
    sys.exit(1)


def png_rgb(data):
    """Width, height and the RGB bytes of an 8-bit RGB or RGBA PNG."""
    if data[:8] != b'\x89PNG\r\n\x1a\n':
        fail('not a PNG file')
    pos, idat, width, height, channels = 8, b'', 0, 0, 3
    while pos < len(data):
        length = int.from_bytes(data[pos:pos + 4], 'big')
        kind = data[pos + 4:pos + 8]
        body = data[pos + 8:pos + 8 + length]
        if kind == b'IHDR':
            width, height = int.from_bytes(body[0:4], 'big'), int.from_bytes(body[4:8], 'big')
            channels = {2: 3, 6: 4}[body[9]]
        elif kind == b'IDAT':
            idat += body
        pos += 12 + length
    raw = zlib.decompress(idat)
    stride = width * channels
    rows, prev = [], bytearray(stride)
    for y in range(height):
        f = raw[y * (stride + 1)]
        line = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            a = line[i - channels] if i >= channels else 0
            b = prev[i]
            c = prev[i - channels] if i >= channels else 0
            if f == 1:
                line[i] = (line[i] + a) & 0xFF
            elif f == 2:
                line[i] = (line[i] + b) & 0xFF
            elif f == 3:
                line[i] = (line[i] + (a + b) // 2) & 0xFF
            elif f == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 0xFF
        rows.append(bytes(line))
        prev = line
    rgb = b''.join(r if channels == 3 else bytes(v for k, v in enumerate(r) if k % 4 != 3) for r in rows)
    return width, height, rgb


def table_text(name, language):
    """A text of the program's table (resources/texts/ui_text.def) as the page
    shows it: the label without its shortcut and dots."""
    source = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', 'resources', 'texts',
                          'ui_text.def')
    with open(source, encoding='utf-8') as f:
        table = f.read()
    m = re.search(r'UI_TEXT\(\d+, ' + name + r', "((?:[^"\\]|\\.)*)",\s*"((?:[^"\\]|\\.)*)"\)', table)
    if not m:
        fail('no text ' + name + ' in ' + source)
    text = m.group(2 if language == 'english' else 1).strip()
    return re.split(r'\s{2,}', text)[0].rstrip('.')


def differing_cells(a, b, width):
    """The 8 x 10 character cells (of 336 dots across) where two pictures differ."""
    cells = set()
    for i in range(0, min(len(a), len(b)), 3):
        if a[i:i + 3] != b[i:i + 3]:
            dot = i // 3
            cells.add((dot % width // 8, dot // width // 10))
    return cells


def serve(folder):
    class Quiet(http.server.SimpleHTTPRequestHandler):
        def log_message(self, *args):
            pass
    server = http.server.ThreadingHTTPServer(('127.0.0.1', 0), functools.partial(Quiet, directory=folder))
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server


def main():
    if len(sys.argv) != 4:
        fail(__doc__)
    page, cli, roms = sys.argv[1:]
    if not CHROMIUM or not CHROMEDRIVER:
        skip('chromium or chromium-driver is not installed (scripts/install-deps.sh)')
    try:
        from selenium import webdriver
        from selenium.webdriver.chrome.options import Options
        from selenium.webdriver.chrome.service import Service
        from selenium.webdriver.common.action_chains import ActionChains
        from selenium.webdriver.common.by import By
        from selenium.webdriver.common.keys import Keys
        from selenium.webdriver.support.ui import Select
    except ImportError:
        skip('python3-selenium is not installed (scripts/install-deps.sh)')
    basic = os.path.join(roms, 'basic11.rom')
    charset = os.path.join(roms, 'charset.rom')
    if not (os.path.isfile(basic) and os.path.isfile(charset)):
        skip('the firmware images basic11.rom and charset.rom are not in ' + roms)
    if not os.path.isfile(os.path.join(page, 'index.html')):
        fail('no page in ' + page)

    work = tempfile.mkdtemp(prefix='tavril-web-')
    downloads = os.path.join(work, 'downloads')
    os.mkdir(downloads)
    server = serve(page)
    url = 'http://127.0.0.1:%d/index.html' % server.server_address[1]

    options = Options()
    options.binary_location = CHROMIUM
    for a in ['--headless=new', '--no-sandbox', '--disable-gpu', '--window-size=1400,1000',
              '--user-data-dir=' + os.path.join(work, 'profile'), '--autoplay-policy=user-gesture-required']:
        options.add_argument(a)
    options.set_capability('goog:loggingPrefs', {'browser': 'ALL'})
    options.add_experimental_option('prefs', {'download.default_directory': downloads,
                                              'download.prompt_for_download': False})
    driver = webdriver.Chrome(service=Service(CHROMEDRIVER), options=options)
    try:
        run(driver, url, cli, roms, basic, charset, work, downloads, ActionChains, By, Keys, Select)
    finally:
        driver.quit()
        server.shutdown()
        shutil.rmtree(work, ignore_errors=True)
    print('web page: all checks passed')


DRIVER = None


def wait_for(what, check):
    end = time.monotonic() + TIMEOUT
    while time.monotonic() < end:
        value = check()
        if value:
            return value
        time.sleep(0.1)
    if DRIVER:
        print('the machine\'s screen:\n' + DRIVER.execute_script('return api.screenText()'))
        DRIVER.save_screenshot(os.path.abspath('web_e2e_failure.png'))
        print('the page as it stood: ' + os.path.abspath('web_e2e_failure.png'))
    fail('timed out waiting for ' + what)


def run(driver, url, cli, roms, basic, charset, work, downloads, ActionChains, By, Keys, Select):
    global DRIVER
    DRIVER = driver
    js = driver.execute_script

    def load():
        driver.get(url)
        wait_for('the page to start', lambda: js('return document.body.dataset.ready') == '1')

    def screen_text():
        return js('return api.screenText()')

    def canvas_dots():
        # The canvas read one pixel per dot, as tavril-cli's pictures are.
        data = js('''
            const c = document.getElementById('screen');
            const d = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
            const out = new Uint8Array(336 * 270 * 3);
            for (let y = 0, k = 0; y < 270; y++)
              for (let x = 0; x < 1008; x += 3, k += 3) {
                const i = (y * 1008 + x) * 4;
                out[k] = d[i]; out[k + 1] = d[i + 1]; out[k + 2] = d[i + 2];
              }
            let s = ''; for (const b of out) s += String.fromCharCode(b);
            return btoa(s);''')
        return base64.b64decode(data)

    def cli_picture(name, *args):
        path = os.path.join(work, name)
        subprocess.run([cli, 'run', '--rom-dir', roms, '--workdir', work, '--screenshot', path] + list(args),
                       check=True, stdout=subprocess.DEVNULL)
        with open(path, 'rb') as f:
            return f.read()

    def type_keys(keys):
        chain = ActionChains(driver)
        for k in keys:
            chain.key_down(k).pause(0.08).key_up(k).pause(0.08)
        chain.perform()

    def set_key_layout(name):
        # Through the settings form, as the user chooses it.
        summary = driver.find_element(By.CSS_SELECTOR, '#settings-panel > summary')
        summary.click()
        Select(driver.find_element(By.CSS_SELECTOR, '#settings select[name=key_layout]')).select_by_value(name)
        driver.find_element(By.CSS_SELECTOR, '#settings button[type=submit]').click()
        wait_for('the key layout ' + name, lambda: js('return api.keyLayout()') == name)
        summary.click()

    def emulated_speed(seconds):
        """Emulated seconds per wall second over a stretch of the page's own
        running, and the frames drawn for the canvas per wall second."""
        start = js('return [api.emulatedSeconds(), performance.now(), api.framesDrawn()]')
        time.sleep(seconds)
        end = js('return [api.emulatedSeconds(), performance.now(), api.framesDrawn()]')
        wall = (end[1] - start[1]) / 1000
        return (end[0] - start[0]) / wall, (end[2] - start[2]) / wall

    def storage_saved():
        driver.execute_async_script('const done = arguments[0]; syncing.then(() => done());')

    # 1. No firmware yet: the open firmware says what is missing.
    load()
    wait_for('the open firmware\'s screen', lambda: 'Missing images' in screen_text())
    print('ok: the open firmware shows the missing images')
    # The browser's autoplay rule: no sound before the first click or key,
    # the machine running meanwhile.
    if js('return sound.ctx !== null'):
        fail('sound started before any click or key')

    # 2. The two ROM files through the file input: the BASIC banner.
    driver.find_element(By.ID, 'firmware-input').send_keys(basic + '\n' + charset)
    wait_for('the BASIC banner', lambda: 'VG 5000 BASIC version 1.1' in screen_text())
    print('ok: the ROM files bring the BASIC banner')
    # A file that is no firmware image is refused: told, not kept, the
    # machine left as it was.
    junk = os.path.join(work, 'junk.rom')
    with open(junk, 'wb') as f:
        f.write(bytes(range(256)) * 64)
    kept = js('return M.FS.readdir(ROOT + "/roms").sort()')
    driver.find_element(By.ID, 'firmware-input').send_keys(junk)
    wait_for('the refusal of junk.rom', lambda: 'junk.rom' in js('return document.getElementById("messages").textContent'))
    if js('return M.FS.readdir(ROOT + "/roms").sort()') != kept or 'VG 5000 BASIC version 1.1' not in screen_text():
        fail('a file that is no firmware image changed the firmware or the machine')
    print('ok: a file that is no firmware image is refused and changes nothing')

    # The first start's key layout: AZERTY by position where the browser's
    # keyboard is AZERTY (its layout map, or its language without one), else
    # by character.
    azerty = driver.execute_async_script('''
        const done = arguments[0];
        if (navigator.keyboard && navigator.keyboard.getLayoutMap)
          navigator.keyboard.getLayoutMap().then((m) => done(m.get('KeyQ') === 'a'), () => done(null));
        else done(null);''')
    if azerty is None:
        azerty = js('return navigator.language').lower().startswith('fr')
    first = js('return api.keyLayout()')
    if first != ('azerty-position' if azerty else 'character'):
        fail('a first start with %s keyboard took the key layout %s' % ('an AZERTY' if azerty else 'a non-AZERTY', first))
    print('ok: the first start takes the key layout %s from the browser\'s' % first)

    # 3. PRINT 6*7 as key events, AZERTY by position: the multiplication key
    # is where the US layout has the backslash.
    set_key_layout('azerty-position')
    screen = driver.find_element(By.ID, 'screen')
    screen.click()
    wait_for('the sound to start after the click', lambda: js('return soundRunning()'))
    print('ok: the machine ran silently until the first click, then with sound')
    wait_for('BASIC to wait for a key', lambda: 'Ok' in screen_text())
    type_keys(list('print 6\\7') + [Keys.RETURN])
    wait_for('42 on the screen', lambda: ' 42' in screen_text())
    time.sleep(0.3)
    js('api.setPaused(1); drawFrame();')
    _, _, expected = png_rgb(cli_picture('print.png', '--type', 'PRINT 6*7\\n',
                                         '--seconds', '3'))
    got = canvas_dots()
    cells = differing_cells(got, expected, 336)
    # The cursor blinks: at most its cell may differ.
    if len(cells) > 1:
        fail('the canvas differs from tavril-cli\'s picture in the cells %s' % sorted(cells)[:10])
    print('ok: PRINT 6*7 shows 42, the canvas as tavril-cli draws it (%d cell apart)' % len(cells))
    js('api.setPaused(0);')

    # By character: the US layout's characters (shifted ones too) are what
    # the VG5000 types.
    set_key_layout('character')
    screen.click()
    answers = screen_text().count(' 42')
    type_keys(list('print 6*7') + [Keys.RETURN])
    wait_for('42 typed by character', lambda: screen_text().count(' 42') == answers + 1)
    if 'print 6*7' not in screen_text().lower():
        fail('the line typed by character reads otherwise:\n' + screen_text())
    print('ok: print 6*7 typed by character shows 42')

    # 4. A tape made here: CLOAD, then RUN.
    listing = os.path.join(work, 'prog.txt')
    tape = os.path.join(work, 'prog.k7')
    with open(listing, 'w') as f:
        f.write('10 PRINT 7*191\n')
    subprocess.run([cli, 'tape', 'import', '--rom-dir', roms, listing, tape, 'PROG'], check=True,
                   stdout=subprocess.DEVNULL)
    driver.find_element(By.ID, 'media-input').send_keys(tape)
    wait_for('the tape in the status line', lambda: 'prog.k7' in js('return document.getElementById("status-1").textContent'))
    driver.find_element(By.ID, 'paste-panel').click()

    def paste(text, what, answer):
        field = driver.find_element(By.ID, 'paste-text')
        field.clear()
        field.send_keys(text)
        driver.find_element(By.ID, 'paste').click()
        wait_for(what, lambda: answer in screen_text())
        wait_for('the typing to end', lambda: not js('return pasting'))

    paste('CLOAD\nRUN\n', 'the program\'s output', '1337')
    print('ok: CLOAD then RUN runs the tape\'s program')

    # Text pasted after LPRINT reaches BASIC whole: the printer routine's
    # keyboard poll takes none of it.
    paste('LPRINT "X"\nPRINT 9*8\n', 'the answer after LPRINT', ' PRINT 9*8\n  72\n')
    print('ok: text pasted after LPRINT is typed whole')

    # 5. F11, a change, a reload, F8: the snapshot's screen is back.
    # The machine paused (Pause) while its screen is read and saved.
    screen.click()
    type_keys([Keys.PAUSE])
    wait_for('the pause', lambda: js('return api.paused()') == 1)
    saved_screen = screen_text()
    type_keys([Keys.F11])
    storage_saved()
    if '1337' not in saved_screen:
        fail('the screen changed before the snapshot')
    type_keys(list('print 5') + [Keys.RETURN])
    wait_for('a changed screen', lambda: ' 5\n' in screen_text())
    load()
    wait_for('BASIC after the reload (ROMs kept in the browser)', lambda: 'VG 5000 BASIC' in screen_text())
    driver.find_element(By.ID, 'screen').click()
    type_keys([Keys.PAUSE])
    type_keys([Keys.F8])
    wait_for('the snapshot restored', lambda: screen_text() == saved_screen)
    print('ok: the F11 snapshot survives a reload and F8 restores it')

    # 6. The screenshot download against tavril-cli's picture of that snapshot.
    snapshot = js('const p = api.lastSnapshot(); return p ? btoa(String.fromCharCode(...M.FS.readFile(p))) : "";')
    if not snapshot:
        fail('no snapshot file in the browser\'s storage')
    snapshot_file = os.path.join(work, 'snap.mrx')
    with open(snapshot_file, 'wb') as f:
        f.write(base64.b64decode(snapshot))
    driver.find_element(By.ID, 'screenshot').click()
    shot = wait_for('the screenshot download', lambda: [n for n in os.listdir(downloads) if n.endswith('.png')])
    time.sleep(0.5)
    with open(os.path.join(downloads, shot[0]), 'rb') as f:
        downloaded = f.read()
    expected = cli_picture('snap.png', '--snapshot-load', snapshot_file, '--frames', '0')
    if downloaded != expected:
        fail('the downloaded screenshot differs from tavril-cli\'s picture of the same snapshot')
    print('ok: the screenshot download equals tavril-cli\'s picture')

    # Fast-forward while the tape plays: a 250-line program read at the real
    # machine's tape speed loads unpaced, in a fraction of its real time.
    if js('return api.paused()'):
        driver.find_element(By.ID, 'pause').click()
    big_listing = os.path.join(work, 'big.txt')
    big_tape = os.path.join(work, 'big.k7')
    with open(big_listing, 'w') as f:
        for line in range(1, 251):
            f.write('%d REM %s\n' % (line, 'FAST FORWARD ' * 2))
    subprocess.run([cli, 'tape', 'import', '--rom-dir', roms, big_listing, big_tape, 'BIG'], check=True,
                   stdout=subprocess.DEVNULL)
    driver.find_element(By.ID, 'media-input').send_keys(big_tape)
    wait_for('the big tape in the status line', lambda: 'big.k7' in js('return document.getElementById("status-1").textContent'))
    driver.find_element(By.CSS_SELECTOR, '#settings-panel > summary').click()
    driver.find_element(By.CSS_SELECTOR, '#settings input[name=actual_speed]').click()
    driver.find_element(By.CSS_SELECTOR, '#settings button[type=submit]').click()
    wait_for('the tape at actual speed', lambda: js('return api.setting("actual_speed")') == 1)
    driver.find_element(By.CSS_SELECTOR, '#settings-panel > summary').click()
    driver.find_element(By.ID, 'fast-forward-tape').click()
    type_keys(list('cload') + [Keys.RETURN])
    start = js('return [api.emulatedSeconds(), performance.now()]')
    wait_for('the big tape loaded', lambda: re.search(r'BIG\s+Ok', screen_text()))
    end = js('return [api.emulatedSeconds(), performance.now()]')
    load_speed = (end[0] - start[0]) / ((end[1] - start[1]) / 1000)
    if end[0] - start[0] < 10 or load_speed < 5:
        fail('the tape at actual speed took %.1f emulated seconds at %.1f times real time'
             % (end[0] - start[0], load_speed))
    print('ok: a 250-line tape at actual speed loads %.0f times faster than real time (%.1f emulated seconds)'
          % (load_speed, end[0] - start[0]))
    driver.find_element(By.ID, 'fast-forward-tape').click()

    # Maximum speed: the machine unpaced, many times real time, silent (no
    # sound queued), at most 50 frames a second drawn, the speed in the
    # status line; paced again when it is off. A program that prints keeps
    # every frame new.
    driver.find_element(By.CSS_SELECTOR, '#paste-panel > summary').click()
    driver.find_element(By.ID, 'paste-text').clear()
    driver.find_element(By.ID, 'paste-text').send_keys('10 PRINT I:I=I+1:GOTO 10\nRUN\n')
    driver.find_element(By.ID, 'paste').click()
    wait_for('the counting program', lambda: not js('return pasting'))
    paced, paced_frames = emulated_speed(2.0)
    if not 0.5 <= paced <= 1.25:
        fail('at 100 %% the machine ran at %.2f times real time' % paced)
    driver.find_element(By.ID, 'max-speed').click()
    wait_for('the machine unpaced', lambda: js('return fast'))
    queued = js('return sound.queuedUntil')
    unpaced, unpaced_frames = emulated_speed(2.0)
    if unpaced < 5:
        fail('at Maximum speed the machine ran at %.2f times real time only' % unpaced)
    if not 10 <= unpaced_frames <= 55:
        fail('at Maximum speed %.0f frames a second were drawn (at most 50 wanted)' % unpaced_frames)
    if js('return sound.queuedUntil') != queued:
        fail('sound was played while the machine ran unpaced')
    shown = wait_for('the speed in the status line', lambda: re.fullmatch(
        r'x \d+', js('return document.getElementById("status-speed").textContent')))
    # Off again with the desktop's shortcut, Alt+V.
    ActionChains(driver).key_down(Keys.ALT).key_down('v').pause(0.08).key_up('v').key_up(Keys.ALT).perform()
    wait_for('the machine paced again', lambda: not js('return fast'))
    if js('return document.getElementById("max-speed").checked'):
        fail('Alt+V left Maximum speed on')
    back, _ = emulated_speed(2.0)
    if not 0.5 <= back <= 1.25:
        fail('after Maximum speed the machine ran at %.2f times real time' % back)
    if js('return document.getElementById("status-speed").textContent'):
        fail('the speed stayed in the status line at 100 %')
    print('ok: Maximum speed ran %.0f times real time (%s shown, %.0f frames a second drawn against %.0f '
          'paced), %.2f and %.2f paced before and after' % (unpaced, shown.group(0), unpaced_frames,
                                                            paced_frames, paced, back))
    # The tape option on, then a reload: the page's choices come back.
    driver.find_element(By.ID, 'fast-forward-tape').click()
    storage_saved()
    load()
    wait_for('BASIC after the reload', lambda: 'VG 5000 BASIC' in screen_text())
    kept = js('return [api.keyLayout(), document.getElementById("max-speed").checked,'
              ' document.getElementById("fast-forward-tape").checked]')
    if kept != ['character', False, True]:
        fail('the key layout and speed choices came back from the storage as %s' % kept)
    print('ok: the key layout and the speed choices are kept in the browser')

    # 7. The program's own texts in the other language.
    english = table_text('menu_processor_pause', 'english')
    driver.find_element(By.ID, 'settings-panel').click()
    driver.find_element(By.CSS_SELECTOR, '#settings input[name=language][value="1"]').click()
    driver.find_element(By.CSS_SELECTOR, '#settings button[type=submit]').click()
    wait_for('the page in English', lambda: js('return document.getElementById("pause").textContent') == english)
    print('ok: the page shows the text table in English')

    # 8. Nothing but the page's own files was fetched, and the page's
    # Content-Security-Policy was never broken.
    origin = url.rsplit('/', 1)[0] + '/'
    fetched = js('return performance.getEntriesByType("resource").map((e) => e.name)') + [url]
    files = set(os.listdir(os.path.dirname(os.path.join(sys.argv[1], 'index.html'))))
    for name in fetched:
        if not name.startswith(origin) or name[len(origin):] not in files:
            fail('the page fetched ' + name)
    broken = [e['message'] for e in driver.get_log('browser') if 'Content Security Policy' in e['message']]
    if broken:
        fail('the Content-Security-Policy was broken: ' + broken[0])
    print('ok: only the page\'s own files were fetched (%d), no policy broken' % len(set(fetched)))


if __name__ == '__main__':
    main()
