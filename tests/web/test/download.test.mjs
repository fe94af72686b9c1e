// The download page: progress rendering, download states and failures.

import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { wizardSuite, waitFor, waitReady, waitDialogs, goToDownload, buttons, activePage, emit, text } from '../lib/harness.mjs';

const suite = wizardSuite();
const MB = 1024 * 1024;

// Everything the progress display shows.
const display = (page) => page.evaluate(() => {
  const t = (id) => document.getElementById(id).textContent;
  return {
    width: document.getElementById('progress-fill').style.width,
    percent: t('progress-percent'),
    size: t('progress-size'),
    speed: t('detail-speed'),
    eta: t('detail-eta'),
    status: t('download-status'),
  };
});

async function openOnDownload(options) {
  const w = await suite.open(options);
  await waitReady(w.page);
  await goToDownload(w.page);
  return w;
}

// [payload, expected display]
const cases = [
  [{ downloaded: 0, total: 0, speed_mbps: null, percent: 0, eta_seconds: 0 },
    { width: '0%', percent: '0%', size: '0.0 MB / ? MB', speed: '—', eta: '—', status: '正在下载安装包...' }],
  [{ downloaded: 12.5 * MB, total: 400 * MB, speed_mbps: 2.25, percent: 3, eta_seconds: 59 },
    { width: '3%', percent: '3%', size: '12.5 MB / 400.0 MB', speed: '2.3 MB/s', eta: '59秒',
      status: '正在下载安装包...（12.5 MB / 400.0 MB）' }],
  [{ downloaded: 1.25 * MB, total: 0, speed_mbps: 0, percent: 140, eta_seconds: 60 },
    { width: '100%', percent: '100%', size: '1.3 MB / ? MB', speed: '—', eta: '1分0秒',
      status: '正在下载安装包...（1.3 MB / ? MB）' }],
  [{ downloaded: 52000, total: 400 * MB, speed_mbps: 0.04, percent: 0, eta_seconds: 3599 },
    { width: '0%', percent: '0%', size: '0.0 MB / 400.0 MB', speed: '0.0 MB/s', eta: '59分59秒',
      status: '正在下载安装包...' }],
  [{ downloaded: 200 * MB, total: 400 * MB, speed_mbps: 12.96, percent: 50, eta_seconds: 3600 },
    { width: '50%', percent: '50%', size: '200.0 MB / 400.0 MB', speed: '13.0 MB/s', eta: '—',
      status: '正在下载安装包...（200.0 MB / 400.0 MB）' }],
  [{ downloaded: 400 * MB - 1, total: 400 * MB, speed_mbps: 8, percent: 99, eta_seconds: 187 },
    { width: '99%', percent: '99%', size: '400.0 MB / 400.0 MB', speed: '8.0 MB/s', eta: '3分7秒',
      status: '正在下载安装包...（400.0 MB / 400.0 MB）' }],
];

describe('progress', () => {
  it('renders each payload by the formatting rules', async () => {
    const w = await openOnDownload();
    try {
      for (const [payload, expected] of cases) {
        await emit(w.page, 'download-progress', payload);
        assert.deepEqual(await display(w.page), expected, JSON.stringify(payload));
      }
      assert.deepEqual(w.errors, []);
    } finally {
      await w.close();
    }
  });

  it('survives a malformed event and keeps listening', async () => {
    const w = await openOnDownload();
    try {
      await emit(w.page, 'download-progress', null);
      await emit(w.page, 'download-state', null);
      await emit(w.page, 'install-state', null);
      assert.deepEqual(w.errors.map((e) => e.split(':')[0]),
        ['progress handler error', 'state handler error', 'install state handler error']);
      await emit(w.page, 'download-progress', cases[1][0]);
      assert.deepEqual(await display(w.page), cases[1][1]);
    } finally {
      await w.close();
    }
  });
});

describe('download states', () => {
  it('shows the native message of the download stages', async () => {
    const w = await openOnDownload();
    try {
      for (const [status, message] of [['downloading', '正在下载...'], ['verifying', '正在校验文件...']]) {
        await emit(w.page, 'download-state', { status, message });
        assert.equal(await text(w.page, '#download-status'), message);
        assert.deepEqual(await buttons(w.page), { back: true, cancel: true, next: '下载中...', enabled: false });
      }
    } finally {
      await w.close();
    }
  });

  // [how the failure arrives, expected status line]
  const failures = [
    ['event', '下载失败: 服务器返回 503'],
    ['string rejection', '下载失败: 网络中断'],
    ['rejection with a message', '下载失败: 任务异常'],
  ];
  for (const [how, status] of failures) {
    it(`offers a retry after a failure by ${how}`, async () => {
      const w = await openOnDownload();
      const { page } = w;
      try {
        await emit(page, 'download-progress', cases[1][0]);
        if (how === 'event') {
          await emit(page, 'download-state', { status: 'error', message: status });
        } else {
          await page.evaluate((err) => window.__test.reject('download_installer', err),
            how === 'string rejection' ? '网络中断' : { message: '任务异常' });
          await waitFor(page, () => !document.getElementById('btn-next').disabled);
          assert.ok(w.errors.some((e) => e.startsWith('Download failed:')));
        }
        assert.equal(await text(page, '#download-status'), status);
        assert.deepEqual(await buttons(page), { back: true, cancel: true, next: '重试', enabled: true });
        // Nothing runs any more: Cancel closes without asking.
        await page.click('#btn-cancel');
        await waitFor(page, () => window.__test.names().includes('close_window'));
        assert.deepEqual(w.dialogs, []);
      } finally {
        await w.close();
      }
    });
  }

  it('retries with Next, which starts a new download and keeps the last figures until an event arrives', async () => {
    const w = await openOnDownload();
    const { page } = w;
    try {
      await emit(page, 'download-progress', cases[1][0]);
      await emit(page, 'download-state', { status: 'error', message: '连接超时' });
      await page.click('#btn-next');
      await waitFor(page, () => window.__test.pendingNames().filter((n) => n === 'download_installer').length === 2);
      assert.deepEqual(await buttons(page), { back: true, cancel: true, next: '下载中...', enabled: false });
      assert.deepEqual(await display(page), { ...cases[1][1], status: '连接超时' });
      // The download runs again: Back is refused.
      await page.click('#btn-back');
      await waitDialogs(w, 1);
      assert.equal(await activePage(page), 'page-download');
    } finally {
      await w.close();
    }
  });
});
