'use strict';

// Exercises the host bridge and reports what it saw to the test through the
// test's own message handler: {step: "emit", events} asks the test to emit
// the events from a worker thread; {step: "done", results} ends the run.

const report = (message) =>
  window.webkit.messageHandlers.korvelTest.postMessage(JSON.stringify(message));

const outcome = (promise) =>
  promise.then((value) => ({ ok: value }), (error) => ({ error, type: typeof error }));

async function commandResults(host) {
  return {
    sync: await outcome(host.commands.invoke('get_download_config', {})),
    async: await outcome(host.commands.invoke('read_license')),
    older_layout: await outcome(host.invoke('get_download_config', null)),
    unknown: await outcome(host.commands.invoke('no_such_command', {})),
    wrong_case: await outcome(host.commands.invoke('Get_Download_Config', {})),
    non_string: await outcome(host.commands.invoke('download_installer', { url: 42 })),
  };
}

async function servingResults() {
  const index = await fetch('/index.html');
  const unknown = await fetch('/no/such/page');
  const script = await fetch('/page_test.js');
  return {
    unknown_is_index: (await unknown.text()) === (await index.text()),
    unknown_type: unknown.headers.get('content-type'),
    unknown_policy: unknown.headers.get('content-security-policy'),
    script_type: script.headers.get('content-type'),
    script_policy: script.headers.get('content-security-policy'),
  };
}

// Round 1 reaches every listener; before round 2, one listener is removed
// with events.unlisten and one with the function listen() resolved to. Each
// round ends with a "test-round-end" event emitted after the others by the
// same worker, so its arrival means the round's events have been delivered.
function eventResults(host) {
  return new Promise((resolve) => {
    const seen = { first: [], second: [], removed: [], stopped: [] };
    const keep = (list) => (event) => list.push(event);
    const removed = keep(seen.removed);
    const emitRound = (round) => report({
      step: 'emit',
      events: [['test-event', { round, text: '第' + round + '轮' }], ['test-round-end', { round }]],
    });
    host.events.listen('test-event', keep(seen.first));
    host.event.listen('test-event', keep(seen.second));
    host.events.listen('test-event', removed);
    host.events.listen('test-event', keep(seen.stopped)).then((stop) => {
      host.events.listen('test-round-end', ({ payload }) => {
        if (payload.round === 1) {
          host.events.unlisten('test-event', removed);
          stop();
          emitRound(2);
        } else {
          resolve(seen);
        }
      });
      emitRound(1);
    });
  });
}

// Asks to leave the application's origin; the host must keep the page.
function navigationResult() {
  return new Promise((resolve) => {
    const before = window.location.href;
    window.location.href = 'about:blank';
    setTimeout(() => resolve(window.location.href === before), 500);
  });
}

async function run() {
  const host = window.__KORVEL_HOST__;
  const results = {
    inline_script_ran: window.inlineScriptRan === true,
    inline_style_width: getComputedStyle(document.getElementById('styled')).width,
    location: window.location.href,
  };
  results.commands = await commandResults(host);
  results.serving = await servingResults();
  results.events = await eventResults(host);
  results.stayed_on_app_page = await navigationResult();
  report({ step: 'done', results });
}

run().catch((err) => report({ step: 'done', results: { failure: String(err && err.stack || err) } }));
