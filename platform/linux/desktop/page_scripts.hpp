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
// - The message begins with `location.origin` as the relay's own world sees it (page scripts
//   cannot patch another world's objects): the page API writes it, the relay checks it and writes
//   it itself before a text without it; the shell compares it with the web view's current address
//   at the moment the call arrives, and both must equal a capability's scope. A page that navigated
//   elsewhere, or a call raced across a navigation, is refused.
// - Replies return through the handler's reply object, bound to the document that asked, so a
//   page that reloaded or navigated gets no stale answer.

#include <string>

#include "platform/page_wire/page_wire.hpp"

namespace platform::linux_backend {

inline constexpr const char* bridge_world = "varnex-bridge";
inline constexpr const char* bridge_handler = "varnexBridge";

// Page world: the API pages use. A page may replace its own globals and prototypes at any time
// after this ran (CustomEvent, Map, Promise, JSON, String, EventTarget, Function.prototype.call,
// setters and a toJSON on Object.prototype), and its calls must still go out and settle, with a
// string on every rejection. So everything is taken now: constructors and functions are held,
// methods are called through bound `call` (no lookup at call time), the event options have no
// prototype, and the call's text is put together here around the arguments' JSON, never by
// serialising an object of ours. Both listeners are capturing listeners on window, added before
// any page script: the page's own listeners come after them.
//
// Every call settles. Arguments that JSON cannot carry still go out, as the page's reason in
// their place (platform/page_wire/page_wire.hpp): this script cannot know the grants, and a caller
// without one must hear "not allowed: " whatever its arguments. The pending calls live in a Map,
// which gives back the room of answered ones; ids stay within the 15 digits the wire allows.
inline constexpr const char* page_api_script_template = R"JS((() => {
  if (window.varnex) return;
  const PromiseOf = Promise, EventOf = CustomEvent, MapOf = Map, StringOf = String;
  const stringify = JSON.stringify, parse = JSON.parse, fromCode = String.fromCharCode;
  const unbound = (method) => Function.prototype.call.bind(method);
  const dispatch = unbound(EventTarget.prototype.dispatchEvent);
  const detailOf = unbound(Object.getOwnPropertyDescriptor(CustomEvent.prototype, 'detail').get);
  const codeAt = unbound(String.prototype.charCodeAt);
  const find = unbound(Map.prototype.get), keep = unbound(Map.prototype.set);
  const forget = unbound(Map.prototype.delete);
  const limits = @LIMITS@;
  const doc = document;
  // Written before each call, so that the relay can post the text as it is (see the relay).
  const origin = location.origin + '\n';
  const pending = new MapOf();
  let next = 1;
  // At most `reasonChars` UTF-16 units, lone surrogates replaced: its JSON form stays within the
  // wire's bound on a reason, and the shell can read it back.
  const wellFormed = (text) => {
    let out = '';
    const n = text.length < limits.reasonChars ? text.length : limits.reasonChars;
    for (let i = 0; i < n; ++i) {
      const c = codeAt(text, i);
      if (c < 0xd800 || c > 0xdfff) { out += fromCode(c); continue; }
      const d = c <= 0xdbff && i + 1 < n ? codeAt(text, i + 1) : 0;
      if (d >= 0xdc00 && d <= 0xdfff) { out += fromCode(c, d); ++i; } else out += '\ufffd';
    }
    return out;
  };
  const reasonOf = (error) => {
    let why;
    try {
      why = error !== null && typeof error === 'object' && typeof error.message === 'string'
          ? error.message : StringOf(error);
      if (typeof why !== 'string') why = '';
    } catch (_) {
      why = '';
    }
    return wellFormed(why ? 'the arguments cannot be sent: ' + why
                          : 'the arguments cannot be sent');
  };
  window.addEventListener('varnex-bridge-reply', (event) => {
    let reply, entry;
    try {
      reply = parse(detailOf(event));
      entry = find(pending, reply.id);
      if (!entry) return;
      forget(pending, reply.id);
      if (reply.ok === true) entry[0](reply.value);
      else entry[1](typeof reply.error === 'string' ? reply.error : 'the shell gave no reason');
    } catch (_) {
      if (entry) entry[1]('the answer could not be read');
    }
  }, true);
  const invoke = (command, args) => new PromiseOf((resolve, reject) => {
    if (typeof command !== 'string') {
      reject('invalid arguments: the command name is not a string');
      return;
    }
    if (command.length > limits.commandBytes) {
      reject('invalid arguments: the command name is longer than ' + limits.commandBytes + ' bytes');
      return;
    }
    const id = next;
    next = next >= limits.lastId ? 1 : next + 1;
    let text;
    try {
      // A primitive string: no toJSON is consulted for it.
      const head = origin + '{"id":' + id + ',"command":' + stringify(command);
      let argsText, why;
      try {
        argsText = args === undefined ? '{}' : stringify(args);
        if (typeof argsText !== 'string') why = 'the arguments have no JSON form';
      } catch (error) {
        why = reasonOf(error);
      }
      text = why === undefined ? head + ',"args":' + argsText + '}'
                               : head + ',"unsendable":' + stringify(why) + '}';
    } catch (error) {
      reject('invalid arguments: ' + reasonOf(error));
      return;
    }
    keep(pending, id, [resolve, reject]);
    try {
      dispatch(doc, new EventOf('varnex-bridge-invoke', { __proto__: null, detail: text }));
    } catch (error) {
      forget(pending, id);
      reject('invalid arguments: ' + reasonOf(error));
    }
  });
  Object.defineProperty(window, 'varnex', {
    value: Object.freeze({ invoke }), writable: false, configurable: false, enumerable: true,
  });
})();)JS";

// Private world: carries calls to the shell and replies back to the page. The page cannot touch
// this world's objects, but it can dispatch any event text it likes: only texts that begin as the
// page API writes them (platform/page_wire/page_wire.hpp) go on, and the bounds on calls in flight
// are kept here, before anything crosses to the shell, so a flood costs the shell neither memory
// nor turns of its loop. A refusal is answered from a timer: a page that retries at once in a loop
// still yields to its own events (a close request among them).
//
// Whatever carries an id is answered: a call too large to carry, or beyond the budget of large
// calls, goes on as an unsendable one (the shell refuses it after its access check), and a call
// the shell drops unanswered is refused here.
inline constexpr const char* relay_script_template = R"JS((() => {
  const handler = window.webkit.messageHandlers.varnexBridge;
  const limits = @LIMITS@;
  // This document's origin as this world sees it (the page cannot change it here), then the line
  // feed that ends it: the shell compares it with the web view's address.
  const prefix = location.origin + '\n';
  const name = /"(?:[^"\\\u0000-\u001f]|\\["\\\/bfnrt]|\\u[0-9a-fA-F]{4})*/.source;
  const header = new RegExp('^\\{"id":([0-9]{1,15}),"command":(' + name + '"),"(args|unsendable)":');
  const openName = new RegExp('^\\{"id":([0-9]{1,15}),"command":' + name + '$');
  const idOnly = /^\{"id":([0-9]+),/;
  const flying = new Map();  // command, as written -> calls of it not yet answered
  let largeInFlight = 0;
  const answer = (reply) =>
      document.dispatchEvent(new CustomEvent('varnex-bridge-reply', { detail: reply }));
  // The id as written: one longer than a Number holds exactly still names its call.
  const refusal = (id, error) =>
      '{"error":' + JSON.stringify(error) + ',"id":' + String(id).replace(/^0+(?=[0-9])/, '') +
      ',"ok":false}';
  const refuse = (id, error) => setTimeout(() => answer(refusal(id, error)), 0);
  const nameTooLong = 'invalid arguments: the command name is longer than ' + limits.commandBytes +
      ' bytes';
  window.addEventListener('varnex-bridge-invoke', (event) => {
    const detail = event.detail;
    if (typeof detail !== 'string') return;
    // The page API writes this document's origin and a line feed before the call, so the text can
    // go on as it is, never copied to join them; a text without it (forged) is joined here.
    const at = detail.startsWith(prefix) ? prefix.length : 0;
    const length = detail.length - at;
    // The header alone is looked at, however long the call.
    const head = detail.slice(at, at + limits.headChars);
    const found = header.exec(head);
    if (!found || found[2].length > limits.commandBytes + 2) {
      const id = idOnly.exec(head);
      if (id && id[1].length > 15) {
        refuse(id[1], 'invalid arguments: the call\'s id is longer than 15 digits');
      } else if (id) {
        const open = head.length === limits.headChars && openName.test(head);
        refuse(id[1], found || open ? nameTooLong
                                    : 'invalid arguments: the call is not well formed');
      }
      return;  // without an id, nobody to answer
    }
    const id = found[1], command = found[2];
    // Arguments refused for their size go on without them: the shell answers after its access
    // check, so a caller without the grant hears "not allowed: " as for any other arguments.
    const unsendable = (why) =>
        prefix + '{"id":' + found[1] + ',"command":' + command + ',"unsendable":' + JSON.stringify(why) + '}';
    const flight = flying.get(command) || 0;
    if (flight >= limits.perCommand || (!flight && flying.size >= limits.commands)) {
      refuse(id, 'invalid arguments: too many calls of ' + JSON.parse(command) + ' in flight');
      return;
    }
    let text = at ? detail : prefix + detail;
    if (length > limits.callBytes) {
      text = unsendable('the call is larger than ' + limits.callBytes + ' bytes');
    }
    let large = text.length - prefix.length > limits.largeCall ? text.length - prefix.length : 0;
    if (large && largeInFlight + large > limits.largeInFlight) {
      text = unsendable('too many large calls in flight');
      large = 0;
    }
    flying.set(command, flight + 1);
    largeInFlight += large;
    const landed = () => {
      const left = flying.get(command) - 1;
      if (left) flying.set(command, left); else flying.delete(command);
      largeInFlight -= large;
    };
    const unanswered = () => {
      landed();
      answer(refusal(id, limits.unanswered));
    };
    // One string, which the shell splits at the first line feed: no array to build and take
    // apart on either side.
    let sent;
    try {
      sent = handler.postMessage(text);
    } catch (error) {
      landed();
      refuse(id, 'invalid arguments: the call could not be sent');
      return;
    }
    sent.then((reply) => {
      if (typeof reply !== 'string') return unanswered();
      landed();
      answer(reply);
    }, unanswered);
  }, true);
})();)JS";

// The bounds of page_wire.hpp as a script's object literal.
inline std::string script_limits() {
    return "{ callBytes: " + std::to_string(page_wire::max_call_bytes) +
           ", commandBytes: " + std::to_string(page_wire::max_command_bytes) +
           // A reason's JSON form is at most six bytes a unit.
           ", reasonChars: " + std::to_string(page_wire::max_reason_bytes / 6) +
           ", headChars: " + std::to_string(page_wire::max_command_bytes + 64) +
           ", lastId: 999999999999999, unanswered: '" + std::string(page_wire::unanswered) +
           "', perCommand: " + std::to_string(page_wire::max_calls_in_flight) +
           ", commands: " + std::to_string(page_wire::max_commands_in_flight) +
           ", largeCall: " + std::to_string(page_wire::large_call_bytes) +
           ", largeInFlight: " + std::to_string(page_wire::max_large_bytes_in_flight) + " }";
}

inline std::string with_limits(const char* script_template) {
    std::string script = script_template;
    script.replace(script.find("@LIMITS@"), 8, script_limits());
    return script;
}

inline std::string page_api_script() { return with_limits(page_api_script_template); }
inline std::string relay_script() { return with_limits(relay_script_template); }

}  // namespace platform::linux_backend
