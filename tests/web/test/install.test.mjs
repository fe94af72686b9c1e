// Install mode: timed messages, feature carousel, retries, failure, re-run and
// the move to the finish page. Timers run on the page's fake clock.

import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import {
  wizardSuite, waitFor, waitReady, waitDialogs, goToDownload, buttons, activePage, emit, text,
} from '../lib/harness.mjs';

const suite = wizardSuite();

const MESSAGES = [
  '正在解压文件...',
  '正在安装核心组件...',
  '正在配置运行环境...',
  '正在部署工具模块（约需 3-5 分钟）...',
  '正在注册应用信息（请耐心等待）...',
  '即将完成安装...',
];
const FEATURES = ['智能对话助手', '智能自动化', '自有知识库', '持续学习进化', '数据安全可控', '系统集成对接'];

const names = (page) => page.evaluate(() => window.__test.names());
const count = async (page, name) => (await names(page)).filter((n) => n === name).length;
const status = (page) => text(page, '#download-status');

// What install mode changes on the download page.
const mode = (page) => page.evaluate(() => {
  const $ = (id) => document.getElementById(id);
  const shown = (el) => getComputedStyle(el).display !== 'none';
  return {
    title: document.querySelector('#page-download .page-title').textContent,
    width: $('progress-fill').style.width,
    sliding: $('progress-fill').classList.contains('indeterminate'),
    marker: $('progress-fill').parentElement.classList.contains('installing'),
    percent: $('progress-percent').textContent,
    size: $('progress-size').textContent,
    details: shown(document.querySelector('.download-details')),
    features: shown($('install-features')),
  };
});

const INSTALLING = {
  title: '正在安装', width: '100%', sliding: true, marker: true, percent: '', size: '', details: false, features: true,
};
const STILL = { ...INSTALLING, sliding: false, marker: false, details: true, features: false };

const carousel = (page) => page.evaluate(() => ({
  active: document.getElementById('feature-card').classList.contains('active'),
  title: document.getElementById('feature-title').textContent,
  desc: document.getElementById('feature-desc').textContent,
  icon: document.getElementById('feature-icon').innerHTML,
  dots: Array.from(document.querySelectorAll('#feature-dots > .feature-dot'), (d) => d.classList.contains('active')),
}));

// Opens the wizard and brings it to install mode after a finished download.
async function openInstalling(options = {}) {
  const w = await suite.open(options);
  await waitReady(w.page);
  await goToDownload(w.page);
  await emit(w.page, 'download-progress',
    { downloaded: 100 * 1048576, total: 400 * 1048576, speed_mbps: 5, percent: 25, eta_seconds: 60 });
  await emit(w.page, 'download-state', { status: 'complete', message: '下载完成' });
  return w;
}

describe('install mode', () => {
  it('enters install mode and runs the installer when the download completes', async () => {
    const w = await openInstalling();
    try {
      assert.deepEqual(await mode(w.page), INSTALLING);
      assert.deepEqual(await buttons(w.page), { back: true, cancel: true, next: '安装中...', enabled: false });
      const call = await w.page.evaluate(() => window.__test.calls.find((c) => c.name === 'launch_installer'));
      assert.deepEqual(call.args, { installDir: '/home/user/.local/share/korvel' });
      // Still busy: Back is refused and Cancel asks.
      await w.page.click('#btn-back');
      assert.deepEqual(await waitDialogs(w, 1), [{ type: 'alert', message: '请先取消当前下载' }]);
    } finally {
      await w.close();
    }
  });

  it('shows the timed messages at 5, 11, 17, 25 and 33 seconds and then keeps the last', async () => {
    const w = await openInstalling();
    const { page } = w;
    try {
      assert.equal(await status(page), MESSAGES[0]);
      let elapsed = 0;
      for (const [at, index] of [[5000, 1], [11000, 2], [17000, 3], [25000, 4], [33000, 5]]) {
        await page.clock.runFor(at - 1 - elapsed);
        assert.equal(await status(page), MESSAGES[index - 1], `just before ${at} ms`);
        await page.clock.runFor(1);
        assert.equal(await status(page), MESSAGES[index], `at ${at} ms`);
        elapsed = at;
      }
      await page.clock.runFor(10 * 60 * 1000);
      assert.equal(await status(page), MESSAGES[5]);
    } finally {
      await w.close();
    }
  });

  it('rotates the six feature cards every 5 seconds with the matching dot', async () => {
    const w = await openInstalling();
    const { page } = w;
    try {
      // The card fades out at once; its content arrives 300 ms later.
      let shown = await carousel(page);
      assert.equal(shown.active, false);
      assert.equal(shown.dots.length, 6);
      await page.clock.runFor(300);
      const icons = new Set();
      for (let i = 0; i <= 6; i++) {
        const index = i % 6;
        shown = await carousel(page);
        assert.equal(shown.active, true);
        assert.equal(shown.title, FEATURES[index]);
        assert.ok(shown.desc.length > 10);
        assert.match(shown.icon, /^<svg[^>]*viewBox="0 0 24 24"/);
        icons.add(shown.icon);
        assert.deepEqual(shown.dots, FEATURES.map((_, d) => d === index));
        if (i === 6) break;
        await page.clock.runFor(4700);
        // The next card change has begun: fading out, old content still in place.
        shown = await carousel(page);
        assert.deepEqual([shown.active, shown.title], [false, FEATURES[index]]);
        await page.clock.runFor(300);
      }
      assert.equal(icons.size, 6, 'six different icons');
    } finally {
      await w.close();
    }
  });

  it('shows a retrying message until the next timed step, and keeps it after the last one', async () => {
    const w = await openInstalling();
    const { page } = w;
    try {
      await page.clock.runFor(2000);
      await emit(page, 'install-state', { status: 'retrying', message: '安装失败，正在重试 (2/3)...' });
      assert.equal(await status(page), '安装失败，正在重试 (2/3)...');
      await page.clock.runFor(3000);
      assert.equal(await status(page), MESSAGES[1]);
      await page.clock.runFor(31000);
      await emit(page, 'install-state', { status: 'retrying', message: '安装失败，正在重试 (3/3)...' });
      await page.clock.runFor(60000);
      assert.equal(await status(page), '安装失败，正在重试 (3/3)...');
      // Unknown statuses are ignored.
      await emit(page, 'install-state', { status: 'paused', message: 'x' });
      assert.equal(await status(page), '安装失败，正在重试 (3/3)...');
    } finally {
      await w.close();
    }
  });

  it('shows the finish page 600 ms after the installation completes', async () => {
    const w = await openInstalling();
    const { page } = w;
    try {
      await page.clock.runFor(1000);
      await emit(page, 'install-state', { status: 'complete', message: '安装完成' });
      assert.deepEqual(await mode(page), STILL);
      await page.clock.runFor(599);
      assert.equal(await activePage(page), 'page-download');
      await page.clock.runFor(1);
      assert.equal(await activePage(page), 'page-finish');
      assert.deepEqual(await buttons(page), { back: false, cancel: false, next: '完成', enabled: true });
      // Nothing runs any more: closing does not ask.
      await page.click('#btn-close');
      await waitFor(page, () => window.__test.names().includes('close_window'));
      assert.deepEqual(w.dialogs, []);
    } finally {
      await w.close();
    }
  });
});

describe('installation failures', () => {
  it('offers a re-run after a failed installation and stops the timers', async () => {
    const w = await openInstalling();
    const { page } = w;
    try {
      await page.clock.runFor(6000);
      await emit(page, 'install-state', { status: 'error', message: '安装程序退出码 2' });
      assert.equal(await status(page), '安装失败: 安装程序退出码 2');
      assert.deepEqual(await mode(page), STILL);
      assert.deepEqual(await buttons(page), { back: true, cancel: true, next: '重新安装', enabled: true });
      assert.equal(await text(page, '#detail-speed'), '5.0 MB/s', 'details keep their last values');
      const before = await carousel(page);
      await page.clock.runFor(60000);
      assert.equal(await status(page), '安装失败: 安装程序退出码 2');
      assert.equal((await carousel(page)).title, before.title);

      // Re-run: install mode again, Next shows work but does nothing; nothing asks on Cancel.
      await page.click('#btn-next');
      await waitFor(page, () => window.__test.names().filter((n) => n === 'launch_installer').length === 2);
      assert.deepEqual(await mode(page), INSTALLING);
      assert.equal(await status(page), MESSAGES[0]);
      assert.deepEqual(await buttons(page), { back: true, cancel: true, next: '安装中...', enabled: true });
      await page.click('#btn-next');
      assert.equal(await count(page, 'launch_installer'), 2);
      assert.equal(await count(page, 'download_installer'), 1);

      await emit(page, 'install-state', { status: 'complete', message: '安装完成' });
      await page.clock.runFor(600);
      assert.equal(await activePage(page), 'page-finish');
      assert.deepEqual(w.dialogs, []);
    } finally {
      await w.close();
    }
  });

  it('offers a download retry when the installer cannot be started after a download', async () => {
    const w = await openInstalling();
    const { page } = w;
    try {
      await page.evaluate(() => window.__test.reject('launch_installer', '安装文件不存在'));
      await waitFor(page, () => !document.getElementById('btn-next').disabled);
      assert.equal(await status(page), '启动安装程序失败: 安装文件不存在');
      assert.deepEqual(await mode(page), STILL);
      assert.deepEqual(await buttons(page), { back: true, cancel: true, next: '重试', enabled: true });
      assert.ok(w.errors.some((e) => e.startsWith('Launch installer failed:')));
      // The run still counts as busy.
      w.confirmAnswer = false;
      await page.click('#btn-cancel');
      assert.deepEqual(await waitDialogs(w, 1), [{ type: 'confirm', message: '正在下载中，确定要取消吗？' }]);
      await page.click('#btn-next');
      await waitFor(page, () => window.__test.pendingNames().includes('download_installer'));
      assert.equal(await count(page, 'download_installer'), 2);
      assert.deepEqual(await buttons(page), { back: true, cancel: true, next: '下载中...', enabled: false });
    } finally {
      await w.close();
    }
  });

  it('offers the re-run again when the installer cannot be started in a re-run', async () => {
    const w = await openInstalling();
    const { page } = w;
    try {
      await page.evaluate(() => window.__test.resolve('launch_installer', null));
      await emit(page, 'install-state', { status: 'error', message: '安装程序退出码 1' });
      await page.click('#btn-next');
      await waitFor(page, () => window.__test.pendingNames().includes('launch_installer'));
      await page.evaluate(() => window.__test.reject('launch_installer', { message: '安装文件不存在' }));
      await waitFor(page, () => document.getElementById('btn-next').textContent === '重新安装');
      assert.equal(await status(page), '启动安装程序失败: 安装文件不存在');
      assert.deepEqual(await mode(page), STILL);
      assert.deepEqual(await buttons(page), { back: true, cancel: true, next: '重新安装', enabled: true });
    } finally {
      await w.close();
    }
  });

  it('after a failed installation, a download from the licence page shows no figures in the status line', async () => {
    const w = await openInstalling();
    const { page } = w;
    try {
      await emit(page, 'install-state', { status: 'error', message: '安装程序退出码 2' });
      await page.click('#btn-back');
      assert.equal(await activePage(page), 'page-license');
      await page.click('#btn-next');
      await waitFor(page, () => window.__test.pendingNames().includes('download_installer'));
      assert.deepEqual(await buttons(page), { back: true, cancel: true, next: '下载中...', enabled: false });
      await emit(page, 'download-progress',
        { downloaded: 10 * 1048576, total: 400 * 1048576, speed_mbps: 4, percent: 2, eta_seconds: 97 });
      assert.equal(await status(page), '安装失败: 安装程序退出码 2');
      assert.equal(await text(page, '#progress-size'), '10.0 MB / 400.0 MB');
      assert.equal(await text(page, '#detail-eta'), '1分37秒');
      assert.equal(await text(page, '#page-download .page-title'), '正在安装');
    } finally {
      await w.close();
    }
  });

  it('after a failed installation and a failed new download, "重试" downloads again', async () => {
    const w = await openInstalling();
    const { page } = w;
    try {
      await emit(page, 'install-state', { status: 'error', message: '安装程序退出码 2' });
      await page.click('#btn-back');
      await page.click('#btn-next');
      await waitFor(page, () => window.__test.pendingNames().includes('download_installer'));
      await emit(page, 'download-state', { status: 'error', message: '下载中断: 连接已重置' });
      assert.deepEqual(await buttons(page), { back: true, cancel: true, next: '重试', enabled: true });
      const before = await count(page, 'download_installer');
      await page.click('#btn-next');
      await waitFor(page, (n) => window.__test.names().filter((x) => x === 'download_installer').length > n, before);
      assert.equal(await count(page, 'launch_installer'), 1, 'no installer re-run');
    } finally {
      await w.close();
    }
  });
});
