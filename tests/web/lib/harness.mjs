// Test harness: serves the real page over loopback with the production content
// security policy, opens it in Debian's headless Chromium and replaces the host
// bridge with a scripted one that records calls and lets a test settle them and
// emit events.

import http from 'node:http';
import { readFile } from 'node:fs/promises';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { before, after } from 'node:test';
import { chromium } from 'playwright-core';

export const SRC_DIR = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../../../src');
export const CSP = "default-src 'self'; connect-src 'self' *; img-src 'self' data:; style-src 'self' 'unsafe-inline'";
export const CHROMIUM = process.env.CHROMIUM_PATH || '/usr/bin/chromium';

const TYPES = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.css': 'text/css; charset=utf-8',
  '.png': 'image/png',
  '.txt': 'text/plain; charset=utf-8',
};

// Serves src/ read-only; unknown paths get index.html, as the host does.
export async function startServer() {
  const server = http.createServer(async (req, res) => {
    let name = decodeURIComponent(new URL(req.url, 'http://x').pathname).replace(/^\/+/, '');
    if (!(name in { 'index.html': 1, 'app.js': 1, 'styles.css': 1, 'icon.png': 1, 'license.txt': 1 })) {
      name = 'index.html';
    }
    try {
      const body = await readFile(path.join(SRC_DIR, name));
      const headers = { 'Content-Type': TYPES[path.extname(name)], 'Cache-Control': 'no-store' };
      if (name.endsWith('.html')) headers['Content-Security-Policy'] = CSP;
      res.writeHead(200, headers);
      res.end(body);
    } catch {
      res.writeHead(404);
      res.end();
    }
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  const { port } = server.address();
  return { url: `http://127.0.0.1:${port}/`, close: () => new Promise((r) => server.close(r)) };
}

export async function launchBrowser() {
  return chromium.launch({
    executablePath: CHROMIUM,
    headless: true,
    args: [
      '--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
      '--disable-background-networking', '--disable-component-update', '--disable-sync',
    ],
  });
}

// Runs in the page before app.js. `options.layout` picks the bridge shape:
// 'current' (commands/events), 'legacy' (invoke on the object, event.listen),
// 'no-listen' (invoke only), 'throwing-events' (invoke, then a getter that
// throws) or 'none' (no bridge at all). `options.answers`
// maps a command name to {value} or {error}: such calls settle at once; all
// other calls stay pending until the test settles them.
function installBridge(options) {
  const calls = [];
  const pending = [];
  const handlers = {};
  const answers = options.answers;

  function invoke(name, args) {
    calls.push({ name, args: args === undefined ? null : JSON.parse(JSON.stringify(args)) });
    if (Object.prototype.hasOwnProperty.call(answers, name)) {
      const a = answers[name];
      return 'error' in a ? Promise.reject(a.error) : Promise.resolve(a.value);
    }
    return new Promise((resolve, reject) => pending.push({ name, resolve, reject }));
  }
  function listen(name, handler) {
    (handlers[name] ||= []).push(handler);
    return Promise.resolve(() => {});
  }
  function take(name) {
    const i = pending.findIndex((p) => p.name === name);
    if (i < 0) throw new Error('no pending call of ' + name);
    return pending.splice(i, 1)[0];
  }

  window.__test = {
    calls,
    names: () => calls.map((c) => c.name),
    listeners: () => Object.fromEntries(Object.entries(handlers).map(([k, v]) => [k, v.length])),
    pendingNames: () => pending.map((p) => p.name),
    resolve: (name, value) => take(name).resolve(value),
    reject: (name, error) => take(name).reject(error),
    emit: (event, payload) => (handlers[event] || []).forEach((h) => h({ event, payload })),
  };

  if (options.layout === 'current') {
    window.__KORVEL_HOST__ = { commands: { invoke }, events: { listen, unlisten() {} } };
  } else if (options.layout === 'legacy') {
    window.__KORVEL_HOST__ = { invoke, event: { listen, unlisten() {} } };
  } else if (options.layout === 'no-listen') {
    window.__KORVEL_HOST__ = { invoke };
  } else if (options.layout === 'throwing-events') {
    window.__KORVEL_HOST__ = {
      invoke,
      get event() {
        throw new Error('event member unavailable');
      },
    };
  }
}

export const DEFAULT_ANSWERS = {
  check_installed_version: { value: null },
  get_install_dir: { value: '/home/user/.local/share/korvel' },
  fetch_manifest: { value: null },
  read_license: { value: 'Korvel licence\r\nSecond line' },
  launch_app: { value: null },
  cleanup_temp_files: { value: null },
  minimize_window: { value: null },
  close_window: { value: null },
};

// Opens the wizard in a new page of the suite's context. Returns the page plus
// the dialogs and console errors seen so far; `wizard.confirmAnswer` decides
// confirmations.
export async function openWizard(suite, { layout = 'current', answers = {} } = {}) {
  const page = await suite.context.newPage();
  const wizard = { page, dialogs: [], errors: [], confirmAnswer: true };
  page.on('dialog', async (dialog) => {
    wizard.dialogs.push({ type: dialog.type(), message: dialog.message() });
    if (dialog.type() === 'confirm' && !wizard.confirmAnswer) await dialog.dismiss();
    else await dialog.accept();
  });
  page.on('console', (msg) => {
    if (msg.type() === 'error' || msg.type() === 'warning') wizard.errors.push(msg.text());
  });
  page.on('pageerror', (err) => wizard.errors.push('pageerror: ' + err.message));
  // An answer given as undefined leaves that command pending.
  const merged = Object.fromEntries(
    Object.entries({ ...DEFAULT_ANSWERS, ...answers }).filter(([, a]) => a !== undefined));
  await page.addInitScript(installBridge, { layout, answers: merged });
  await page.goto(suite.server.url);
  wizard.close = () => page.close();
  return wizard;
}

// One server, browser and context (with its fake clock) per test file; each
// test opens its own page with `suite.open(options)`.
export function wizardSuite() {
  const suite = {};
  before(async () => {
    suite.server = await startServer();
    suite.browser = await launchBrowser();
    suite.context = await suite.browser.newContext({ viewport: { width: 700, height: 520 } });
    // Installed and paused: page timers fire only when a test runs the clock.
    await suite.context.clock.install({ time: new Date('2026-01-01T00:00:00Z') });
    await suite.context.clock.pauseAt(new Date('2026-01-01T00:00:01Z'));
  });
  after(async () => {
    await suite.browser?.close();
    await suite.server?.close();
  });
  suite.open = (options) => openWizard(suite, options);
  return suite;
}

// Polls `fn` in the page (with real time on the Node side, so the page's
// fake clock does not matter) until it returns a truthy value.
export async function waitFor(page, fn, arg, timeoutMs = 5000) {
  const end = Date.now() + timeoutMs;
  for (;;) {
    const value = await page.evaluate(fn, arg);
    if (value) return value;
    if (Date.now() > end) throw new Error('timed out waiting for ' + fn.toString());
    await new Promise((r) => setTimeout(r, 20));
  }
}

// Waits until start-up has registered its listeners (or given up on them).
export async function waitReady(page) {
  await waitFor(page, () => document.getElementById('license-text').textContent !== '正在加载许可协议...');
  // Let the remaining microtasks of init() run.
  await page.evaluate(() => new Promise((r) => queueMicrotask(r)));
}

export async function waitDialogs(wizard, count) {
  const end = Date.now() + 5000;
  while (wizard.dialogs.length < count) {
    if (Date.now() > end) throw new Error(`expected ${count} dialogs, saw ${JSON.stringify(wizard.dialogs)}`);
    await new Promise((r) => setTimeout(r, 20));
  }
  return wizard.dialogs;
}

export const text = (page, selector) => page.locator(selector).textContent();

// State of the three footer buttons: visibility, Next text and enabled state.
export function buttons(page) {
  return page.evaluate(() => {
    const shown = (id) => getComputedStyle(document.getElementById(id)).display !== 'none';
    const next = document.getElementById('btn-next');
    return { back: shown('btn-back'), cancel: shown('btn-cancel'), next: next.textContent, enabled: !next.disabled };
  });
}

export const activePage = (page) =>
  page.evaluate(() => Array.from(document.querySelectorAll('.page.active'), (p) => p.id).join(','));

// Walks from the welcome page to the download page, leaving the download
// call pending.
export async function goToDownload(page) {
  await page.click('#btn-next');
  await page.click('.checkbox-label:has(#license-check)');
  await page.click('#btn-next');
  await waitFor(page, () => window.__test.pendingNames().includes('download_installer'));
}

export const emit = (page, event, payload) =>
  page.evaluate(([e, p]) => window.__test.emit(e, p), [event, payload]);

export function cspErrors(wizard) {
  return wizard.errors.filter((e) => /Content Security Policy/i.test(e));
}
