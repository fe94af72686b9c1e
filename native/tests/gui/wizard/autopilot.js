// Walks the real wizard like a user: waits for the welcome page to show the
// release from the manifest, accepts the licence, starts the download, and on
// the finish page presses Finish with the launch box ticked. It unticks the
// box (so the application is not started and the test fails) when the page
// never showed download progress or install mode on the way.
(() => {
  const $ = (id) => document.getElementById(id);
  const active = (name) => $('page-' + name).classList.contains('active');
  let sawProgress = false;
  let sawInstalling = false;

  const steps = [
    () => active('welcome') && $('upgrade-hint').textContent.startsWith('将为您安装 v') &&
          $('license-text').textContent.includes('\n') && ($('btn-next').click(), true),
    () => active('license') && ($('license-check').click(), true),
    () => !$('btn-next').disabled && ($('btn-next').click(), true),
    () => {
      if (!active('finish')) return false;
      if (!(sawProgress && sawInstalling)) $('launch-check').checked = false;
      $('btn-next').click();
      return true;
    },
  ];

  let step = 0;
  const timer = setInterval(() => {
    if (/^[1-9]\d*%$/.test($('progress-percent').textContent)) sawProgress = true;
    if (document.querySelector('#page-download .page-title').textContent === '正在安装') sawInstalling = true;
    if (steps[step]()) step += 1;
    if (step === steps.length) clearInterval(timer);
  }, 50);
})();
