'use strict';

// ---------------------------------------------------------------------------
// Host bridge
// ---------------------------------------------------------------------------
// The host injects its bridge before this script runs. The current layout has
// `commands.invoke` and `events.listen`; the older one has `invoke` on the
// bridge object itself and `event.listen`. A getter that throws part-way keeps
// whatever was found before it.

let invoke = null;
let listen = null;

try {
  const host = window.__KORVEL_HOST__;
  if (host) {
    if (host.commands && typeof host.commands.invoke === 'function') {
      invoke = host.commands.invoke.bind(host.commands);
    } else if (typeof host.invoke === 'function') {
      invoke = host.invoke.bind(host);
    }
    if (host.events && typeof host.events.listen === 'function') {
      listen = host.events.listen.bind(host.events);
    } else if (host.event && typeof host.event.listen === 'function') {
      listen = host.event.listen.bind(host.event);
    }
  }
} catch (err) {
  console.error('Bridge lookup error:', err);
}

if (!invoke) {
  showBridgeFailure();
  throw new Error('host bridge not available');
}

function showBridgeFailure() {
  const panel = document.createElement('div');
  panel.style.padding = '40px';
  panel.style.color = '#fff';
  panel.style.textAlign = 'center';
  const heading = document.createElement('h2');
  heading.textContent = '初始化失败';
  const text = document.createElement('p');
  text.style.marginTop = '12px';
  text.textContent = '无法加载桌面程序的运行环境，请关闭后重新启动安装向导。';
  panel.append(heading, text);
  document.body.replaceChildren(panel);
}

// ---------------------------------------------------------------------------
// Elements and state
// ---------------------------------------------------------------------------

const $ = (id) => document.getElementById(id);

const btnBack = $('btn-back');
const btnNext = $('btn-next');
const btnCancel = $('btn-cancel');
const licenseCheck = $('license-check');
const launchCheck = $('launch-check');
const upgradeHint = $('upgrade-hint');
const licenseText = $('license-text');
const progressFill = $('progress-fill');
const progressTrack = progressFill.parentElement;
const progressPercent = $('progress-percent');
const progressSize = $('progress-size');
const downloadDetails = document.querySelector('#page-download .download-details');
const downloadTitle = document.querySelector('#page-download .page-title');
const detailSpeed = $('detail-speed');
const detailEta = $('detail-eta');
const detailPath = $('detail-path');
const downloadStatus = $('download-status');
const installFeatures = $('install-features');
const featureCard = $('feature-card');
const featureIcon = $('feature-icon');
const featureTitle = $('feature-title');
const featureDesc = $('feature-desc');
const featureDots = $('feature-dots');

const pages = ['welcome', 'license', 'download', 'finish'];
const PAGE_FINISH = 3;

let currentPageIndex = 0;
let isDownloading = false;
let installDir = '';
let downloadRetry = false;
let installRetry = false;
let downloadInfo = null;

let installAnimTimer = null;
let featureTimer = null;
let currentFeatureIndex = 0;

const installMessages = [
  { text: '正在解压文件...', delay: 5000 },
  { text: '正在安装核心组件...', delay: 6000 },
  { text: '正在配置运行环境...', delay: 6000 },
  { text: '正在部署工具模块（约需 3-5 分钟）...', delay: 8000 },
  { text: '正在注册应用信息（请耐心等待）...', delay: 8000 },
  { text: '即将完成安装...', delay: 0 },
];

const FEATURE_ROTATE_MS = 5000;
const FEATURE_SWAP_MS = 300;
const FINISH_DELAY_MS = 600;

// Outline icons on a 24 x 24 grid; stroke and size come from the style sheet.
const svgIcon = (body) =>
  '<svg viewBox="0 0 24 24" fill="none" stroke="currentColor" stroke-width="1.5" ' +
  'stroke-linecap="round" stroke-linejoin="round" aria-hidden="true">' + body + '</svg>';

const productFeatures = [
  {
    icon: svgIcon('<path d="M5 4h14a2 2 0 0 1 2 2v9a2 2 0 0 1-2 2h-9l-5 4v-4a2 2 0 0 1-2-2V6a2 2 0 0 1 2-2z"/>' +
      '<path d="M8 9h8"/><path d="M8 12.5h5"/>'),
    title: '智能对话助手',
    desc: '理解您的业务语境，精准对接各大模型，提供专业的回答与建议',
  },
  {
    icon: svgIcon('<path d="M13.5 2.5 5 13.5h6l-1 8 8.5-11h-6z"/>'),
    title: '智能自动化',
    desc: '工作流、Agent 智能体一键编排，邮件处理、文档生成自动完成',
  },
  {
    icon: svgIcon('<path d="M5 4.5A2.5 2.5 0 0 1 7.5 2H19v17H7.5A2.5 2.5 0 0 0 5 21.5z"/>' +
      '<path d="M5 21.5A2.5 2.5 0 0 1 7.5 19H19v3H7.5"/><path d="M12 6.5v7"/><path d="M8.5 10h7"/>'),
    title: '自有知识库',
    desc: '上传企业文档构建专属知识库，助手基于您的数据给出可靠回答',
  },
  {
    icon: svgIcon('<circle cx="10" cy="8" r="3.5"/><path d="M3 21v-1.5A5.5 5.5 0 0 1 8.5 14h3A5.5 5.5 0 0 1 17 19.5V21"/>' +
      '<circle cx="18" cy="4.5" r="1.5"/><circle cx="20.5" cy="9" r="1"/>'),
    title: '持续学习进化',
    desc: '助手越用越懂您，根据您的使用习惯不断优化服务质量',
  },
  {
    icon: svgIcon('<rect x="4.5" y="10.5" width="15" height="10.5" rx="2"/><path d="M8 10.5V7a4 4 0 0 1 8 0v3.5"/>' +
      '<circle cx="12" cy="15.5" r="1.2"/>'),
    title: '数据安全可控',
    desc: '数据本地存储，支持私有化部署，企业级安全保障',
  },
  {
    icon: svgIcon('<path d="M10 14a4.5 4.5 0 0 0 6.4.4l3-3a4.5 4.5 0 0 0-6.4-6.4l-1.6 1.6"/>' +
      '<path d="M14 10a4.5 4.5 0 0 0-6.4-.4l-3 3a4.5 4.5 0 0 0 6.4 6.4l1.6-1.6"/>'),
    title: '系统集成对接',
    desc: '轻松对接 OA、邮箱、IM 等企业系统，打通信息孤岛',
  },
];

// Commands reject with a plain string; anything with a message member is
// shown by that member.
function errorText(err) {
  if (err !== null && typeof err === 'object' && err.message !== undefined) {
    return String(err.message);
  }
  return String(err);
}

function setShown(el, shown) {
  el.style.display = shown ? 'inline-flex' : 'none';
}

function setNext(text, enabled) {
  btnNext.textContent = text;
  btnNext.disabled = !enabled;
}

// ---------------------------------------------------------------------------
// Pages and buttons
// ---------------------------------------------------------------------------

function showPage(index) {
  currentPageIndex = index;
  pages.forEach((name, i) => {
    $('page-' + name).classList.toggle('active', i === index);
  });
  updateButtons();
}

function updateButtons() {
  switch (pages[currentPageIndex]) {
    case 'welcome':
      setShown(btnBack, false);
      setNext('下一步', true);
      setShown(btnCancel, true);
      break;
    case 'license':
      setShown(btnBack, true);
      setNext('下一步', licenseCheck.checked);
      setShown(btnCancel, true);
      break;
    case 'download':
      setShown(btnBack, true);
      setNext(downloadRetry ? '重试' : installRetry ? '重新安装' : '下一步', false);
      setShown(btnCancel, true);
      break;
    case 'finish':
      setShown(btnBack, false);
      setNext('完成', true);
      setShown(btnCancel, false);
      break;
  }
}

async function onNext() {
  try {
    switch (pages[currentPageIndex]) {
      case 'welcome':
        showPage(1);
        break;
      case 'license':
        showPage(2);
        startDownload();
        break;
      case 'download':
        // The download retry comes first: after a failed installation, a new
        // download that fails too leaves both flags set, and the button then
        // reads "重试", so it must download again, not re-run an installer
        // that the new download has already removed.
        if (downloadRetry) {
          downloadRetry = false;
          startDownload();
        } else if (installRetry) {
          rerunInstaller();
        }
        break;
      case 'finish':
        await finishAndLaunch();
        break;
    }
  } catch (err) {
    console.error('onNext error:', err);
  }
}

// Set once Finish has been pressed: a second press (a double click) must not
// start the application twice.
let finishing = false;

async function finishAndLaunch() {
  if (finishing) return;
  finishing = true;
  if (launchCheck.checked) {
    try {
      await invoke('launch_app', {});
    } catch (err) {
      alert('启动应用失败: ' + errorText(err));
    }
  }
  await closeWizard();
}

function onBack() {
  if (currentPageIndex === 0) return;
  if (isDownloading) {
    alert('请先取消当前下载');
    return;
  }
  showPage(currentPageIndex - 1);
}

async function onCancel() {
  await leaveWizard('正在下载中，确定要取消吗？');
}

async function onTitleClose() {
  await leaveWizard('正在下载中，确定要取消并退出吗？');
}

async function leaveWizard(question) {
  if (isDownloading && !confirm(question)) return;
  await closeWizard();
}

async function closeWizard() {
  try {
    await invoke('cleanup_temp_files', {});
  } catch (_) {
    // Leftover temporary files must not keep the window open.
  }
  try {
    await invoke('close_window', {});
  } catch (err) {
    console.error('close_window failed:', err);
  }
}

async function onMinimize() {
  try {
    await invoke('minimize_window', {});
  } catch (err) {
    console.error('minimize_window failed:', err);
  }
}

// ---------------------------------------------------------------------------
// Start-up
// ---------------------------------------------------------------------------

async function loadWelcomeInfo() {
  let version;
  try {
    version = await invoke('check_installed_version', {});
    installDir = await invoke('get_install_dir', {});
  } catch (err) {
    console.error('loadWelcomeInfo error:', err);
    return;
  }
  try {
    const info = await invoke('fetch_manifest', {});
    downloadInfo = info === undefined ? null : info;
  } catch (err) {
    console.warn('fetch_manifest failed, will use embedded config:', err);
    downloadInfo = null;
  }
  setUpgradeHint(version);
}

function setUpgradeHint(version) {
  const installed = version !== null && version !== undefined && String(version) !== '';
  const latest = downloadInfo !== null ? String(downloadInfo.version ?? '') : null;
  let text = null;
  if (installed && latest !== null) {
    text = `检测到已安装版本 ${version}，将为您升级到 v${latest}`;
  } else if (installed) {
    text = `检测到已安装版本 ${version}，将为您升级到最新版`;
  } else if (latest !== null) {
    text = `将为您安装 v${latest}`;
  }
  if (text !== null) {
    upgradeHint.textContent = text;
    upgradeHint.style.display = 'block';
  }
}

async function loadLicense() {
  try {
    licenseText.textContent = await invoke('read_license', {});
  } catch (err) {
    licenseText.textContent = '无法加载许可协议，请检查文件后重试。';
    console.error('loadLicense error:', err);
  }
}

async function init() {
  try {
    $('btn-minimize').addEventListener('click', onMinimize);
    $('btn-close').addEventListener('click', onTitleClose);
    btnNext.addEventListener('click', onNext);
    btnBack.addEventListener('click', onBack);
    btnCancel.addEventListener('click', onCancel);
    licenseCheck.addEventListener('change', updateButtons);
    updateButtons();

    await loadWelcomeInfo();
    await loadLicense();
    setupDownloadEvents();
  } catch (err) {
    console.error('Init error:', err);
    alert('初始化失败: ' + errorText(err));
  }
}

// ---------------------------------------------------------------------------
// Download and installation
// ---------------------------------------------------------------------------

function register(name, handler, label) {
  const guarded = (event) => {
    try {
      handler(event && event.payload);
    } catch (err) {
      console.error(label, err);
    }
  };
  try {
    const pending = listen(name, guarded);
    if (pending && typeof pending.then === 'function') {
      pending.then(undefined, (err) => console.error('listen ' + name + ' failed:', err));
    }
  } catch (err) {
    console.error('listen ' + name + ' failed:', err);
  }
}

function setupDownloadEvents() {
  if (!listen) {
    console.warn('event.listen not available');
    return;
  }
  register('download-progress', updateProgress, 'progress handler error:');
  register('download-state', onDownloadState, 'state handler error:');
  register('install-state', onInstallState, 'install state handler error:');
}

function emptyToNull(value) {
  return value === undefined || value === null || value === '' ? null : value;
}

async function startDownload() {
  isDownloading = true;
  downloadRetry = false;
  setNext('下载中...', false);
  detailPath.textContent = installDir;
  // A manifest digest only describes the manifest's package: without its
  // address the host falls back to the built-in package and its own digest.
  const url = downloadInfo ? emptyToNull(downloadInfo.url) : null;
  const expectedHash = url !== null ? emptyToNull(downloadInfo.hash) : null;
  try {
    await invoke('download_installer', { url, expectedHash });
  } catch (err) {
    console.error('Download failed:', err);
    downloadStatus.textContent = '下载失败: ' + errorText(err);
    isDownloading = false;
    downloadRetry = true;
    setNext('重试', true);
  }
}

// Bytes as megabytes (1,048,576 bytes) with one decimal, halves rounded up.
function formatMB(bytes) {
  return (Number(bytes) / 1024 / 1024).toFixed(1);
}

function formatEta(seconds) {
  if (!(seconds > 0 && seconds < 3600)) return '—';
  const mins = Math.floor(seconds / 60);
  const secs = Math.floor(seconds % 60);
  return mins > 0 ? `${mins}分${secs}秒` : `${secs}秒`;
}

function updateProgress(payload) {
  const percent = Math.min(Number(payload.percent) || 0, 100);
  progressFill.style.width = percent + '%';
  progressPercent.textContent = percent + '%';

  const dlMB = formatMB(payload.downloaded || 0);
  const totalMB = payload.total > 0 ? formatMB(payload.total) : '?';
  progressSize.textContent = `${dlMB} MB / ${totalMB} MB`;

  detailSpeed.textContent = payload.speed_mbps > 0 ? Number(payload.speed_mbps).toFixed(1) + ' MB/s' : '—';
  detailEta.textContent = formatEta(payload.eta_seconds);

  if (isDownloading && !installRetry) {
    downloadStatus.textContent = percent > 0
      ? `正在下载安装包...（${dlMB} MB / ${totalMB} MB）`
      : '正在下载安装包...';
  }
}

function onDownloadState(payload) {
  downloadStatus.textContent = payload.message;
  if (payload.status === 'complete') {
    setInstallMode(true);
    invoke('launch_installer', { installDir }).catch((err) => {
      console.error('Launch installer failed:', err);
      setInstallMode(false);
      downloadStatus.textContent = '启动安装程序失败: ' + errorText(err);
      downloadRetry = true;
      setNext('重试', true);
    });
  } else if (payload.status === 'error') {
    isDownloading = false;
    downloadRetry = true;
    setNext('重试', true);
  }
}

function onInstallState(payload) {
  switch (payload.status) {
    case 'complete':
      setInstallMode(false);
      isDownloading = false;
      downloadRetry = false;
      setTimeout(() => showPage(PAGE_FINISH), FINISH_DELAY_MS);
      break;
    case 'retrying':
      downloadStatus.textContent = payload.message;
      break;
    case 'error':
      setInstallMode(false);
      isDownloading = false;
      installRetry = true;
      downloadStatus.textContent = '安装失败: ' + payload.message;
      setNext('重新安装', true);
      break;
  }
}

function rerunInstaller() {
  installRetry = false;
  setInstallMode(true);
  invoke('launch_installer', { installDir }).catch((err) => {
    setInstallMode(false);
    downloadStatus.textContent = '启动安装程序失败: ' + errorText(err);
    installRetry = true;
    setNext('重新安装', true);
  });
}

function setInstallMode(on) {
  if (on) {
    downloadTitle.textContent = '正在安装';
    btnNext.textContent = '安装中...';
    progressFill.style.width = '100%';
    progressFill.classList.add('indeterminate');
    progressPercent.textContent = '';
    progressSize.textContent = '';
    downloadDetails.style.display = 'none';
    progressTrack.classList.add('installing');
    installFeatures.style.display = 'block';
    startFeatureRotation();
    startInstallMessages();
  } else {
    clearInstallAnimTimer();
    stopFeatureRotation();
    installFeatures.style.display = 'none';
    progressFill.classList.remove('indeterminate');
    progressTrack.classList.remove('installing');
    downloadDetails.style.display = '';
  }
}

function clearInstallAnimTimer() {
  if (installAnimTimer !== null) {
    clearTimeout(installAnimTimer);
    installAnimTimer = null;
  }
}

function startInstallMessages() {
  clearInstallAnimTimer();
  const step = (index) => {
    installAnimTimer = null;
    const { text, delay } = installMessages[index];
    downloadStatus.textContent = text;
    if (delay > 0 && index + 1 < installMessages.length) {
      installAnimTimer = setTimeout(() => step(index + 1), delay);
    }
  };
  step(0);
}

function startFeatureRotation() {
  stopFeatureRotation();
  featureDots.replaceChildren();
  productFeatures.forEach((_, i) => {
    const dot = document.createElement('span');
    dot.className = i === 0 ? 'feature-dot active' : 'feature-dot';
    featureDots.appendChild(dot);
  });
  currentFeatureIndex = 0;
  showFeature(0);
  featureTimer = setInterval(() => {
    currentFeatureIndex = (currentFeatureIndex + 1) % productFeatures.length;
    showFeature(currentFeatureIndex);
  }, FEATURE_ROTATE_MS);
}

function stopFeatureRotation() {
  if (featureTimer !== null) {
    clearInterval(featureTimer);
    featureTimer = null;
  }
}

function showFeature(index) {
  const feature = productFeatures[index];
  if (!featureCard || !feature) return;
  featureCard.classList.remove('active');
  setTimeout(() => {
    featureIcon.innerHTML = feature.icon;
    featureTitle.textContent = feature.title;
    featureDesc.textContent = feature.desc;
    Array.from(featureDots.children).forEach((dot, i) => dot.classList.toggle('active', i === index));
    featureCard.classList.add('active');
  }, FEATURE_SWAP_MS);
}

init();
