#!/usr/bin/env python3
"""The web page against the desktop program and the native build (see
bench/README.md): the page's transfer size, the WebAssembly machine's unpaced
speed against tavril-cli bench's, and the processor time of headless chromium
running the page at 100 % against the desktop program's over the same time;
and the page at "Maximum speed" (unpaced in stretches between its events,
frames drawn 50 a second) against tavril-cli's unpaced run of the same work.

usage: web_bench.py PAGE_DIR BUILD_DIR ROM_DIR SECONDS"""
import functools
import gzip
import http.server
import os
import re
import shutil
import subprocess
import sys
import tempfile
import threading
import time

from selenium import webdriver
from selenium.webdriver.chrome.options import Options
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.by import By

PAGE_FILES = ['index.html', 'tavril-page.js', 'tavril-page.css', 'manifest.webmanifest',
              'tavril-128.png', 'tavril.js', 'tavril.wasm']
BENCH_SECONDS = 60.0  # emulated, as tavril-cli bench
RUNS = 3
BUSY_PROGRAM = '10 A=A+1:GOTO 10\nRUN\n'
BUSY_SECONDS = 600.0  # emulated, the program typed at the prompt first
MAX_SPEED_SECONDS = 10.0  # wall, the page at "Maximum speed"


def clock_ticks(pids):
    """User + system processor time of the processes, in seconds."""
    total = 0
    for pid in pids:
        try:
            with open('/proc/%d/stat' % pid) as f:
                fields = f.read().rsplit(')', 1)[1].split()
            total += int(fields[11]) + int(fields[12])
        except (OSError, IndexError):
            pass
    return total / os.sysconf('SC_CLK_TCK')


def descendants(root):
    children = {}
    for entry in os.listdir('/proc'):
        if entry.isdigit():
            try:
                with open('/proc/%s/stat' % entry) as f:
                    ppid = int(f.read().rsplit(')', 1)[1].split()[1])
                children.setdefault(ppid, []).append(int(entry))
            except (OSError, IndexError, ValueError):
                pass
    out, todo = [], [root]
    while todo:
        p = todo.pop()
        for c in children.get(p, []):
            out.append(c)
            todo.append(c)
    return out


def main():
    page, build, roms, seconds = sys.argv[1], sys.argv[2], sys.argv[3], float(sys.argv[4])
    raw = sum(os.path.getsize(os.path.join(page, f)) for f in PAGE_FILES)
    packed = sum(len(gzip.compress(open(os.path.join(page, f), 'rb').read(), 9)) for f in PAGE_FILES)
    print('transfer size before firmware: %.1f KB, %.1f KB with gzip -9 (goals 600 and 250)'
          % (raw / 1000, packed / 1000))

    work = tempfile.mkdtemp(prefix='tavril-web-bench-')

    def native_run():
        out = subprocess.run([os.path.join(build, 'bin', 'tavril-cli'), 'bench', '--seconds',
                              str(BENCH_SECONDS), '--rom-dir', roms], capture_output=True, text=True,
                             check=True).stdout
        return float(re.search(r'([0-9.]+) emulated seconds per second', out).group(1))
    # Best of three on each side: the machine may be shared.
    native_speed = max(native_run() for _ in range(RUNS))

    def native_busy_run():
        start = time.monotonic()
        subprocess.run([os.path.join(build, 'bin', 'tavril-cli'), 'run', '--rom-dir', roms, '--workdir', work,
                        '--type', BUSY_PROGRAM.replace('\n', '\\n'), '--seconds', str(BUSY_SECONDS)],
                       check=True, stdout=subprocess.DEVNULL)
        return BUSY_SECONDS / (time.monotonic() - start)
    native_busy = max(native_busy_run() for _ in range(RUNS))

    class Quiet(http.server.SimpleHTTPRequestHandler):
        def log_message(self, *args):
            pass
    server = http.server.ThreadingHTTPServer(('127.0.0.1', 0), functools.partial(Quiet, directory=page))
    threading.Thread(target=server.serve_forever, daemon=True).start()
    options = Options()
    options.binary_location = shutil.which('chromium')
    for a in ['--headless=new', '--no-sandbox', '--window-size=1400,1000',
              '--user-data-dir=' + os.path.join(work, 'profile')]:
        options.add_argument(a)
    service = Service(shutil.which('chromedriver'))
    driver = webdriver.Chrome(service=service, options=options)
    try:
        driver.get('http://127.0.0.1:%d/index.html' % server.server_address[1])
        while driver.execute_script('return document.body.dataset.ready') != '1':
            time.sleep(0.1)
        driver.find_element(By.ID, 'firmware-input').send_keys(
            os.path.join(roms, 'basic11.rom') + '\n' + os.path.join(roms, 'charset.rom'))
        while 'BASIC' not in driver.execute_script('return api.screenText()'):
            time.sleep(0.1)

        # The machine at 100 %, paced by the page's clock, for the wall time.
        pids = descendants(service.process.pid)
        before = clock_ticks(pids)
        time.sleep(seconds)
        browser_cpu = clock_ticks(pids) - before

        # Unpaced, as tavril-cli bench: no pictures, then with them.
        def unpaced(pictures, seconds=BENCH_SECONDS):
            return driver.execute_script('''
                const buffers = Math.round(arguments[0] * api.sampleRate() / api.samplesPerBuffer());
                api.setPictures(arguments[1]);
                const start = performance.now();
                for (let i = 0; i < buffers; i++) api.runBuffer();
                const wall = (performance.now() - start) / 1000;
                api.setPictures(1);
                return buffers * api.samplesPerBuffer() / api.sampleRate() / wall;''', seconds, pictures)
        wasm_speed = max(unpaced(0) for _ in range(RUNS))
        wasm_pictures = max(unpaced(1) for _ in range(RUNS))

        # The page's own running at "Maximum speed", as the user turns it on.
        def max_speed():
            box = driver.find_element(By.ID, 'max-speed')
            box.click()
            while not driver.execute_script('return fast'):
                time.sleep(0.05)
            time.sleep(1.0)  # past the first speed figure
            measure = 'return [api.emulatedSeconds(), performance.now()]'
            start = driver.execute_script(measure)
            time.sleep(MAX_SPEED_SECONDS)
            end = driver.execute_script(measure)
            shown = driver.execute_script('return document.getElementById("status-speed").textContent')
            box.click()
            while driver.execute_script('return fast'):
                time.sleep(0.05)
            return (end[0] - start[0]) / ((end[1] - start[1]) / 1000), shown
        page_idle, page_idle_shown = max_speed()
        # A BASIC loop running: the processor busy, no HALT to skip.
        driver.execute_script('document.getElementById("paste-text").value = arguments[0];'
                              'document.getElementById("paste").click();', BUSY_PROGRAM)
        while driver.execute_script('return pasting'):
            time.sleep(0.1)
        wasm_busy = max(unpaced(0, BUSY_SECONDS) for _ in range(RUNS))
        page_busy, page_busy_shown = max_speed()
    finally:
        driver.quit()
        server.shutdown()
        shutil.rmtree(work, ignore_errors=True)

    print('unpaced: WebAssembly %.1f, native %.1f emulated seconds per second: %.2f of native '
          '(goal at least 0.5); %.1f with every frame drawn for the canvas'
          % (wasm_speed, native_speed, wasm_speed / native_speed, wasm_pictures))
    print('busy BASIC loop unpaced: WebAssembly %.1f, native %.1f emulated seconds per second: %.2f of native'
          % (wasm_busy, native_busy, wasm_busy / native_busy))
    print('Maximum speed in the page, BASIC at its prompt: %.1f emulated seconds per second ("%s" shown), '
          'tavril-cli bench %.1f: %.2f of it' % (page_idle, page_idle_shown, native_speed, page_idle / native_speed))
    print('Maximum speed in the page, busy BASIC loop: %.1f emulated seconds per second ("%s" shown), '
          'tavril-cli run %.1f: %.2f of it' % (page_busy, page_busy_shown, native_busy, page_busy / native_busy))
    print('BROWSER_CPU %.2f' % browser_cpu)


if __name__ == '__main__':
    main()
