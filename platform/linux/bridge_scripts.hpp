#pragma once
// The two scripts of the page bridge, injected at document start into the top frame only.
//
// Why no other frame or origin can reach or forge a call:
// - The native message handler lives in a private script world ("varnex-bridge"). Only scripts of
//   that world can post to it, and the one such script (the relay) is injected into the top frame
//   alone, so iframes have no handler to post to, whatever their origin.
// - The page's own world gets `window.varnex.invoke`, which hands the call to the relay as a
//   DOM event on the top document. A cross-origin or sandboxed iframe cannot dispatch events on
//   that document, nor hear the reply events; a same-origin iframe is the same origin as the top
//   document and could script it anyway.
// - The relay adds `location.origin` as its own world sees it (page scripts cannot patch another
//   world's objects); the shell compares it with the web view's current address at the moment the
//   call arrives, and both must equal a capability's scope. A page that navigated elsewhere, or a
//   call raced across a navigation, is refused.
// - Replies return through the handler's reply object, bound to the document that asked, so a
//   page that reloaded or navigated gets no stale answer.

namespace platform::linux_backend {

inline constexpr const char* bridge_world = "varnex-bridge";
inline constexpr const char* bridge_handler = "varnexBridge";

// Page world: the API pages use.
inline constexpr const char* page_api_script = R"JS((() => {
  if (window.varnex) return;
  const pending = new Map();
  let next = 1;
  const dispatch = EventTarget.prototype.dispatchEvent.bind(document);
  const parse = JSON.parse, stringify = JSON.stringify;
  document.addEventListener('varnex-bridge-reply', (event) => {
    let reply;
    try { reply = parse(event.detail); } catch (_) { return; }
    const entry = pending.get(reply.id);
    if (!entry) return;
    pending.delete(reply.id);
    if (reply.ok) entry.resolve(reply.value); else entry.reject(reply.error);
  });
  const invoke = (command, args) => new Promise((resolve, reject) => {
    const id = next++;
    let text;
    try {
      text = stringify({ id, command: String(command), args: args === undefined ? {} : args });
    } catch (error) {
      reject('invalid arguments: ' + (error && error.message ? error.message : String(error)));
      return;
    }
    pending.set(id, { resolve, reject });
    dispatch(new CustomEvent('varnex-bridge-invoke', { detail: text }));
  });
  Object.defineProperty(window, 'varnex', {
    value: Object.freeze({ invoke }), writable: false, configurable: false, enumerable: true,
  });
})();)JS";

// Private world: carries calls to the shell and replies back to the page.
inline constexpr const char* relay_script = R"JS((() => {
  const handler = window.webkit.messageHandlers.varnexBridge;
  document.addEventListener('varnex-bridge-invoke', (event) => {
    const call = event.detail;
    if (typeof call !== 'string') return;
    // One string, the origin before the first line break (no serialised origin holds one):
    // a string crosses to the shell faster than an object.
    handler.postMessage(location.origin + '\n' + call).then(
      (reply) => document.dispatchEvent(new CustomEvent('varnex-bridge-reply', { detail: reply })),
      () => {});
  });
})();)JS";

}  // namespace platform::linux_backend
