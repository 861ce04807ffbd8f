'use strict';

// The web remote: one page, one WebSocket. What the page shows of a unit is only what the
// server pushes; a click sends a command and waits for the server to report the result.

const TOKEN_KEY = 'rvx.session';
const UNIT_KEY = 'rvx.unit';
const MIN_DB = -127.5;
const MAX_DB = 0;
const STEP_DB = 0.5;
const BACKOFF_S = [1, 2, 4, 8, 10];
// If an accepted attenuation never comes back as a state push, the sliders go back to the
// unit's reported value after this long instead of showing a value the unit does not have.
const RESYNC_MS = 3000;
// A drag sends the value under the finger at most this often (the latest wins), and once more
// when the finger lifts: a level can be ridden by ear without flooding the unit.
const DRAG_SEND_MS = 100;
const NOT_CONNECTED_TEXT = 'Not connected to the program. Reconnecting...';
// A unit's name as the page draws it: each bidirectional control (U+061C, U+200E, U+200F,
// U+202A to U+202E, U+2066 to U+2069) as '?', as the program's window, log and command line
// show it, so a name cannot reverse itself or what is drawn around it. Each name also sits in an
// element of its own with dir="auto"; inside a sentence, between FSI and PDI, the same isolation.
// The server sends names as the units hold them.
const BIDI_CONTROLS = /[\u061c\u200e\u200f\u202a-\u202e\u2066-\u2069]/g;

const el = {};

const app = {
  mode: 'connecting',
  ws: null,
  token: null,
  hasSession: false,
  pendingLogin: null,
  reconnectAttempt: 0,
  reconnectTimer: 0,
  lost: false,
  // False from a lost socket until the next list: what the page last heard of the links.
  listFresh: false,
  units: [],
  chosenKey: null,
  watchedKey: null,
  state: null,
  pendingDb: null,
  resyncTimer: 0,
  dragging: false,
  dragDb: null,
  dragTimer: 0,
  dragSentAt: -Infinity,
  editing: false,
  recallName: null,
  nextRef: 1,
  pending: new Map(),
  // The program's system, once it has told the page of one: the banner's alerts, and the overview
  // while the System screen shows it.
  system: { present: false, summary: '', unacknowledged: 0, alerts: [], units: [], open: false },
};

// ---- storage --------------------------------------------------------------------------
// Storage can throw (private browsing, disabled storage); the page still works without it.

function storageGet(key) {
  try {
    return window.localStorage.getItem(key);
  } catch (e) {
    return null;
  }
}

function storageSet(key, value) {
  try {
    if (value === null) window.localStorage.removeItem(key);
    else window.localStorage.setItem(key, value);
  } catch (e) {
    // Nothing to do: the value lives on in memory for this page's life.
  }
}

function saveToken(token) {
  app.token = token;
  storageSet(TOKEN_KEY, token);
}

function dropToken() {
  app.token = null;
  storageSet(TOKEN_KEY, null);
}

// ---- small helpers --------------------------------------------------------------------

function roundDb(db) {
  const stepped = Math.round(db / STEP_DB) * STEP_DB;
  return Math.min(MAX_DB, Math.max(MIN_DB, stepped));
}

function formatDb(db) {
  return `${(db === 0 ? 0 : db).toFixed(1)} dB`;
}

function shownName(name) {
  return String(name).replace(BIDI_CONTROLS, '?');
}

function nameInSentence(name) {
  return `\u2068${shownName(name)}\u2069`;
}

function setStatus(text, isError) {
  el.status.textContent = text;
  el.status.classList.toggle('error', Boolean(isError));
}

function setMode(mode) {
  app.mode = mode;
  document.body.dataset.state = mode;
  el.connecting.hidden = mode !== 'connecting';
  el.codeScreen.hidden = mode !== 'code';
  if (mode !== 'remote') app.system.open = false;
  el.remote.hidden = mode !== 'remote' || app.system.open;
  el.systemScreen.hidden = mode !== 'remote' || !app.system.open;
  el.attenuationBar.hidden = mode !== 'remote' || app.system.open;
  if (mode !== 'remote') showNotConnected(false);
  renderBanner();
}

function showNotConnected(shown) {
  el.connection.textContent = shown ? NOT_CONNECTED_TEXT : '';
  el.connection.hidden = !shown;
}

function chosenUnit() {
  return app.units.find((u) => String(u.id) === app.chosenKey) || null;
}

function controlsEnabled() {
  const unit = chosenUnit();
  return Boolean(app.hasSession && unit && unit.linked && app.state);
}

// ---- connection -----------------------------------------------------------------------

function socketUrl() {
  const scheme = location.protocol === 'https:' ? 'wss://' : 'ws://';
  return `${scheme}${location.host}/live`;
}

function socketOpen() {
  return app.ws !== null && app.ws.readyState === WebSocket.OPEN;
}

function openSocket() {
  clearTimeout(app.reconnectTimer);
  app.reconnectTimer = 0;
  let ws;
  try {
    ws = new WebSocket(socketUrl());
  } catch (e) {
    // Only a page not served by the program (no host) gets here; treat it as a lost socket.
    app.ws = null;
    window.setTimeout(() => onSocketClosed(), 0);
    return;
  }
  app.ws = ws;
  // Events of a socket that was already replaced must not touch the page.
  ws.addEventListener('open', () => { if (ws === app.ws) onSocketOpen(); });
  ws.addEventListener('message', (ev) => { if (ws === app.ws) onSocketMessage(ev.data); });
  ws.addEventListener('close', () => { if (ws === app.ws) onSocketClosed(); });
}

function sendRaw(message) {
  if (!socketOpen()) return false;
  app.ws.send(JSON.stringify(message));
  return true;
}

function onSocketOpen() {
  if (app.pendingLogin !== null) {
    sendRaw({ type: 'login', code: app.pendingLogin });
  } else if (app.token) {
    sendRaw({ type: 'resume', token: app.token });
  }
}

function onSocketClosed() {
  app.ws = null;
  app.hasSession = false;
  app.watchedKey = null;
  failPending();

  if (app.mode === 'code') {
    // On the code screen a new socket is opened by the next Connect.
    if (app.pendingLogin !== null) {
      app.pendingLogin = null;
      showCodeError('Cannot reach the program. Try again.');
    }
    setConnectBusy(false);
    return;
  }
  if (app.mode === 'remote') {
    // The latest outcome stays in the status line; the dock says the program is out of reach.
    app.lost = true;
    app.listFresh = false;
    showNotConnected(true);
    renderUnitLinks();
    renderUnit();
    renderPresetsEnabled();
    renderBanner();
  } else {
    setStatus('Cannot reach the program, retrying...', true);
  }
  scheduleReconnect();
}

function scheduleReconnect() {
  const index = Math.min(app.reconnectAttempt, BACKOFF_S.length - 1);
  app.reconnectAttempt += 1;
  clearTimeout(app.reconnectTimer);
  app.reconnectTimer = window.setTimeout(openSocket, BACKOFF_S[index] * 1000);
}

function stopReconnecting() {
  clearTimeout(app.reconnectTimer);
  app.reconnectTimer = 0;
  app.reconnectAttempt = 0;
}

// ---- commands and their answers -------------------------------------------------------

// Sends a command with a ref so its answer can be told apart; `hooks` may hold onDone and
// onError, called with the answer.
function command(message, label, hooks) {
  if (!app.hasSession) return false;
  const ref = app.nextRef;
  app.nextRef += 1;
  app.pending.set(ref, Object.assign({ label }, hooks));
  if (!sendRaw(Object.assign({}, message, { ref }))) {
    app.pending.delete(ref);
    return false;
  }
  return true;
}

function takePending(msg) {
  if (typeof msg.ref !== 'number') return null;
  const entry = app.pending.get(msg.ref) || null;
  app.pending.delete(msg.ref);
  return entry;
}

// A lost socket answers nothing, so anything waiting is treated as refused.
function failPending() {
  const entries = Array.from(app.pending.values());
  app.pending.clear();
  entries.forEach((entry) => { if (entry.onError) entry.onError(); });
}

const handlers = {
  session(msg) {
    if (typeof msg.token !== 'string') return;
    saveToken(msg.token);
    app.hasSession = true;
    app.pendingLogin = null;
    stopReconnecting();
    setConnectBusy(false);
    showCodeError('');
    el.code.value = '';
    setMode('remote');
    showNotConnected(false);
    if (app.lost) {
      app.lost = false;
      setStatus('Reconnected.', false);
    } else {
      setStatus('', false);
    }
    renderUnit();
    renderPresetsEnabled();
    renderBanner();
    if (app.system.open) command({ type: 'overview', on: true }, 'System');
  },

  denied(msg) {
    const reason = typeof msg.reason === 'string' && msg.reason ? msg.reason : 'Access denied.';
    dropToken();
    app.hasSession = false;
    app.pendingLogin = null;
    app.lost = false;
    stopReconnecting();
    setConnectBusy(false);
    setStatus('', false);
    hidePresets();
    showCodeScreen(reason);
  },

  units(msg) {
    if (!Array.isArray(msg.units)) return;
    app.units = msg.units.filter((u) => u && typeof u === 'object'
      && (typeof u.id === 'number' || typeof u.id === 'string'));
    app.listFresh = true;
    pickChosenUnit();
    renderUnits();
    renderUnit();
    watchChosen();
  },

  link(msg) {
    const unit = app.units.find((u) => String(u.id) === String(msg.id));
    if (!unit) return;
    unit.linked = msg.linked === true;
    unit.answering = msg.answering !== false;
    const entry = unitEntry(String(unit.id));
    if (entry) renderUnitLink(entry, unit);
    if (String(unit.id) === app.chosenKey) renderUnit();
  },

  state(msg) {
    if (String(msg.id) !== app.chosenKey) return;
    if (!Array.isArray(msg.mutes) || typeof msg.attenuationDb !== 'number') return;
    const channels = Number.isInteger(msg.channels) ? msg.channels : msg.mutes.length;
    app.state = {
      channels,
      mutes: msg.mutes.map((m) => m === true),
      db: msg.attenuationDb,
    };
    if (app.pendingDb === app.state.db) {
      app.pendingDb = null;
      clearTimeout(app.resyncTimer);
    }
    renderUnit();
  },

  done(msg) {
    const entry = takePending(msg);
    if (entry && entry.onDone) entry.onDone(msg);
  },

  error(msg) {
    const entry = takePending(msg);
    const text = typeof msg.message === 'string' && msg.message ? msg.message : 'Refused.';
    if (!app.hasSession) {
      refusedAccess(text);
      return;
    }
    setStatus(entry ? `${entry.label}: ${text}` : text, true);
    if (entry && entry.onError) entry.onError(msg);
  },

  presets(msg) {
    takePending(msg);
    const names = Array.isArray(msg.names) ? msg.names.filter((n) => typeof n === 'string') : [];
    renderPresetList(names);
  },

  recalled(msg) {
    takePending(msg);
    const name = typeof msg.name === 'string' ? msg.name : '';
    setStatus(`Recalled preset ${name}: sent to ${msg.sent} of ${msg.of} units.`, false);
  },

  alerts(msg) {
    if (!Array.isArray(msg.alerts)) return;
    app.system.present = true;
    app.system.summary = typeof msg.summary === 'string' ? msg.summary : '';
    app.system.unacknowledged = Number.isInteger(msg.unacknowledged) ? msg.unacknowledged : 0;
    app.system.alerts = msg.alerts.filter((a) => a && typeof a === 'object' && typeof a.text === 'string');
    renderBanner();
    renderSystemAlerts();
  },

  overview(msg) {
    if (!Array.isArray(msg.units)) return;
    app.system.units = msg.units.filter((u) => u && typeof u === 'object' && typeof u.id === 'string');
    renderOverview();
  },
};

// A login or resume the server could not even read: a resume's token is of no more use.
function refusedAccess(text) {
  app.pendingLogin = null;
  setConnectBusy(false);
  if (app.mode === 'code') {
    showCodeError(text);
  } else {
    app.lost = false;
    dropToken();
    stopReconnecting();
    setStatus('', false);
    showCodeScreen(text);
  }
}

// Before a session only the access answers mean anything.
const ACCESS_TYPES = new Set(['session', 'denied', 'error']);

function onSocketMessage(data) {
  if (typeof data !== 'string') return;
  let msg;
  try {
    msg = JSON.parse(data);
  } catch (e) {
    return;
  }
  if (!msg || typeof msg !== 'object' || typeof msg.type !== 'string') return;
  if (!app.hasSession && !ACCESS_TYPES.has(msg.type)) return;
  const handler = Object.prototype.hasOwnProperty.call(handlers, msg.type) ? handlers[msg.type] : null;
  if (handler) handler(msg);
}

// ---- access code screen ---------------------------------------------------------------

function showCodeScreen(reason) {
  setMode('code');
  showCodeError(reason || '');
  el.code.focus();
}

function showCodeError(text) {
  el.codeError.textContent = text;
}

function setConnectBusy(busy) {
  el.connect.disabled = busy;
  el.connect.textContent = busy ? 'Connecting...' : 'Connect';
}

function onConnect() {
  // The server ignores spaces and dashes too; checking here saves a wrong-code strike.
  const code = el.code.value.replace(/[\s-]/g, '');
  if (!/^[0-9]{8}$/.test(code)) {
    showCodeError('The access code has eight digits.');
    el.code.focus();
    return;
  }
  showCodeError('');
  setConnectBusy(true);
  stopReconnecting();
  app.pendingLogin = code;
  if (socketOpen()) sendRaw({ type: 'login', code });
  else if (app.ws === null || app.ws.readyState !== WebSocket.CONNECTING) openSocket();
}

// ---- units ----------------------------------------------------------------------------

function pickChosenUnit() {
  const keys = app.units.map((u) => String(u.id));
  let key = app.chosenKey;
  if (key === null || !keys.includes(key)) {
    const stored = storageGet(UNIT_KEY);
    key = stored !== null && keys.includes(stored) ? stored : (keys[0] || null);
  }
  setChosen(key);
}

function setChosen(key) {
  if (key === app.chosenKey) return;
  app.chosenKey = key;
  app.state = null;
  app.pendingDb = null;
  clearTimeout(app.resyncTimer);
  // A drag's value waiting to go out was meant for the unit shown before.
  clearTimeout(app.dragTimer);
  app.dragTimer = 0;
  app.dragDb = null;
  if (key !== null) storageSet(UNIT_KEY, key);
}

function chooseUnit(key) {
  if (key === app.chosenKey) return;
  setChosen(key);
  // An answer about the previous unit would read as if it were about this one.
  if (!app.lost) setStatus('', false);
  el.units.querySelectorAll('.unit').forEach((entry) => {
    const selected = entry.dataset.unitId === key;
    entry.classList.toggle('selected', selected);
    entry.setAttribute('aria-current', selected ? 'true' : 'false');
  });
  renderUnit();
  watchChosen();
}

function watchChosen() {
  const unit = chosenUnit();
  if (!app.hasSession || !unit || app.watchedKey === app.chosenKey) return;
  // What was shown may be old (another unit, or from before a reconnect): wait for the push.
  app.state = null;
  renderUnit();
  if (command({ type: 'watch', id: unit.id }, `Watch ${unitLabel(unit)}`)) {
    app.watchedKey = app.chosenKey;
  }
}

function unitEntry(key) {
  return Array.from(el.units.querySelectorAll('.unit')).find((e) => e.dataset.unitId === key) || null;
}

// 'linked' (connected), 'not answering' (its link stands, the unit does not answer) or 'not linked';
// while the page does not reach the program, no link is known: every dot is grey.
function linkWord(unit) {
  if (!app.listFresh) return 'link unknown';
  if (unit.linked) return 'linked';
  return unit.answering === false ? 'not answering' : 'not linked';
}

function renderUnitLink(entry, unit) {
  const dot = entry.querySelector('.dot');
  dot.classList.toggle('unknown', !app.listFresh);
  dot.classList.toggle('linked', app.listFresh && unit.linked === true);
  entry.querySelector('.link-text').textContent = linkWord(unit);
}

function renderUnitLinks() {
  app.units.forEach((unit) => {
    const entry = unitEntry(String(unit.id));
    if (entry) renderUnitLink(entry, unit);
  });
}

function buildUnitEntry(unit) {
  const key = String(unit.id);
  const item = document.createElement('li');
  const entry = document.createElement('button');
  entry.type = 'button';
  entry.className = 'unit';
  entry.dataset.unitId = key;
  const selected = key === app.chosenKey;
  entry.classList.toggle('selected', selected);
  entry.setAttribute('aria-current', selected ? 'true' : 'false');

  const dot = document.createElement('span');
  dot.className = 'dot';
  dot.setAttribute('aria-hidden', 'true');
  const linkText = document.createElement('span');
  linkText.className = 'link-text visually-hidden';
  const label = document.createElement('span');
  label.className = 'unit-label';
  const name = document.createElement('span');
  name.className = 'name';
  name.dir = 'auto';
  name.textContent = unit.name ? shownName(unit.name) : '(unnamed)';
  const ip = document.createElement('span');
  ip.className = 'ip';
  ip.textContent = unit.ip || '';
  label.append(name, ip);

  entry.append(dot, label, linkText);
  renderUnitLink(entry, unit);
  item.append(entry);
  return item;
}

function renderUnits() {
  el.units.replaceChildren(...app.units.map(buildUnitEntry));
  el.unitsEmpty.hidden = app.units.length > 0;
}

// ---- the chosen unit ------------------------------------------------------------------

function channelCount(unit) {
  const count = app.state ? app.state.channels : unit.channels;
  return Number.isInteger(count) && count > 0 && count <= 64 ? count : 0;
}

function renderMutes(unit, enabled) {
  const count = unit ? channelCount(unit) : 0;
  if (el.mutes.childElementCount !== count) {
    const buttons = [];
    for (let channel = 1; channel <= count; channel += 1) {
      const button = document.createElement('button');
      button.type = 'button';
      button.className = 'mute';
      button.dataset.channel = String(channel);
      button.textContent = String(channel);
      button.setAttribute('aria-label', `Channel ${channel} mute`);
      buttons.push(button);
    }
    el.mutes.replaceChildren(...buttons);
    el.mutes.className = `count-${count}`;
  }
  el.mutes.querySelectorAll('button.mute').forEach((button, index) => {
    const muted = Boolean(app.state && app.state.mutes[index]);
    button.setAttribute('aria-pressed', muted ? 'true' : 'false');
    button.disabled = !enabled;
  });
}

function baseDb() {
  if (app.pendingDb !== null) return app.pendingDb;
  return app.state ? app.state.db : null;
}

// What the page shows as the attenuation: the value under the finger during a drag, else a sent
// value until the unit reports it (or refuses), so the thumb does not jump back for the moment
// in between, else the unit's own.
function shownDb() {
  return app.dragDb !== null ? app.dragDb : baseDb();
}

function syncAttenuationInputs() {
  const db = shownDb();
  if (db === null) return;
  if (!app.dragging) el.attenuation.value = String(db);
  if (!app.editing || document.activeElement !== el.attenuationValue) {
    app.editing = false;
    el.attenuationValue.value = db.toFixed(1);
  }
}

// The readout follows the drag; a value the unit has not reported yet, or one last heard before
// the page lost the program, is drawn as pending.
function renderReadout() {
  const db = app.state ? shownDb() : null;
  el.attenuationText.textContent = db === null ? '-- dB' : formatDb(db);
  el.attenuationText.classList.toggle('pending', db !== null && (db !== app.state.db || !app.hasSession));
}

function renderAttenuation(enabled) {
  renderReadout();
  syncAttenuationInputs();
  const base = baseDb();
  el.attenuation.disabled = !enabled;
  el.attenuationValue.disabled = !enabled;
  el.attenuationDown.disabled = !enabled || base === null || base <= MIN_DB;
  el.attenuationUp.disabled = !enabled || base === null || base >= MAX_DB;
}

function unitNote(unit) {
  if (!unit) return '';
  if (!app.hasSession) return '';
  if (!unit.linked && unit.answering === false) return 'Not answering: the controls wait for the unit to answer again.';
  if (!unit.linked) return 'Link not verified: the controls wait for the unit to answer.';
  if (!app.state) return 'Waiting for the unit\'s state...';
  return '';
}

function renderUnit() {
  const unit = chosenUnit();
  const enabled = controlsEnabled();
  el.unitName.textContent = unit ? (unit.name ? shownName(unit.name) : '(unnamed)') : 'No unit';
  el.unitMeta.textContent = unit
    ? [unit.model, unit.ip, linkWord(unit)].filter(Boolean).join(' \u00b7 ')
    : '';
  el.unitNote.textContent = unitNote(unit);
  renderMutes(unit, enabled);
  renderAttenuation(enabled);
  [el.muteAll, el.unmuteAll, el.identify, el.refresh].forEach((b) => { b.disabled = !enabled; });
}

function unitLabel(unit) {
  return unit.name ? nameInSentence(unit.name) : (unit.ip || String(unit.id));
}

function onMuteClick(event) {
  const button = event.target.closest('button.mute');
  if (!button || button.disabled || !controlsEnabled()) return;
  const unit = chosenUnit();
  const channel = Number(button.dataset.channel);
  const muted = !app.state.mutes[channel - 1];
  command({ type: 'mute', id: unit.id, channel, muted },
    `${muted ? 'Mute' : 'Unmute'} channel ${channel}`);
}

function onMuteAll(muted) {
  if (!controlsEnabled()) return;
  command({ type: 'muteAll', id: chosenUnit().id, muted }, muted ? 'Mute All' : 'Unmute All');
}

function resyncAttenuation() {
  clearTimeout(app.resyncTimer);
  app.pendingDb = null;
  app.editing = false;
  renderUnit();
}

function sendAttenuation(value) {
  if (!controlsEnabled() || !Number.isFinite(value)) {
    resyncAttenuation();
    return;
  }
  const db = roundDb(value);
  if (db === baseDb()) {
    resyncAttenuation();
    return;
  }
  app.pendingDb = db;
  clearTimeout(app.resyncTimer);
  command({ type: 'attenuation', id: chosenUnit().id, db }, `Attenuation ${formatDb(db)}`, {
    onDone() {
      clearTimeout(app.resyncTimer);
      app.resyncTimer = window.setTimeout(resyncAttenuation, RESYNC_MS);
    },
    onError() { if (app.pendingDb === db) resyncAttenuation(); },
  });
  renderUnit();
}

// A typed value goes to the program as it was typed: the program reads it by the one rule for a
// typed attenuation (the window's knob box, OSC and rvx-remote read it so too; "20" is -20 dB for
// keypads without a minus sign) and says why when it refuses it.
function commitTypedDb() {
  if (!app.editing) return;
  app.editing = false;
  const typed = el.attenuationValue.value;
  if (!controlsEnabled()) {
    resyncAttenuation();
    return;
  }
  clearTimeout(app.resyncTimer);
  const label = `Attenuation "${typed.trim().slice(0, 24)}"`;
  const sent = command({ type: 'attenuation', id: chosenUnit().id, db: typed }, label, {
    onDone() {
      clearTimeout(app.resyncTimer);
      app.resyncTimer = window.setTimeout(resyncAttenuation, RESYNC_MS);
    },
    onError() { resyncAttenuation(); },
  });
  if (!sent) resyncAttenuation();
}

// ---- the slider: throttled sends while it moves -----------------------------------------

function sendDragValue() {
  app.dragTimer = 0;
  const db = app.dragDb;
  if (db === null) return;
  // A key's step, or a finger that has lifted meanwhile: this value is the last of the move.
  if (!app.dragging) app.dragDb = null;
  app.dragSentAt = performance.now();
  if (db !== baseDb()) sendAttenuation(db);
  else renderUnit();
}

function onSliderInput() {
  app.editing = false;
  app.dragDb = roundDb(Number(el.attenuation.value));
  el.attenuationValue.value = app.dragDb.toFixed(1);
  renderReadout();
  if (app.dragTimer) return; // the waiting send takes the latest value
  const wait = app.dragSentAt + DRAG_SEND_MS - performance.now();
  if (wait <= 0) sendDragValue();
  else app.dragTimer = window.setTimeout(sendDragValue, wait);
}

// The finger lifted (or the browser took the touch over): the value under it goes out now.
function onSliderReleased() {
  if (!app.dragging) return;
  app.dragging = false;
  clearTimeout(app.dragTimer);
  sendDragValue();
}

function onStep(direction) {
  const base = baseDb();
  if (base === null) return;
  sendAttenuation(base + direction * STEP_DB);
}

function onIdentify() {
  if (!controlsEnabled()) return;
  const unit = chosenUnit();
  command({ type: 'identify', id: unit.id }, 'Identify', {
    onDone() { setStatus(`Identify: ${unitLabel(unit)} was asked to blink.`, false); },
  });
}

function onRefresh() {
  if (!controlsEnabled()) return;
  const unit = chosenUnit();
  command({ type: 'refresh', id: unit.id }, 'Refresh', {
    onDone() { setStatus(`Refresh: ${unitLabel(unit)} was asked for its state.`, false); },
  });
}

// ---- presets --------------------------------------------------------------------------

function renderPresetsEnabled() {
  el.presets.disabled = !app.hasSession;
  el.recallConfirm.disabled = !app.hasSession;
  el.presetList.querySelectorAll('button').forEach((b) => { b.disabled = !app.hasSession; });
}

function hidePresets() {
  el.presetPanel.hidden = true;
  hideRecallConfirm();
}

function hideRecallConfirm() {
  app.recallName = null;
  el.recallPanel.hidden = true;
}

function onPresets() {
  hideRecallConfirm();
  el.presetPanel.hidden = false;
  el.presetList.replaceChildren();
  el.presetEmpty.textContent = 'Loading presets...';
  el.presetEmpty.hidden = false;
  command({ type: 'presets' }, 'Presets', {
    onError() { el.presetEmpty.textContent = 'The presets could not be read.'; },
  });
}

function renderPresetList(names) {
  el.presetPanel.hidden = false;
  const buttons = names.map((name) => {
    const button = document.createElement('button');
    button.type = 'button';
    button.className = 'preset';
    button.dataset.preset = name;
    button.textContent = name;
    button.disabled = !app.hasSession;
    return button;
  });
  el.presetList.replaceChildren(...buttons);
  el.presetEmpty.textContent = 'No presets stored.';
  el.presetEmpty.hidden = names.length > 0;
}

function onPresetClick(event) {
  const button = event.target.closest('button.preset');
  if (!button || button.disabled) return;
  app.recallName = button.dataset.preset;
  el.recallText.textContent =
    `Recall preset ${app.recallName}? It sends every linked unit in it its stored state.`;
  el.recallPanel.hidden = false;
  el.recallConfirm.focus();
}

function onRecallConfirm() {
  const name = app.recallName;
  if (name === null) return;
  hideRecallConfirm();
  if (command({ type: 'recall', name }, `Recall ${name}`)) {
    setStatus(`Recalling preset ${name}...`, false);
  }
}

// ---- the system ------------------------------------------------------------------------

// The banner shows while an alert is not acknowledged: what is missing, not answering or
// different now, else how many alerts wait. Once all are acknowledged the System button keeps
// telling what is still wrong, and the next alert brings the banner back.
function renderBanner() {
  const sys = app.system;
  let text = sys.summary;
  if (!text) text = `${sys.unacknowledged} alert${sys.unacknowledged === 1 ? '' : 's'} not acknowledged`;
  el.systemBanner.textContent = shownName(text);
  el.systemBanner.hidden = sys.unacknowledged === 0 || !app.hasSession || app.mode !== 'remote';
  el.systemOpen.hidden = !sys.present;
  el.systemOpen.textContent = sys.summary ? `System: ${shownName(sys.summary)}` : 'System';
  el.systemOpen.classList.toggle('alerting', Boolean(sys.summary));
}

function openSystem() {
  if (!command({ type: 'overview', on: true }, 'System')) return;
  app.system.open = true;
  setMode('remote');
  renderOverview();
  renderSystemAlerts();
  el.systemClose.focus();
}

function closeSystem() {
  if (app.system.open) command({ type: 'overview', on: false }, 'System');
  app.system.open = false;
  setMode('remote');
}

function overviewRow(unit) {
  const item = document.createElement('li');
  const row = document.createElement('button');
  row.type = 'button';
  row.className = 'system-row';
  row.classList.toggle('alerting', unit.alert === true);
  row.dataset.unitId = unit.id;
  const dot = document.createElement('span');
  dot.className = 'dot';
  dot.classList.toggle('linked', unit.link === 'connected');
  dot.setAttribute('aria-hidden', 'true');
  const who = document.createElement('span');
  who.className = 'who';
  const role = document.createElement('span');
  role.className = 'role';
  role.dir = 'auto';
  role.textContent = unit.state === 'unexpected' ? 'unexpected' : (unit.role ? shownName(unit.role) : '(no role)');
  const meta = document.createElement('span');
  meta.className = 'meta';
  meta.textContent = ` ${unit.name ? shownName(unit.name) : ''} ${unit.ip || ''} · ${unit.state}`;
  who.append(role, meta);
  const db = document.createElement('span');
  db.className = 'db';
  db.textContent = typeof unit.attenuationDb === 'number' ? formatDb(unit.attenuationDb) : '';
  row.append(dot, who, db);
  if (Array.isArray(unit.muted)) {
    const cells = document.createElement('span');
    cells.className = 'cells';
    unit.muted.forEach((muted, i) => {
      const cell = document.createElement('span');
      cell.className = 'cell';
      cell.classList.toggle('muted', muted === true);
      const name = Array.isArray(unit.channelNames) && typeof unit.channelNames[i] === 'string' ? unit.channelNames[i] : '';
      cell.title = `Channel ${i + 1}${name ? ` (${shownName(name)})` : ''}: ${muted ? 'muted' : 'open'}`;
      cells.append(cell);
    });
    row.append(cells);
  }
  item.append(row);
  return item;
}

function renderOverview() {
  el.systemUnits.replaceChildren(...app.system.units.map(overviewRow));
}

function alertEntry(alert) {
  const item = document.createElement('li');
  item.className = 'alert-entry';
  item.classList.toggle('acknowledged', alert.acknowledged === true);
  const time = Number.isFinite(alert.time) ? new Date(alert.time).toLocaleTimeString() : '';
  const text = document.createElement('p');
  text.dir = 'auto';
  text.textContent = `${time} ${shownName(alert.text)}`;
  item.append(text);
  const buttons = document.createElement('div');
  buttons.className = 'button-row';
  const add = (label, message) => {
    const button = document.createElement('button');
    button.type = 'button';
    button.textContent = label;
    button.addEventListener('click', () => command(message, label));
    buttons.append(button);
  };
  if (!alert.acknowledged) add('Acknowledge', { type: 'acknowledge', number: alert.number });
  if (alert.waitsForChoice) {
    add('Restore', { type: 'restore', id: alert.id });
    add('Keep', { type: 'keep', id: alert.id });
  }
  if (buttons.childElementCount > 0) item.append(buttons);
  return item;
}

function renderSystemAlerts() {
  el.systemAlerts.replaceChildren(...app.system.alerts.map(alertEntry));
  el.systemNoAlerts.hidden = app.system.alerts.length > 0;
}

function onOverviewClick(event) {
  const row = event.target.closest('.system-row');
  if (!row) return;
  const listed = app.units.find((u) => String(u.id) === row.dataset.unitId);
  if (!listed) {
    setStatus('That unit is not listed now.', true);
    return;
  }
  closeSystem();
  chooseUnit(String(listed.id));
}

// ---- wiring ---------------------------------------------------------------------------

function findElements() {
  const ids = {
    connecting: 'connecting', codeScreen: 'code-screen', code: 'code', connect: 'connect',
    codeError: 'code-error', remote: 'remote', status: 'status', connection: 'connection',
    units: 'units', attenuationBar: 'attenuation-bar',
    unitsEmpty: 'units-empty', unitName: 'unit-name', unitMeta: 'unit-meta', unitNote: 'unit-note',
    mutes: 'mutes', muteAll: 'mute-all', unmuteAll: 'unmute-all', attenuation: 'attenuation',
    attenuationValue: 'attenuation-value', attenuationDown: 'attenuation-down',
    attenuationUp: 'attenuation-up', attenuationText: 'attenuation-text', identify: 'identify',
    refresh: 'refresh', presets: 'presets', presetPanel: 'preset-panel',
    presetsClose: 'presets-close', presetEmpty: 'preset-empty', presetList: 'preset-list',
    recallPanel: 'recall-panel', recallText: 'recall-text', recallConfirm: 'recall-confirm',
    recallCancel: 'recall-cancel', systemBanner: 'system-banner', systemOpen: 'system-open',
    systemScreen: 'system-screen', systemClose: 'system-close', systemUnits: 'system-units',
    systemAlerts: 'system-alerts', systemNoAlerts: 'system-no-alerts',
  };
  Object.keys(ids).forEach((name) => { el[name] = document.getElementById(ids[name]); });
}

function wireAttenuation() {
  // While a finger is on the slider, pushed states must not pull the thumb away.
  el.attenuation.addEventListener('pointerdown', () => { app.dragging = true; });
  // The finger may leave the slider before it lifts, so the release is heard on the window.
  ['pointerup', 'pointercancel'].forEach((type) => {
    window.addEventListener(type, onSliderReleased);
  });
  el.attenuation.addEventListener('input', onSliderInput);
  el.attenuation.addEventListener('change', onSliderReleased);

  el.attenuationValue.addEventListener('input', () => { app.editing = true; });
  el.attenuationValue.addEventListener('keydown', (event) => {
    if (event.key === 'Enter') {
      event.preventDefault();
      commitTypedDb();
    } else if (event.key === 'Escape') {
      resyncAttenuation();
    }
  });
  el.attenuationValue.addEventListener('blur', commitTypedDb);
  el.attenuationDown.addEventListener('click', () => onStep(-1));
  el.attenuationUp.addEventListener('click', () => onStep(1));
}

function wire() {
  el.connect.addEventListener('click', onConnect);
  el.code.addEventListener('keydown', (event) => {
    if (event.key === 'Enter') {
      event.preventDefault();
      if (!el.connect.disabled) onConnect();
    }
  });
  el.units.addEventListener('click', (event) => {
    const entry = event.target.closest('.unit');
    if (entry) chooseUnit(entry.dataset.unitId);
  });
  el.mutes.addEventListener('click', onMuteClick);
  el.muteAll.addEventListener('click', () => onMuteAll(true));
  el.unmuteAll.addEventListener('click', () => onMuteAll(false));
  wireAttenuation();
  el.identify.addEventListener('click', onIdentify);
  el.refresh.addEventListener('click', onRefresh);
  el.presets.addEventListener('click', onPresets);
  el.presetsClose.addEventListener('click', hidePresets);
  el.presetList.addEventListener('click', onPresetClick);
  el.recallConfirm.addEventListener('click', onRecallConfirm);
  el.recallCancel.addEventListener('click', hideRecallConfirm);
  el.systemBanner.addEventListener('click', openSystem);
  el.systemOpen.addEventListener('click', openSystem);
  el.systemClose.addEventListener('click', closeSystem);
  el.systemUnits.addEventListener('click', onOverviewClick);
}

function start() {
  findElements();
  wire();
  renderUnits();
  renderUnit();
  renderPresetsEnabled();
  app.token = storageGet(TOKEN_KEY);
  if (app.token) {
    setMode('connecting');
    openSocket();
  } else {
    showCodeScreen('');
  }
}

start();
