/*
 * Holds the page-side half of the bridge as an embedded script, and builds the small scripts the
 * native side evaluates to hand events to the page. The injected script offers a promise-returning
 * invoke over the korvelInvoke message handler and keeps a map of listener sets keyed by event
 * name. event_delivery_script wraps a serialised event array in a call to the delivery function
 * that script defines, so delivery only reaches listeners once the bridge script has run in the
 * document.
 */
#include "main/gtk_bridge_script.hpp"

#include <string>

namespace korvel {
namespace {

// The handler object is captured before any page script runs, so the page
// cannot redirect calls by replacing window.webkit. Rejections carry the
// host's message as a plain string, not an Error.
constexpr std::string_view kBridgeScript = R"js((() => {
  'use strict';
  if (window.__KORVEL_HOST__) return;
  const channel = window.webkit.messageHandlers.korvelInvoke;
  const listeners = new Map();

  const messageOf = (err) => String(err && err.message !== undefined ? err.message : err);

  function invoke(name, args) {
    let message;
    try {
      message = JSON.stringify({ name, args: args === undefined ? null : args });
    } catch (err) {
      return Promise.reject(messageOf(err));
    }
    return channel.postMessage(message).then(
      (text) => {
        const reply = JSON.parse(text);
        if ('error' in reply) throw reply.error;
        return reply.ok;
      },
      (err) => { throw messageOf(err); });
  }

  function unlisten(name, handler) {
    const set = listeners.get(name);
    if (set) set.delete(handler);
  }

  function listen(name, handler) {
    if (typeof handler !== 'function') return Promise.reject('handler must be a function');
    if (!listeners.has(name)) listeners.set(name, new Set());
    listeners.get(name).add(handler);
    return Promise.resolve(() => unlisten(name, handler));
  }

  function deliver(events) {
    for (const { event, payload } of events) {
      for (const handler of Array.from(listeners.get(event) || [])) {
        try {
          handler({ event, payload });
        } catch (err) {
          console.error('listener for ' + event + ' failed:', err);
        }
      }
    }
  }

  Object.defineProperty(window, '__KORVEL_DELIVER__', { value: deliver });
  const events = Object.freeze({ listen, unlisten });
  window.__KORVEL_HOST__ = Object.freeze({
    commands: Object.freeze({ invoke }),
    events,
    invoke,
    event: events,
  });

  // Only a first press on an element that itself carries the mark starts a
  // move; a double press leaves the window as it is.
  window.addEventListener('mousedown', (e) => {
    if (e.button !== 0 || e.detail !== 1) return;
    if (!(e.target instanceof Element) || !e.target.hasAttribute('data-drag-region')) return;
    invoke('start_dragging', {}).catch(() => {});
  }, true);
})();
)js";

}  // namespace

// The view refers to static storage, so it stays valid for the whole program.
std::string_view bridge_script() { return kBridgeScript; }

// `events_json` is pasted in verbatim, so it must already be a valid JavaScript expression; for
// [{"event":"a","payload":1}] the result is
// window.__KORVEL_DELIVER__&&window.__KORVEL_DELIVER__([{"event":"a","payload":1}]);.
std::string event_delivery_script(std::string_view events_json) {
  // The && guard turns the script into a no-op, instead of a thrown error, in a document where the
  // bridge script never defined the delivery function.
  std::string script = "window.__KORVEL_DELIVER__&&window.__KORVEL_DELIVER__(";
  script += events_json;
  script += ");";
  return script;
}

}  // namespace korvel
