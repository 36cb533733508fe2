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

#include <string>

#include "platform/bridge_wire/bridge_wire.hpp"

namespace platform::linux_backend {

inline constexpr const char* bridge_world = "varnex-bridge";
inline constexpr const char* bridge_handler = "varnexBridge";

// Page world: the API pages use. A page may replace its own globals and prototypes at any time
// after this ran (CustomEvent, Map, Promise, JSON, String, EventTarget, Function.prototype.call,
// setters and a toJSON on Object.prototype), and its calls must still go out and settle, with a
// string on every rejection. So everything is taken now: constructors and functions are held,
// methods are called through bound `call` (no lookup at call time), the table of pending calls
// and the event options have no prototype, and the call's text is put together here around the
// arguments' JSON, never by serialising an object of ours. Both listeners are capturing listeners
// on window, added before any page script: the page's own listeners come after them.
inline constexpr const char* page_api_script = R"JS((() => {
  if (window.varnex) return;
  const PromiseOf = Promise, StringOf = String, EventOf = CustomEvent;
  const stringify = JSON.stringify, parse = JSON.parse;
  const unbound = (method) => Function.prototype.call.bind(method);
  const dispatch = unbound(EventTarget.prototype.dispatchEvent);
  const detailOf = unbound(Object.getOwnPropertyDescriptor(CustomEvent.prototype, 'detail').get);
  const doc = document;
  const pending = Object.create(null);
  let next = 1;
  const refusal = (error) => {
    let why;
    try {
      why = error !== null && typeof error === 'object' && typeof error.message === 'string'
          ? error.message : StringOf(error);
    } catch (_) {
      why = 'the arguments cannot be sent';
    }
    return 'invalid arguments: ' + why;
  };
  window.addEventListener('varnex-bridge-reply', (event) => {
    let reply, entry;
    try {
      reply = parse(detailOf(event));
      entry = pending[reply.id];
      if (!entry) return;
      delete pending[reply.id];
      if (reply.ok === true) entry[0](reply.value);
      else entry[1](typeof reply.error === 'string' ? reply.error : 'the shell gave no reason');
    } catch (_) {
      if (entry) entry[1]('the answer could not be read');
    }
  }, true);
  const invoke = (command, args) => new PromiseOf((resolve, reject) => {
    const id = next++;
    let text;
    try {
      // A primitive string: no toJSON is consulted for it.
      const name = stringify(StringOf(command));
      const argsText = args === undefined ? '{}' : stringify(args);
      if (typeof argsText !== 'string') {
        reject('invalid arguments: the arguments have no JSON form');
        return;
      }
      text = '{"id":' + id + ',"command":' + name + ',"args":' + argsText + '}';
    } catch (error) {
      reject(refusal(error));
      return;
    }
    pending[id] = [resolve, reject];
    try {
      dispatch(doc, new EventOf('varnex-bridge-invoke', { __proto__: null, detail: text }));
    } catch (error) {
      delete pending[id];
      reject(refusal(error));
    }
  });
  Object.defineProperty(window, 'varnex', {
    value: Object.freeze({ invoke }), writable: false, configurable: false, enumerable: true,
  });
})();)JS";

// Private world: carries calls to the shell and replies back to the page. The page cannot touch
// this world's objects, but it can dispatch any event text it likes: only texts that begin as the
// page API writes them (bridge_wire.hpp) go on, and the bounds on calls in flight are kept here,
// before anything crosses to the shell, so a flood costs the shell neither memory nor turns of
// its loop. A refusal is answered from a timer: a page that retries at once in a loop still
// yields to its own events (a close request among them).
inline constexpr const char* relay_script_template = R"JS((() => {
  const handler = window.webkit.messageHandlers.varnexBridge;
  const limits = @LIMITS@;
  const header =
      /^\{"id":([0-9]{1,15}),"command":("(?:[^"\\\u0000-\u001f]|\\["\\\/bfnrt]|\\u[0-9a-fA-F]{4})*"),"args":/;
  const flying = new Map();  // command, as written -> calls of it not yet answered
  let largeInFlight = 0;
  const answer = (reply) =>
      document.dispatchEvent(new CustomEvent('varnex-bridge-reply', { detail: reply }));
  const refuse = (id, error) =>
      setTimeout(() => answer(JSON.stringify({ id, ok: false, error })), 0);
  window.addEventListener('varnex-bridge-invoke', (event) => {
    const call = event.detail;
    if (typeof call !== 'string') return;
    const found = header.exec(call);
    if (!found || found[2].length > limits.commandBytes + 2) return;  // nobody to answer
    const id = Number(found[1]), command = found[2];
    if (call.length > limits.callBytes) {
      refuse(id, 'invalid arguments: the call is larger than ' + limits.callBytes + ' bytes');
      return;
    }
    const flight = flying.get(command) || 0;
    if (flight >= limits.perCommand || (!flight && flying.size >= limits.commands)) {
      refuse(id, 'invalid arguments: too many calls of ' + JSON.parse(command) + ' in flight');
      return;
    }
    const large = call.length > limits.largeCall ? call.length : 0;
    if (large && largeInFlight + large > limits.largeInFlight) {
      refuse(id, 'invalid arguments: too many large calls in flight');
      return;
    }
    flying.set(command, flight + 1);
    largeInFlight += large;
    const landed = () => {
      const left = flying.get(command) - 1;
      if (left) flying.set(command, left); else flying.delete(command);
      largeInFlight -= large;
    };
    // The origin beside the call, not joined to it: a join copies the call.
    let sent;
    try {
      sent = handler.postMessage([location.origin, call]);
    } catch (error) {
      landed();
      refuse(id, 'invalid arguments: the call could not be sent');
      return;
    }
    sent.then((reply) => { landed(); answer(reply); }, landed);
  }, true);
})();)JS";

// The relay with the bounds of bridge_wire.hpp written in.
inline std::string relay_script() {
    std::string limits =
        "{ callBytes: " + std::to_string(bridge_wire::max_call_bytes) +
        ", commandBytes: " + std::to_string(bridge_wire::max_command_bytes) +
        ", perCommand: " + std::to_string(bridge_wire::max_calls_in_flight) +
        ", commands: " + std::to_string(bridge_wire::max_commands_in_flight) +
        ", largeCall: " + std::to_string(bridge_wire::large_call_bytes) +
        ", largeInFlight: " + std::to_string(bridge_wire::max_large_bytes_in_flight) + " }";
    std::string script = relay_script_template;
    script.replace(script.find("@LIMITS@"), 8, limits);
    return script;
}

}  // namespace platform::linux_backend
