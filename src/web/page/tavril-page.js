// The page: a thin front end over the machine's C API (tavril.js). It keeps
// the machine's working folder in the browser's storage, draws the frames on
// the canvas, plays the samples through WebAudio and turns the page's
// events into calls of the API.
'use strict';

const ROOT = '/tavril';        // the working folder, kept in IndexedDB
const SCRATCH = '/scratch';    // files made for a download, not kept
const BUFFERS_AHEAD = 4;       // sound buffers queued to the audio device
const MAX_BUFFERS_BEHIND = 8;  // without sound: the most caught up after a stall
const PRINTER_REFRESH_MS = 1000;
const TICK_MS = 20;            // how often the page looks whether buffers are due
const MAX_SPEED_KEY = 'v';     // Alt with it: "Maximum speed", as on the desktop

// KeyCommand values returned by tavril_key.
const KeyCommand = {
  to_machine: 0, ignored: 1, toggle_pause: 2, program_reset: 3, white_on_black: 4,
  restore_snapshot: 5, open_debugger: 6, save_snapshot: 7, save_screenshot: 8,
  full_screen: 9, window_mode: 10,
};
// Keys the browser would otherwise act on.
const CAUGHT_KEYS = new Set(['Pause', 'Escape', 'F1', 'F8', 'F11', 'F12', 'PageUp', 'PageDown',
  'Tab', 'Backspace', 'Space', 'ArrowUp', 'ArrowDown', 'ArrowLeft', 'ArrowRight', 'Quote', 'Slash']);

let M = null;   // the module
let api = null; // its functions
const $ = (id) => document.getElementById(id);

function wrapApi() {
  const f = (name, ret, args) => M.cwrap(name, ret, args);
  return {
    boot: f('tavril_boot', null, ['string', 'number']),
    runBuffer: f('tavril_run_buffer', null, []),
    unpaced: f('tavril_unpaced', 'number', []),
    runStretch: f('tavril_run_stretch', 'number', []),
    speedText: f('tavril_speed_text', 'string', []),
    emulatedSeconds: f('tavril_emulated_seconds', 'number', []),
    framesDrawn: f('tavril_frames_drawn', 'number', []),
    speedChoice: f('tavril_speed_choice', 'number', ['number']),
    setSpeedChoice: f('tavril_set_speed_choice', null, ['number', 'number']),
    keyLayout: f('tavril_key_layout', 'string', []),
    setKeyLayout: f('tavril_set_key_layout', null, ['string']),
    samples: f('tavril_samples', 'number', []),
    samplesPerBuffer: f('tavril_samples_per_buffer', 'number', []),
    sampleRate: f('tavril_sample_rate', 'number', []),
    takeFrame: f('tavril_take_frame', 'number', []),
    framePixels: f('tavril_frame_pixels', 'number', []),
    frameWidth: f('tavril_frame_width', 'number', []),
    frameHeight: f('tavril_frame_height', 'number', []),
    doubleHeight: f('tavril_double_height', 'number', []),
    key: f('tavril_key', 'number', ['string', 'number', 'number', 'number']),
    setPaused: f('tavril_set_paused', null, ['number']),
    paused: f('tavril_paused', 'number', []),
    programReset: f('tavril_program_reset', null, []),
    hardReset: f('tavril_hard_reset', null, []),
    screenshot: f('tavril_screenshot', 'string', ['string', 'number']),
    firmwareKind: f('tavril_firmware_kind', 'number', ['string', 'number', 'number']),
    firmwareFileName: f('tavril_firmware_file_name', 'string', ['number']),
    mountTape: f('tavril_mount_tape', 'number', ['string']),
    unmountTape: f('tavril_unmount_tape', 'number', []),
    setTapeWritable: f('tavril_set_tape_writable', null, ['number']),
    tapeWind: f('tavril_tape_wind', null, ['number']),
    tapePrograms: f('tavril_tape_programs', 'string', []),
    flushMedia: f('tavril_flush_media', 'number', []),
    tapePath: f('tavril_tape_path', 'string', []),
    sdPath: f('tavril_sd_path', 'string', []),
    loadSd: f('tavril_load_sd', 'number', ['string']),
    unloadSd: f('tavril_unload_sd', null, []),
    loadCartridge: f('tavril_load_cartridge', 'number', ['string']),
    restoreSnapshot: f('tavril_restore_snapshot', 'number', ['string']),
    lastText: f('tavril_last_text', 'string', []),
    paste: f('tavril_paste', 'number', ['string', 'number']),
    pasteTick: f('tavril_paste_tick', 'number', []),
    pasteQuit: f('tavril_paste_quit', null, []),
    graphicKey: f('tavril_graphic_key', null, ['number', 'number']),
    keySlotCount: f('tavril_key_slot_count', 'number', []),
    keySlotName: f('tavril_key_slot_name', 'string', ['number']),
    status: f('tavril_status', 'string', ['number']),
    takeMediaChange: f('tavril_take_media_change', 'number', []),
    nextMessage: f('tavril_next_message', 'string', []),
    text: f('tavril_text', 'string', ['string']),
    setting: f('tavril_setting', 'number', ['string']),
    applySettings: f('tavril_apply_settings', null,
      ['number', 'number', 'number', 'number', 'number', 'number', 'number', 'number']),
    joystick: f('tavril_joystick', null, ['number', 'number', 'number', 'number']),
    printerFile: f('tavril_printer_file', 'string', []),
    screenText: f('tavril_screen_text', 'string', []),
    lastSnapshot: f('tavril_last_snapshot', 'string', []),
    setPictures: f('tavril_set_pictures', null, ['number']),
    saveSettings: f('tavril_save_settings', null, []),
    plainColours: f('tavril_plain_colours', null, ['number']),
  };
}

// ---------------------------------------------------------------------------
// Storage: the working folder is written to IndexedDB after each change.

let syncing = Promise.resolve();
function saveStorage() {
  // The settings (with the media's paths) and our options, as the desktop
  // program writes them at shutdown, so that the next visit starts alike.
  api.saveSettings();
  syncing = syncing.then(() => new Promise((resolve) => {
    M.FS.syncfs(false, (err) => { if (err) say(String(err)); resolve(); });
  }));
  return syncing;
}
function loadStorage() {
  return new Promise((resolve) => M.FS.syncfs(true, (err) => { if (err) say(String(err)); resolve(); }));
}
function ensureFolder(path) {
  try { M.FS.mkdir(path); } catch (e) { /* already there */ }
}
function fileExists(path) {
  try { M.FS.stat(path); return true; } catch (e) { return false; }
}

// ---------------------------------------------------------------------------
// Texts of the program's table, in the machine's language.

function label(name) {
  // Menu labels carry their shortcut after a run of spaces: the page shows
  // the label and keeps the shortcut in the title.
  return api.text(name).trim();
}
function applyTexts() {
  document.documentElement.lang = api.setting('language') === 1 ? 'en' : 'fr';
  for (const el of document.querySelectorAll('[data-text]')) {
    const full = label(el.dataset.text);
    const parts = full.split(/\s{2,}/);
    el.textContent = parts[0].replace(/\.\.\.$/, '');
    if (parts.length > 1) el.title = parts[parts.length - 1];
  }
}
function say(text) {
  if (!text) return;
  const li = document.createElement('li');
  li.textContent = text;
  const list = $('messages');
  list.prepend(li);
  while (list.children.length > 6) list.lastChild.remove();
}
function format(name, value) { return label(name).replace('%s', value); }

// ---------------------------------------------------------------------------
// Display

const screen = { canvas: null, ctx: null, frame: null, frameCtx: null, image: null };

function setupScreen() {
  const w = api.frameWidth();
  const h = api.frameHeight();
  screen.canvas = $('screen');
  screen.ctx = screen.canvas.getContext('2d');
  screen.ctx.imageSmoothingEnabled = false;
  screen.frame = document.createElement('canvas');
  screen.frame.width = w;
  screen.frame.height = h;
  screen.frameCtx = screen.frame.getContext('2d');
  screen.image = screen.frameCtx.createImageData(w, h);
  fitScreen();
  window.addEventListener('resize', fitScreen);
  document.addEventListener('fullscreenchange', fitScreen);
}

// The picture at its aspect (336 x 270 at 100 %), at the largest whole
// multiple of that size that fits, or any size in full screen.
function fitScreen() {
  const full = document.fullscreenElement != null;
  const room = full ? window.innerWidth : document.body.clientWidth;
  const roomH = full ? window.innerHeight : Math.max(270, window.innerHeight - 160);
  let scale = Math.min(room / 336, roomH / 270);
  // Whole steps where there is room for two or more; a small screen (a
  // phone) gets all its width, still without smoothing.
  if (!full && scale >= 2) scale = Math.floor(scale);
  screen.canvas.style.width = Math.floor(336 * scale) + 'px';
  screen.canvas.style.height = Math.floor(270 * scale) + 'px';
}

function drawFrame() {
  const bytes = api.framePixels();
  screen.image.data.set(M.HEAPU8.subarray(bytes, bytes + screen.image.data.length));
  screen.frameCtx.putImageData(screen.image, 0, 0);
  const w = screen.frame.width;
  const h = screen.frame.height;
  if (api.doubleHeight()) screen.ctx.drawImage(screen.frame, 0, 5, w, 135, 0, 0, w, h);
  else screen.ctx.drawImage(screen.frame, 0, 0);
}

function setFullScreen(on) {
  if (on && !document.fullscreenElement) $('screen-box').requestFullscreen().catch(() => {});
  if (!on && document.fullscreenElement) document.exitFullscreen().catch(() => {});
}

// ---------------------------------------------------------------------------
// Sound and pacing: with sound the audio device's clock paces the machine
// (a few buffers queued ahead); before the first click or key (the
// browser's autoplay rule) the machine runs silently by the clock.

const sound = { ctx: null, queuedUntil: 0 };
const clock = { start: 0, buffers: 0 };

function startSound() {
  if (sound.ctx) return;
  try {
    sound.ctx = new AudioContext({ sampleRate: api.sampleRate() });
  } catch (e) {
    say(String(e));
    return;
  }
  sound.ctx.resume();
  sound.queuedUntil = 0;
  $('sound-note').classList.add('hidden');
}

function soundRunning() { return sound.ctx && sound.ctx.state === 'running'; }

// How many buffers of emulated time are due now at the sound's pace (fast
// forward runs in stretches instead: runFast).
function buffersDue(now) {
  if (soundRunning()) {
    const bufferSeconds = api.samplesPerBuffer() / api.sampleRate();
    const ahead = Math.max(0, sound.queuedUntil - sound.ctx.currentTime);
    return Math.max(0, BUFFERS_AHEAD - Math.floor(ahead / bufferSeconds));
  }
  const bufferMs = 1000 * api.samplesPerBuffer() / api.sampleRate();
  const due = Math.floor((now - clock.start) / bufferMs);
  if (due - clock.buffers > MAX_BUFFERS_BEHIND) clock.buffers = due - MAX_BUFFERS_BEHIND;
  return Math.max(0, due - clock.buffers);
}

function playBuffer() {
  const n = api.samplesPerBuffer();
  const buffer = sound.ctx.createBuffer(1, n, api.sampleRate());
  const out = buffer.getChannelData(0);
  const at = api.samples();
  for (let i = 0; i < n; i++) out[i] = (M.HEAPU8[at + i] - 128) / 128;
  const source = sound.ctx.createBufferSource();
  source.buffer = buffer;
  source.connect(sound.ctx.destination);
  const when = Math.max(sound.queuedUntil, sound.ctx.currentTime + 0.01);
  source.start(when);
  sound.queuedUntil = when + n / api.sampleRate();
}

// Fast-forward ("Maximum speed", or the tape option while the tape plays):
// while the machine says it runs unpaced, one stretch of it after another
// with the page's events between them (a message to the page's own port is
// not held back as a timer is), no sound, the frames it draws shown.
let fast = false;
const fastPort = new MessageChannel();
function runFast() {
  if (!api.unpaced()) {
    fast = false;
    // Back at the sound's pace: no race to catch up the time spent unpaced.
    clock.start = performance.now();
    clock.buffers = 0;
    return;
  }
  api.runStretch();
  afterRun();
  fastPort.port2.postMessage(0);
}
fastPort.port1.onmessage = runFast;

let pasting = false; // "paste text" is typing
function tick() {
  const now = performance.now();
  if (pasting && !api.pasteTick()) {
    pasting = false;
    drawSoon();
  }
  if (!fast && api.unpaced()) {
    fast = true;
    fastPort.port2.postMessage(0);
  }
  if (fast) {
    pollGamepadsDue(now);
    return;
  }
  const due = buffersDue(now);
  const withSound = soundRunning();
  for (let i = 0; i < due; i++) {
    api.runBuffer();
    if (withSound) playBuffer(); else clock.buffers++;
  }
  if (due > 0) afterRun();
  pollGamepadsDue(now);
}

// A frame that differs from the one shown is drawn at the next display
// refresh; nothing is asked of the browser while the picture stays the same.
let frameWaiting = false;
function drawSoon() {
  if (frameWaiting) return;
  frameWaiting = true;
  requestAnimationFrame(() => { frameWaiting = false; drawFrame(); });
}
function afterRun() {
  if (api.takeFrame()) drawSoon();
  for (let m = api.nextMessage(); m; m = api.nextMessage()) say(m);
  if (api.takeMediaChange()) refreshPanels();
}

// ---------------------------------------------------------------------------
// Status line and panels

let lastCounter = '';
function refreshPanels() {
  for (let i = 0; i < 4; i++) $('status-' + i).textContent = api.status(i);
  $('status-speed').textContent = api.speedText();
  const counter = api.status(1);
  $('tape-counter').textContent = counter;
  if (counter !== lastCounter) {
    lastCounter = counter;
    $('tape-programs').textContent = api.tapePrograms();
  }
  $('pause').classList.toggle('on', api.paused() === 1);
  $('tape-writable').checked = api.setting('tape_writable') === 1;
}

function showPrinter() {
  const path = api.printerFile();
  $('printer-output').textContent = fileExists(path)
    ? new TextDecoder('windows-1252').decode(M.FS.readFile(path)) : '';
}

// ---------------------------------------------------------------------------
// Downloads

function download(bytes, name, type) {
  const url = URL.createObjectURL(new Blob([bytes], { type }));
  const a = document.createElement('a');
  a.href = url;
  a.download = name;
  document.body.append(a);
  a.click();
  a.remove();
  setTimeout(() => URL.revokeObjectURL(url), 10000);
}

function downloadFile(path, type) {
  if (!path || !fileExists(path)) return;
  download(M.FS.readFile(path), path.split('/').pop(), type);
}

let screenshotNumber = 0;
function screenshot(bmp) {
  const ext = bmp ? '.bmp' : '.png';
  const path = SCRATCH + '/tavril' + String(++screenshotNumber).padStart(2, '0') + ext;
  const written = api.screenshot(path, bmp ? 1 : 0);
  if (!written) return say(label('screenshot_error'));
  download(M.FS.readFile(path), path.split('/').pop(), bmp ? 'image/bmp' : 'image/png');
  M.FS.unlink(path);
}

// ---------------------------------------------------------------------------
// Commands and keys

function command(kind) {
  switch (kind) {
    case KeyCommand.save_snapshot: saveStorage(); break;
    case KeyCommand.save_screenshot: screenshot(false); break;
    case KeyCommand.full_screen: setFullScreen(true); break;
    case KeyCommand.window_mode: setFullScreen(false); break;
    default: break;
  }
  afterRun();
  drawFrame();
}

// The character a key types in the browser's layout (its KeyboardEvent.key
// when that is one character), 0 for a key that types none (Enter, the
// arrows, a dead key...): such keys go by position in every key layout.
function typedCharacter(e) {
  return [...e.key].length === 1 ? e.key.codePointAt(0) : 0;
}

// Keys through the key layout of the settings (by position, or by the
// character typed); the machine gets one press however long the key is held.
function onKey(e, pressed) {
  if (e.target instanceof HTMLInputElement || e.target instanceof HTMLTextAreaElement) return;
  startSound();
  if (CAUGHT_KEYS.has(e.code) || e.target === screen.canvas) e.preventDefault();
  // While "paste text" types, the keyboard is its own (Quit stops it).
  if (e.repeat || pasting) return;
  // "Maximum speed" has the desktop's Alt shortcut; with Alt held no key
  // reaches the machine.
  if (pressed && e.altKey && e.key.toLowerCase() === MAX_SPEED_KEY) {
    e.preventDefault();
    $('max-speed').checked = !$('max-speed').checked;
    speedChoiceChanged();
    return;
  }
  const result = api.key(e.code, pressed ? 1 : 0, e.altKey ? 1 : 0, typedCharacter(e));
  if (pressed) command(result);
}

// The joysticks from the first two gamepads: the left stick or the cross,
// and any button.
const GAMEPAD_POLL_MS = 20;
let gamepadsConnected = 0;
let gamepadsPolled = 0;
window.addEventListener('gamepadconnected', () => { gamepadsConnected++; });
window.addEventListener('gamepaddisconnected', () => { gamepadsConnected = Math.max(0, gamepadsConnected - 1); });
const gamepadState = [null, null];
function pollGamepadsDue(now) {
  if (gamepadsConnected > 0 && now - gamepadsPolled >= GAMEPAD_POLL_MS) {
    gamepadsPolled = now;
    pollGamepads();
  }
}
function pollGamepads() {
  if (!navigator.getGamepads) return;
  const pads = navigator.getGamepads();
  let index = 0;
  for (const pad of pads) {
    if (!pad || index > 1) continue;
    let x = pad.axes[0] || 0;
    let y = pad.axes[1] || 0;
    const pressed = (b) => pad.buttons[b] && pad.buttons[b].pressed;
    if (pressed(14)) x = -1;
    if (pressed(15)) x = 1;
    if (pressed(12)) y = -1;
    if (pressed(13)) y = 1;
    const fire = pad.buttons.slice(0, 4).some((b) => b.pressed) ? 1 : 0;
    const state = [Math.round(x * 32767), Math.round(y * 32767), fire].join();
    if (state !== gamepadState[index]) {
      gamepadState[index] = state;
      api.joystick(index, Math.round(x * 32767), Math.round(y * 32767), fire);
    }
    index++;
  }
}

function buildKeyboard() {
  const box = $('keys');
  box.textContent = '';
  for (let slot = 0; slot < api.keySlotCount(); slot++) {
    const b = document.createElement('button');
    b.textContent = api.keySlotName(slot);
    const down = (e) => { e.preventDefault(); startSound(); api.graphicKey(slot, 1); };
    const up = (e) => { e.preventDefault(); api.graphicKey(slot, 0); };
    b.addEventListener('pointerdown', down);
    b.addEventListener('pointerup', up);
    box.append(b);
  }
}

// ---------------------------------------------------------------------------
// Files given by the picker or dropped on the page

// The firmware kind of a file's bytes (by CRC32, or by its plain name as on
// the desktop), -1 for none.
function firmwareKindOf(name, bytes) {
  const at = M._malloc(bytes.length || 1);
  M.HEAPU8.set(bytes, at);
  const kind = api.firmwareKind(name, at, bytes.length);
  M._free(at);
  return kind;
}

// A firmware image kept in the working folder's roms, for this machine and
// the next visits.
function keepFirmware(name, kind, bytes) {
  M.FS.writeFile(ROOT + '/' + api.firmwareFileName(kind), bytes);
  say(format('web_firmware_kept', name));
}

// A medium written into the working folder under its own name and given to
// the machine's command for it. What the machine changed in the media it
// holds is written back first, so that a file of the same name given again
// replaces it.
function giveMedium(name, bytes) {
  const lower = name.toLowerCase();
  const path = ROOT + '/' + name;
  api.flushMedia();
  if (lower.endsWith('.k7')) {
    M.FS.writeFile(path, bytes);
    if (!api.mountTape(path)) say(format('web_file_refused', name));
  } else if (lower.endsWith('.sd')) {
    M.FS.writeFile(path, bytes);
    if (!api.loadSd(path)) say(format('web_file_refused', name));
  } else if (lower.endsWith('.bin')) {
    M.FS.writeFile(path, bytes);
    if (!api.loadCartridge(path)) say(format('web_file_refused', name));
  } else if (lower.endsWith('.mrx')) {
    const scratch = SCRATCH + '/' + name;
    M.FS.writeFile(scratch, bytes);
    if (!api.restoreSnapshot(scratch)) say(format('web_file_refused', name) + ' ' + api.lastText());
    M.FS.unlink(scratch);
  } else {
    say(format('web_file_refused', name));
  }
}

// Files from the pickers or dropped on the page: firmware images first (the
// machine is then built anew), then the media in the order given. A .bin
// that is a firmware image is firmware; a .rom that is none is refused.
async function giveFiles(files) {
  const given = [];
  for (const f of Array.from(files))
    given.push({ name: f.name.replace(/[\/\\]/g, '_'), bytes: new Uint8Array(await f.arrayBuffer()) });
  const firmware = [];
  const media = [];
  for (const f of given) {
    const kind = firmwareKindOf(f.name, f.bytes);
    if (kind >= 0) {
      firmware.push({ ...f, kind });
    } else if (/\.rom$/i.test(f.name)) {
      say(format('web_firmware_unknown', f.name));
    } else {
      media.push(f);
    }
  }
  if (firmware.length > 0) {
    // What the machine said of its missing firmware is old news now.
    $('messages').textContent = '';
    for (const f of firmware) keepFirmware(f.name, f.kind, f.bytes);
    await reboot();
  }
  for (const f of media) giveMedium(f.name, f.bytes);
  afterRun();
  refreshPanels();
  await saveStorage();
}

async function reboot() {
  api.boot(ROOT, await systemIsAzerty());
  applyTexts();
  buildKeyboard();
  readSettingsForm();
  afterRun();
  refreshPanels();
  await saveStorage();
}

// ---------------------------------------------------------------------------
// Settings

function readSettingsForm() {
  const form = $('settings');
  for (const name of ['language', 'rom', 'ram']) {
    const value = String(api.setting(name));
    for (const r of form.elements[name]) r.checked = r.value === value;
  }
  form.elements.sd.checked = api.setting('sd') === 1;
  form.elements.tape_sound.checked = api.setting('tape_sound') === 1;
  form.elements.actual_speed.checked = api.setting('actual_speed') === 1;
  form.elements.khz.value = api.setting('khz');
  form.elements.volume.value = api.setting('volume');
  form.elements.key_layout.value = api.keyLayout();
  $('max-speed').checked = api.speedChoice(0) === 1;
  $('fast-forward-tape').checked = api.speedChoice(1) === 1;
}

// The two speed choices as their checks show them, kept in our options.
function speedChoiceChanged() {
  api.setSpeedChoice($('max-speed').checked ? 1 : 0, $('fast-forward-tape').checked ? 1 : 0);
  refreshPanels();
  saveStorage();
}

// Whether the browser's keyboard is AZERTY, for a first start's key layout:
// from the layout map where the browser gives one, else from its language.
async function systemIsAzerty() {
  if (navigator.keyboard && navigator.keyboard.getLayoutMap) {
    try {
      const q = (await navigator.keyboard.getLayoutMap()).get('KeyQ');
      if (q) return q.toLowerCase() === 'a' ? 1 : 0;
    } catch (e) { /* not allowed here: the language decides */ }
  }
  return /^fr\b/i.test(navigator.language || '') ? 1 : 0;
}

async function applySettingsForm(e) {
  e.preventDefault();
  const f = $('settings').elements;
  api.setKeyLayout(f.key_layout.value);
  api.applySettings(Number(f.language.value), Number(f.rom.value), Number(f.ram.value),
    Number(f.khz.value) || 4000, Number(f.volume.value), f.sd.checked ? 1 : 0, f.tape_sound.checked ? 1 : 0,
    f.actual_speed.checked ? 1 : 0);
  applyTexts();
  readSettingsForm();
  afterRun();
  refreshPanels();
  await saveStorage();
}

// ---------------------------------------------------------------------------

function wireControls() {
  const on = (id, f) => $(id).addEventListener('click', () => { startSound(); f(); screen.canvas.focus(); });
  on('pause', () => { api.setPaused(api.paused() ? 0 : 1); afterRun(); refreshPanels(); });
  on('program-reset', () => api.programReset());
  on('hard-reset', () => { api.hardReset(); afterRun(); });
  on('snapshot-save', () => command(api.key('F11', 1, 0, 0)));
  on('snapshot-restore', () => command(api.key('F8', 1, 0, 0)));
  on('screenshot', () => screenshot(false));
  on('screenshot-bmp', () => screenshot(true));
  on('full-screen', () => setFullScreen(true));
  // F1's button: plain colours while it is held.
  $('plain-colours').addEventListener('pointerdown', () => { api.plainColours(1); drawSoon(); });
  for (const up of ['pointerup', 'pointerleave'])
    $('plain-colours').addEventListener(up, () => { api.plainColours(0); drawSoon(); });
  // The printer's lines as they come, while its panel is open.
  setInterval(() => { if ($('printer-panel').open) showPrinter(); }, PRINTER_REFRESH_MS);
  on('tape-unload', async () => { api.unmountTape(); afterRun(); refreshPanels(); await saveStorage(); });
  on('tape-download', async () => { api.flushMedia(); await saveStorage(); downloadFile(api.tapePath(), 'application/octet-stream'); });
  on('sd-unload', async () => { api.unloadSd(); afterRun(); refreshPanels(); await saveStorage(); });
  on('sd-download', async () => { api.flushMedia(); await saveStorage(); downloadFile(api.sdPath(), 'application/octet-stream'); });
  on('paste', () => {
    if (api.paste($('paste-text').value.replace(/\r\n?/g, '\n'), $('paste-refresh').checked ? 1 : 0)) pasting = true;
    afterRun();
  });
  on('paste-quit', () => { api.pasteQuit(); pasting = false; afterRun(); drawSoon(); });
  on('printer-download', () => downloadFile(api.printerFile(), 'text/plain'));
  $('printer-panel').addEventListener('toggle', showPrinter);
  $('tape-writable').addEventListener('change', (e) => { api.setTapeWritable(e.target.checked ? 1 : 0); refreshPanels(); });
  for (const b of document.querySelectorAll('[data-wind]'))
    b.addEventListener('click', () => { api.tapeWind(Number(b.dataset.wind)); refreshPanels(); });
  $('settings').addEventListener('submit', applySettingsForm);
  for (const id of ['max-speed', 'fast-forward-tape']) {
    $(id).addEventListener('change', () => { speedChoiceChanged(); screen.canvas.focus(); });
  }
  $('firmware-input').addEventListener('change', (e) => giveFiles(e.target.files).then(() => { e.target.value = ''; }));
  $('media-input').addEventListener('change', (e) => giveFiles(e.target.files).then(() => { e.target.value = ''; }));
  document.addEventListener('dragover', (e) => e.preventDefault());
  document.addEventListener('drop', (e) => { e.preventDefault(); giveFiles(e.dataTransfer.files); });
  document.addEventListener('keydown', (e) => onKey(e, true));
  document.addEventListener('keyup', (e) => onKey(e, false));
  document.addEventListener('pointerdown', startSound);
  // What the machine changed in its files is kept when the page goes.
  document.addEventListener('visibilitychange', () => {
    const hidden = document.visibilityState === 'hidden';
    api.setPictures(hidden ? 0 : 1);
    if (hidden) { api.flushMedia(); saveStorage(); }
  });
}

async function main() {
  M = await createTavril({ print: (t) => console.log(t), printErr: (t) => console.log(t) });
  api = wrapApi();
  ensureFolder(ROOT);
  ensureFolder(SCRATCH);
  M.FS.mount(M.IDBFS, {}, ROOT);
  await loadStorage();
  ensureFolder(ROOT + '/roms');
  api.boot(ROOT, await systemIsAzerty());
  setupScreen();
  applyTexts();
  buildKeyboard();
  readSettingsForm();
  wireControls();
  clock.start = performance.now();
  setInterval(tick, TICK_MS);
  screen.canvas.focus();
  document.body.dataset.ready = '1';
}

main();
