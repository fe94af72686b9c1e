// Regenerates docs/screenshots/*.png: each state of the wizard at the window's
// size of 700 x 520, in headless Chromium with the scripted host bridge.
// Run with `node screenshots.mjs` inside tests/web.

import { readFile } from 'node:fs/promises';
import { existsSync } from 'node:fs';
import { execFileSync } from 'node:child_process';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { startServer, launchBrowser, openWizard, waitReady, goToDownload, emit, SRC_DIR } from './lib/harness.mjs';

const OUT = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../../docs/screenshots');
const MB = 1024 * 1024;
const settle = (ms) => new Promise((r) => setTimeout(r, ms));

const licence = existsSync(path.join(SRC_DIR, 'license.txt'))
  ? await readFile(path.join(SRC_DIR, 'license.txt'), 'utf8')
  : 'Korvel助手 软件许可协议\r\n\r\n……';

const answers = {
  check_installed_version: { value: '3.8.2' },
  get_install_dir: { value: 'C:\\Users\\lin\\AppData\\Local\\korvel' },
  fetch_manifest: {
    value: { url: 'https://releases.korvel.example/k.exe', hash: '', version: '3.9.59', size: 419430400, notes: '' },
  },
  read_license: { value: licence },
  launch_installer: { value: null },
};

const progress = { downloaded: 153.4 * MB, total: 400 * MB, speed_mbps: 8.6, percent: 38, eta_seconds: 29 };

// Each state: file name and the steps that bring a fresh wizard there.
const states = [
  ['welcome.png', async () => {}],
  ['license.png', async (page) => {
    await page.click('#btn-next');
    await page.click('.checkbox-label:has(#license-check)');
  }],
  ['downloading.png', async (page) => {
    await goToDownload(page);
    await emit(page, 'download-state', { status: 'downloading', message: '正在下载...' });
    await emit(page, 'download-progress', progress);
  }],
  ['installing.png', async (page) => {
    await goToDownload(page);
    await emit(page, 'download-progress', { ...progress, downloaded: 400 * MB, percent: 100, eta_seconds: 0 });
    await emit(page, 'download-state', { status: 'complete', message: '下载完成' });
    await page.clock.runFor(11300);
  }],
  ['install-failed.png', async (page) => {
    await goToDownload(page);
    await emit(page, 'download-progress', { ...progress, downloaded: 400 * MB, percent: 100, eta_seconds: 0 });
    await emit(page, 'download-state', { status: 'complete', message: '下载完成' });
    await page.clock.runFor(20000);
    await emit(page, 'install-state',
      { status: 'error', message: '安装失败(退出码:2)，已重试3次。请点击重试按钮手动重试。' });
  }],
  ['finish.png', async (page) => {
    await goToDownload(page);
    await emit(page, 'download-state', { status: 'complete', message: '下载完成' });
    await emit(page, 'install-state', { status: 'complete', message: '安装完成' });
    await page.clock.runFor(600);
  }],
];

const server = await startServer();
const browser = await launchBrowser();
try {
  const context = await browser.newContext({ viewport: { width: 700, height: 520 }, deviceScaleFactor: 1 });
  await context.clock.install({ time: new Date('2026-01-01T00:00:00Z') });
  await context.clock.pauseAt(new Date('2026-01-01T00:00:01Z'));
  const suite = { server, context };
  for (const [file, steps] of states) {
    const wizard = await openWizard(suite, { answers });
    await waitReady(wizard.page);
    await steps(wizard.page);
    await wizard.page.mouse.move(4, 300); // no hover highlight in the picture
    await settle(800); // CSS transitions run on real time
    const target = path.join(OUT, file);
    await wizard.page.screenshot({ path: target });
    try {
      execFileSync('optipng', ['-quiet', '-o2', '-strip', 'all', target]);
    } catch {
      // optipng is optional; the PNG is usable as it is.
    }
    console.log(path.relative(process.cwd(), target));
    await wizard.close();
  }
} finally {
  await browser.close();
  await server.close();
}
