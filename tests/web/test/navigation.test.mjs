// Moving between the pages, the footer buttons, and every way out of the wizard.

import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import {
  wizardSuite, waitFor, waitReady, waitDialogs, goToDownload, buttons, activePage, emit, text,
} from '../lib/harness.mjs';

const suite = wizardSuite();

const names = (page) => page.evaluate(() => window.__test.names());
const exitCalls = async (page) => (await names(page)).filter((n) =>
  ['launch_app', 'cleanup_temp_files', 'close_window'].includes(n));

// Brings an open wizard from the download page to the finish page.
async function finishInstall(page) {
  await emit(page, 'download-state', { status: 'complete', message: '下载完成' });
  await emit(page, 'install-state', { status: 'complete', message: '安装完成' });
  await page.clock.runFor(600);
  await waitFor(page, () => document.getElementById('page-finish').classList.contains('active'));
}

describe('pages and buttons', () => {
  it('walks welcome, licence, download and finish with the buttons of each page', async () => {
    const w = await suite.open();
    const { page } = w;
    try {
      await waitReady(page);
      assert.equal(await activePage(page), 'page-welcome');
      assert.deepEqual(await buttons(page), { back: false, cancel: true, next: '下一步', enabled: true });

      await page.click('#btn-next');
      assert.equal(await activePage(page), 'page-license');
      assert.deepEqual(await buttons(page), { back: true, cancel: true, next: '下一步', enabled: false });

      // Ticking the licence box enables Next at once; unticking disables it again.
      const box = page.locator('.checkbox-label:has(#license-check)');
      await box.click();
      assert.equal((await buttons(page)).enabled, true);
      await box.click();
      assert.equal((await buttons(page)).enabled, false);
      await page.click('#btn-next', { force: true });
      assert.equal(await activePage(page), 'page-license');

      await page.click('#btn-back');
      assert.equal(await activePage(page), 'page-welcome');
      await page.click('#btn-next');
      await box.click();
      await page.click('#btn-next');
      assert.equal(await activePage(page), 'page-download');
      assert.deepEqual(await buttons(page), { back: true, cancel: true, next: '下载中...', enabled: false });
      assert.equal(await text(page, '#detail-path'), '/home/user/.local/share/korvel');

      await finishInstall(page);
      assert.deepEqual(await buttons(page), { back: false, cancel: false, next: '完成', enabled: true });
      assert.deepEqual(w.dialogs, []);
    } finally {
      await w.close();
    }
  });

  // [manifest answer, expected download_installer arguments]
  const argCases = [
    [{ value: { url: 'https://r.example/k.exe', hash: 'c0ffee', version: '3.9.59', size: 1, notes: '' } },
      { url: 'https://r.example/k.exe', expectedHash: 'c0ffee' }],
    [{ value: { url: 'https://r.example/k.exe', hash: '', version: '3.9.59', size: 1, notes: '' } },
      { url: 'https://r.example/k.exe', expectedHash: null }],
    [{ value: { url: '', hash: 'c0ffee', version: '3.9.59', size: 1, notes: '' } }, { url: null, expectedHash: null }],
    [{ value: null }, { url: null, expectedHash: null }],
  ];
  for (const [manifest, args] of argCases) {
    it(`asks for the download with ${JSON.stringify(args)}`, async () => {
      const w = await suite.open({ answers: { fetch_manifest: manifest } });
      try {
        await waitReady(w.page);
        await goToDownload(w.page);
        const call = await w.page.evaluate(() => window.__test.calls.find((c) => c.name === 'download_installer'));
        assert.deepEqual(call.args, args);
      } finally {
        await w.close();
      }
    });
  }

  it('refuses Back while downloading and allows it after a failure; Next then starts a fresh download', async () => {
    const w = await suite.open();
    const { page } = w;
    try {
      await waitReady(page);
      await goToDownload(page);
      await page.click('#btn-back');
      assert.deepEqual(await waitDialogs(w, 1), [{ type: 'alert', message: '请先取消当前下载' }]);
      assert.equal(await activePage(page), 'page-download');

      await page.evaluate(() => window.__test.reject('download_installer', '网络错误'));
      await waitFor(page, () => !document.getElementById('btn-next').disabled);
      await page.click('#btn-back');
      assert.equal(await activePage(page), 'page-license');
      assert.equal(w.dialogs.length, 1);
      await page.click('#btn-next');
      await waitFor(page, () => window.__test.pendingNames().includes('download_installer'));
      assert.equal((await names(page)).filter((n) => n === 'download_installer').length, 2);
    } finally {
      await w.close();
    }
  });

  it('minimises without changing the wizard', async () => {
    const w = await suite.open();
    try {
      await waitReady(w.page);
      await w.page.click('#btn-next');
      await w.page.click('#btn-minimize');
      await waitFor(w.page, () => window.__test.names().includes('minimize_window'));
      assert.equal(await activePage(w.page), 'page-license');
    } finally {
      await w.close();
    }
  });
});

describe('leaving the wizard', () => {
  // [button, download running, user's answer, expected question or null, closes]
  const cases = [
    ['#btn-cancel', false, true, null, true],
    ['#btn-cancel', true, true, '正在下载中，确定要取消吗？', true],
    ['#btn-cancel', true, false, '正在下载中，确定要取消吗？', false],
    ['#btn-close', false, true, null, true],
    ['#btn-close', true, true, '正在下载中，确定要取消并退出吗？', true],
    ['#btn-close', true, false, '正在下载中，确定要取消并退出吗？', false],
  ];
  for (const [button, downloading, answer, question, closes] of cases) {
    it(`${button} ${downloading ? 'while downloading' : 'with nothing running'}${downloading ? (answer ? ', confirmed' : ', refused') : ''}`, async () => {
      const w = await suite.open();
      const { page } = w;
      w.confirmAnswer = answer;
      try {
        await waitReady(page);
        if (downloading) await goToDownload(page);
        else await page.click('#btn-next');
        await page.click(button);
        if (question) assert.deepEqual(await waitDialogs(w, 1), [{ type: 'confirm', message: question }]);
        if (closes) {
          await waitFor(page, () => window.__test.names().includes('close_window'));
          assert.deepEqual(await exitCalls(page), ['cleanup_temp_files', 'close_window']);
        } else {
          await page.evaluate(() => 0);
          assert.deepEqual(await exitCalls(page), []);
          assert.equal(await activePage(page), 'page-download');
          assert.deepEqual(await buttons(page), { back: true, cancel: true, next: '下载中...', enabled: false });
        }
        if (!question) assert.deepEqual(w.dialogs, []);
      } finally {
        await w.close();
      }
    });
  }

  it('closes even when the clean-up fails', async () => {
    const w = await suite.open({ answers: { cleanup_temp_files: { error: 'busy' } } });
    try {
      await waitReady(w.page);
      await w.page.click('#btn-cancel');
      await waitFor(w.page, () => window.__test.names().includes('close_window'));
      assert.deepEqual(w.dialogs, []);
    } finally {
      await w.close();
    }
  });

  // [launch box ticked, launch_app answer, expected alert or null, expected exit calls]
  const finishCases = [
    [true, { value: null }, null, ['launch_app', 'cleanup_temp_files', 'close_window']],
    [false, { value: null }, null, ['cleanup_temp_files', 'close_window']],
    [true, { error: '启动应用失败: 找不到 korvel.exe' }, '启动应用失败: 启动应用失败: 找不到 korvel.exe',
      ['launch_app', 'cleanup_temp_files', 'close_window']],
  ];
  for (const [ticked, launch, alertText, calls] of finishCases) {
    it(`finishes with the launch box ${ticked ? 'ticked' : 'unticked'}${launch.error ? ' and a failing launch' : ''}`, async () => {
      const w = await suite.open({ answers: { launch_app: launch, launch_installer: { value: null } } });
      const { page } = w;
      try {
        await waitReady(page);
        await goToDownload(page);
        await finishInstall(page);
        if (!ticked) await page.click('.checkbox-label:has(#launch-check)');
        await page.click('#btn-next');
        await waitFor(page, () => window.__test.names().includes('close_window'));
        assert.deepEqual(await exitCalls(page), calls);
        assert.deepEqual(w.dialogs, alertText ? [{ type: 'alert', message: alertText }] : []);
      } finally {
        await w.close();
      }
    });
  }

  it('starts the application once when Finish is double-clicked', async () => {
    const w = await suite.open({ answers: { launch_app: { value: null }, launch_installer: { value: null } } });
    try {
      await waitReady(w.page);
      await goToDownload(w.page);
      await finishInstall(w.page);
      await w.page.dblclick('#btn-next');
      await waitFor(w.page, () => window.__test.names().includes('close_window'));
      assert.deepEqual(await exitCalls(w.page), ['launch_app', 'cleanup_temp_files', 'close_window']);
    } finally {
      await w.close();
    }
  });

  it('closes from the finish page with the title-bar button without launching the application', async () => {
    const w = await suite.open({ answers: { launch_installer: { value: null } } });
    try {
      await waitReady(w.page);
      await goToDownload(w.page);
      await finishInstall(w.page);
      await w.page.click('#btn-close');
      await waitFor(w.page, () => window.__test.names().includes('close_window'));
      assert.deepEqual(await exitCalls(w.page), ['cleanup_temp_files', 'close_window']);
      assert.deepEqual(w.dialogs, []);
    } finally {
      await w.close();
    }
  });
});
