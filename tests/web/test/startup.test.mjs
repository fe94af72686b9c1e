// Start-up: document structure, bridge lookup, the start-up call sequence,
// the upgrade hint and the licence text.

import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import {
  wizardSuite, waitFor, waitReady, goToDownload, buttons, activePage, text, cspErrors,
} from '../lib/harness.mjs';

const suite = wizardSuite();

const manifest = (version, extra = {}) => ({
  value: { url: 'https://releases.example/k.exe', hash: 'ab12', version, size: 400, notes: '', ...extra },
});

describe('document', () => {
  it('has every element of the wizard with its starting text', async () => {
    const w = await suite.open();
    try {
      await waitReady(w.page);
      const expected = [
        ['html[lang="zh-CN"] head title', 'Korvel助手安装向导'],
        ['.title-bar[data-drag-region] .title-bar-left img.title-icon[src="icon.png"][alt="logo"]', ''],
        ['.title-bar-left .title-text', 'Korvel助手安装向导'],
        ['.title-bar-btns #btn-minimize.tb-btn.minimize[title="最小化"] svg line', ''],
        ['.title-bar-btns #btn-close.tb-btn.close[title="关闭"] svg line + line', ''],
        ['.main-content #page-welcome.page.active .page-body.centered .brand-logo img[src="icon.png"][alt="Korvel助手"]', ''],
        ['#page-welcome h1.welcome-title', '欢迎使用 Korvel助手'],
        ['#page-welcome .welcome-subtitle', '你的智能工作伙伴 — 懂您的业务，守您的数据，接您的系统'],
        ['#page-welcome .info-card .info-title', '安装向导将协助您完成：'],
        ['#page-welcome .info-card ul.info-list li:nth-child(1)', '从服务器下载完整安装包（约 400MB）'],
        ['#page-welcome .info-list li:nth-child(2)', '自动校验文件完整性'],
        ['#page-welcome .info-list li:nth-child(3)', '启动安装程序'],
        ['#page-welcome #upgrade-hint.upgrade-hint', ''],
        ['#page-license.page .page-body h2.page-title', '许可协议'],
        ['#page-license .license-box pre#license-text', 'Korvel licence\r\nSecond line'],
        ['#page-license label.checkbox-label input#license-check[type="checkbox"] + .checkmark + .checkbox-text', '我已阅读并同意上述许可协议'],
        ['#page-download .page-body.centered h2.page-title', '正在下载安装文件'],
        ['#page-download .progress-area .progress-bar-track #progress-fill.progress-bar-fill', ''],
        ['.progress-area .progress-info #progress-percent', '0%'],
        ['.progress-info #progress-size', '0 MB / 0 MB'],
        ['.download-details .detail-item:nth-child(1) .detail-label', '下载速度'],
        ['.detail-item:nth-child(1) #detail-speed.detail-value', '—'],
        ['.detail-item:nth-child(2) .detail-label', '剩余时间'],
        ['.detail-item:nth-child(2) #detail-eta.detail-value', '—'],
        ['.detail-item:nth-child(3) .detail-label', '保存路径'],
        ['.detail-item:nth-child(3) #detail-path.detail-value', '—'],
        ['#download-status.status-text', '正在准备下载...'],
        ['#install-features.install-features #feature-card.feature-card.active #feature-icon.feature-icon', ''],
        ['#feature-card .feature-content h3#feature-title.feature-title', ''],
        ['#feature-card .feature-content #feature-desc.feature-desc', ''],
        ['#install-features #feature-dots.feature-dots', ''],
        ['#page-finish .page-body.centered .success-icon svg circle[r="28"][stroke="#22c55e"]', ''],
        ['#page-finish h2.page-title', '安装完成'],
        ['#page-finish .finish-desc', 'Korvel助手已成功安装到您的电脑'],
        ['#page-finish label.checkbox-label input#launch-check + .checkmark + .checkbox-text', '安装完成后立即启动应用'],
        ['.footer-bar .footer-left #btn-back.btn.btn-text', '返回'],
        ['.footer-bar .footer-right #btn-cancel.btn.btn-text + #btn-next.btn.btn-primary', '下一步'],
        ['.footer-right #btn-cancel', '取消'],
        ['body > script[src="app.js"]:last-child', ''],
      ];
      const found = await w.page.evaluate((rows) => rows.map(([sel]) => {
        const el = document.querySelector(sel);
        return el ? el.textContent.trim() : null;
      }), expected);
      expected.forEach(([sel, txt], i) => assert.equal(found[i], txt.trim(), sel));

      const initial = await w.page.evaluate(() => ({
        hint: getComputedStyle(document.getElementById('upgrade-hint')).display,
        features: getComputedStyle(document.getElementById('install-features')).display,
        fill: document.getElementById('progress-fill').style.width,
        licence: document.getElementById('license-check').checked,
        launch: document.getElementById('launch-check').checked,
        visible: Array.from(document.querySelectorAll('.page'), (p) => getComputedStyle(p).display),
      }));
      assert.deepEqual(initial, {
        hint: 'none', features: 'none', fill: '0%', licence: false, launch: true,
        visible: ['flex', 'none', 'none', 'none'],
      });
      assert.deepEqual(cspErrors(w), []);
    } finally {
      await w.close();
    }
  });

  it('declares each theme variable once, on the root', async () => {
    const w = await suite.open();
    try {
      const decl = await w.page.evaluate(() => {
        const seen = [];
        for (const sheet of document.styleSheets) {
          for (const rule of sheet.cssRules) {
            if (!rule.style) continue;
            for (const prop of rule.style) if (prop.startsWith('--')) seen.push([rule.selectorText, prop]);
          }
        }
        return seen;
      });
      const names = ['--bg-primary', '--bg-secondary', '--bg-elevated', '--accent', '--accent-hover', '--text-primary',
        '--text-secondary', '--text-muted', '--success', '--danger', '--border', '--radius', '--radius-sm'];
      assert.deepEqual(decl.map(([, p]) => p).sort(), [...names].sort());
      assert.ok(decl.every(([sel]) => sel === ':root'));
    } finally {
      await w.close();
    }
  });
});

describe('start-up sequence', () => {
  it('awaits each look-up in turn, then registers the three listeners', async () => {
    const w = await suite.open({ answers: { check_installed_version: undefined } });
    const pageIs = (fn) => w.page.evaluate(fn);
    try {
      // The buttons work while the look-ups are still outstanding.
      await waitFor(w.page, () => window.__test.pendingNames().length === 1);
      assert.deepEqual(await buttons(w.page), { back: false, cancel: true, next: '下一步', enabled: true });
      assert.deepEqual(await pageIs(() => window.__test.names()), ['check_installed_version']);
      await w.page.evaluate(() => window.__test.resolve('check_installed_version', null));
      await waitReady(w.page);
      assert.deepEqual(await pageIs(() => window.__test.names()),
        ['check_installed_version', 'get_install_dir', 'fetch_manifest', 'read_license']);
      assert.deepEqual(await pageIs(() => window.__test.listeners()),
        { 'download-progress': 1, 'download-state': 1, 'install-state': 1 });
    } finally {
      await w.close();
    }
  });

  // [installed version answer, manifest answer, expected hint or null]
  const hintCases = [
    [{ value: '3.1.0' }, manifest('3.9.59'), '检测到已安装版本 3.1.0，将为您升级到 v3.9.59'],
    [{ value: '3.1.0' }, { value: null }, '检测到已安装版本 3.1.0，将为您升级到最新版'],
    [{ value: '3.1.0' }, { error: 'offline' }, '检测到已安装版本 3.1.0，将为您升级到最新版'],
    [{ value: null }, manifest('3.9.59'), '将为您安装 v3.9.59'],
    [{ value: '' }, manifest('4.0.0'), '将为您安装 v4.0.0'],
    [{ value: null }, { value: null }, null],
    [{ value: '' }, { error: 'offline' }, null],
    [{ value: '<b>1.0</b>' }, manifest('<img src=x onerror=alert(1)>'),
      '检测到已安装版本 <b>1.0</b>，将为您升级到 v<img src=x onerror=alert(1)>'],
  ];
  for (const [installed, fetched, hint] of hintCases) {
    it(`upgrade hint for installed ${JSON.stringify(installed)} and manifest ${JSON.stringify(fetched)}`, async () => {
      const w = await suite.open({
        answers: { check_installed_version: installed, fetch_manifest: fetched },
      });
      try {
        await waitReady(w.page);
        const shown = await w.page.evaluate(() => {
          const el = document.getElementById('upgrade-hint');
          return { display: getComputedStyle(el).display, text: el.textContent, children: el.children.length };
        });
        if (hint === null) {
          assert.deepEqual(shown, { display: 'none', text: '', children: 0 });
        } else {
          assert.deepEqual(shown, { display: 'block', text: hint, children: 0 });
        }
        assert.deepEqual(w.dialogs, []);
        if ('error' in fetched) {
          assert.ok(w.errors.some((e) => e.startsWith('fetch_manifest failed, will use embedded config:')), w.errors.join('\n'));
        }
      } finally {
        await w.close();
      }
    });
  }

  it('skips the rest of the look-ups when the installed-version query fails', async () => {
    const w = await suite.open({
      answers: { check_installed_version: { error: 'registry broken' }, fetch_manifest: manifest('3.9.59') },
    });
    try {
      await waitReady(w.page);
      assert.deepEqual(await w.page.evaluate(() => window.__test.names()), ['check_installed_version', 'read_license']);
      assert.equal(await w.page.locator('#upgrade-hint').isVisible(), false);
      assert.ok(w.errors.some((e) => e.startsWith('loadWelcomeInfo error:')));
      await goToDownload(w.page);
      const call = await w.page.evaluate(() => window.__test.calls.find((c) => c.name === 'download_installer'));
      assert.deepEqual(call.args, { url: null, expectedHash: null });
      assert.equal(await text(w.page, '#detail-path'), '');
    } finally {
      await w.close();
    }
  });

  it('shows the licence as plain text, and a notice when it cannot be read', async () => {
    const markup = '<h1>第一条</h1>\r\n<script>alert(1)</script>';
    const ok = await suite.open({ answers: { read_license: { value: markup } } });
    try {
      await waitReady(ok.page);
      const box = await ok.page.evaluate(() => {
        const pre = document.getElementById('license-text');
        return { text: pre.textContent, children: pre.children.length };
      });
      assert.equal(box.text, markup);
      assert.equal(box.children, 0);
    } finally {
      await ok.close();
    }
    const bad = await suite.open({ answers: { read_license: { error: '读取许可协议失败' } } });
    try {
      await waitReady(bad.page);
      assert.equal(await text(bad.page, '#license-text'), '无法加载许可协议，请检查文件后重试。');
      assert.ok(bad.errors.some((e) => e.startsWith('loadLicense error:')));
      // The licence can still be accepted.
      await bad.page.click('#btn-next');
      await bad.page.click('.checkbox-label:has(#license-check)');
      assert.equal((await buttons(bad.page)).enabled, true);
    } finally {
      await bad.close();
    }
  });
});

describe('bridge lookup', () => {
  it('replaces the page with the failure panel when there is no bridge', async () => {
    const w = await suite.open({ layout: 'none' });
    try {
      await waitFor(w.page, () => !document.querySelector('.title-bar'));
      const panel = await w.page.evaluate(() => {
        const only = document.body.children;
        const el = only[0];
        const cs = getComputedStyle(el);
        return {
          count: only.length,
          heading: el.querySelector('h2')?.textContent,
          paragraph: el.querySelector('p')?.textContent.length > 0,
          padding: cs.padding, color: cs.color, align: cs.textAlign,
        };
      });
      assert.deepEqual(panel, {
        count: 1, heading: '初始化失败', paragraph: true, padding: '40px', color: 'rgb(255, 255, 255)', align: 'center',
      });
      assert.ok(w.errors.some((e) => e.startsWith('pageerror:')), 'the script stops by raising an error');
      assert.deepEqual(w.dialogs, []);
    } finally {
      await w.close();
    }
  });

  for (const layout of ['no-listen', 'throwing-events']) {
    it(`keeps navigation working without an event-listen function (${layout})`, async () => {
      const w = await suite.open({ layout });
      try {
        await waitReady(w.page);
        assert.ok(w.errors.includes('event.listen not available'), w.errors.join('\n'));
        await goToDownload(w.page);
        assert.equal(await activePage(w.page), 'page-download');
        assert.equal(await text(w.page, '#download-status'), '正在准备下载...');
        assert.deepEqual(await buttons(w.page), { back: true, cancel: true, next: '下载中...', enabled: false });
      } finally {
        await w.close();
      }
    });
  }

  it('accepts the older layout, with invoke on the bridge and event.listen', async () => {
    const w = await suite.open({ layout: 'legacy', answers: { fetch_manifest: manifest('3.9.59') } });
    try {
      await waitReady(w.page);
      assert.equal(await text(w.page, '#upgrade-hint'), '将为您安装 v3.9.59');
      await goToDownload(w.page);
      await w.page.evaluate(() => window.__test.emit('download-state', { status: 'verifying', message: '正在校验文件...' }));
      assert.equal(await text(w.page, '#download-status'), '正在校验文件...');
    } finally {
      await w.close();
    }
  });
});
