// The page API of Varnex: what the shell gives the page in the top frame of its main window.
// docs/page-api.md says what each command does and when each event comes.
//
// Use it by naming this file in the page's TypeScript build (the "files" or "include" of a
// tsconfig.json, or a /// <reference path="..."/> line); it declares globals and needs no import.
//
//   const state = await window.varnex?.invoke('update_state');   // window.varnex is optional
//   window.addEventListener('varnex-update', (event) => show(event.detail.status));

declare namespace Varnex {
  // ---- the update state (update_state, and the detail of "varnex-update") ----

  /** Where the update service stands. "off": not a packaged, replaceable bundle (or no cache
   *  folder); "blocked": a bundle the user cannot replace, such as a read-only install. */
  type UpdateStatus = 'blocked' | 'off' | 'ready' | 'downloading' | 'available' | 'none';

  /** The "app.updates" setting of ~/.varnex/settings.json; "install" when it is not set. */
  type UpdateMode = 'install' | 'notify' | 'never';

  /** Members are left out rather than false or empty, except "notes" of a shown release. */
  interface UpdateState {
    status: UpdateStatus;
    /** The release shown: the staged one ("ready") or the available one. */
    version?: string;
    /** That release's notes; "" when it has none. Present exactly when `version` is. */
    notes?: string;
    /** The staged release is the one whose install failed at the last quit. */
    installFailed?: true;
    /** Present whenever updates are on (the settings file was read). */
    mode?: UpdateMode;
    /** "app.onlineServices" is "off": checks do not reach the update server. */
    offline?: true;
    /** When the last check ended, in milliseconds since the UNIX epoch. */
    checked?: number;
    /** The last check failed (the log says why). */
    checkFailed?: true;
  }

  // ---- the running app (app.info) ----

  /** The app as it was built: the name, id and version of its app description. */
  interface AppInfo {
    /** The product name, as the window title shows it: "Varnex". */
    name: string;
    /** The reverse-domain id: "app.varnex.desktop". */
    id: string;
    /** The running version: "1.41.0". */
    version: string;
  }

  // ---- file dialogs ----

  interface FileFilter {
    /** Shown in the dialog's filter list. */
    name: string;
    /** Without the dot: ["png", "jpg"]; "*" takes every file. */
    extensions: string[];
  }

  interface SaveOptions {
    title?: string;
    /** A folder, or a file whose folder opens and whose name is proposed. */
    defaultPath?: string;
    filters?: FileFilter[];
  }

  interface OpenOptions extends SaveOptions {
    /** Several items may be chosen; the result is then a list. */
    multiple?: boolean;
    /** Folders are chosen instead of files. */
    directory?: boolean;
  }

  // ---- commands ----

  /** No arguments: `{}`, or leave them out. */
  type NoArguments = Record<string, never>;

  /** Every command with its arguments and the value its promise resolves with. */
  interface Commands {
    /** The answer to the pending close request: true closes (or lets the quit go on). */
    close_answer: { args: { close: boolean }; result: null };
    /** The words of the dialog shown when the page does not react to a close within 5 s. */
    close_texts: { args: { message: string; close: string; wait: string }; result: null };
    update_state: { args: NoArguments; result: UpdateState };
    /** Resolves once the check, and any download it started, has ended. */
    update_check: { args: { byHand: boolean }; result: null };
    /** Rejects with the failure's text ("download refused: ...", "download not kept: ..."). */
    update_download: { args: NoArguments; result: null };
    /** Resolves at once; the close request follows and the page is asked as for any close. */
    update_restart: { args: NoArguments; result: null };
    /** The running app's name, id and version; answers at once. */
    'app.info': { args: NoArguments; result: AppInfo };
    'window.start_dragging': { args: NoArguments; result: null };
    'window.toggle_maximize': { args: NoArguments; result: null };
    /** A path; a list of paths with `multiple`; null when cancelled. */
    'dialog.open': { args: OpenOptions; result: string | string[] | null };
    /** The chosen path, or null when cancelled. Nothing is written by the shell. */
    'dialog.save': { args: SaveOptions; result: string | null };
    /** The clipboard's text, or null when it holds none. */
    'clipboard.read_text': { args: NoArguments; result: string | null };
    /** Exists and is never granted: always rejects with "not allowed: clipboard.write_text". */
    'clipboard.write_text': { args: { text: string }; result: never };
  }

  type Command = keyof Commands;

  /** The arguments as invoke takes them: optional when the command has none. */
  type ArgumentsOf<C extends Command> =
    NoArguments extends Commands[C]['args'] ? [args?: Commands[C]['args']] : [args: Commands[C]['args']];

  /** A rejected call's reason: the command's own error text (update_download), or a refusal
   *  that begins "not allowed: ", "invalid arguments: " or "unknown command: ". Every call
   *  settles; a call the shell drops unanswered (while it shuts down) is rejected with
   *  "the shell did not answer the call". */
  type Refusal = string;

  /** Calls in flight (sent, not yet answered) a page may have at once: `perCommand` of one
   *  command and `commands` distinct commands. A call beyond either is refused with
   *  `TooManyInFlight` (its command's name in it) and nothing else happens; retry once some
   *  calls are answered. Calls above 4 KiB also share 32 MiB in flight, beyond which the
   *  refusal is "invalid arguments: too many large calls in flight". */
  interface InFlightBounds { perCommand: 64; commands: 32 }

  /** The refusal of a call beyond the bounds of `InFlightBounds`, e.g.
   *  "invalid arguments: too many calls of update_state in flight". */
  type TooManyInFlight<C extends string = Command> = `invalid arguments: too many calls of ${C} in flight`;

  /** Other limits of one call, each refused with "invalid arguments: " and the text here:
   *  its JSON at most 16 MiB ("the call is larger than 16777216 bytes"), its arguments nested
   *  at most 128 deep ("the arguments are nested deeper than 128 levels"), a command name of at
   *  most 256 bytes ("the command name is longer than 256 bytes"). */
  type LimitRefusal =
    | 'invalid arguments: the call is larger than 16777216 bytes'
    | 'invalid arguments: the arguments are nested deeper than 128 levels'
    | 'invalid arguments: the command name is longer than 256 bytes'
    | 'invalid arguments: too many large calls in flight'
    | TooManyInFlight;

  /** How every command words a fault in its arguments. */
  type ArgumentRefusal<C extends string = Command> =
    | `invalid arguments: command ${C}: takes an object`
    | `invalid arguments: command ${C}: missing required key ${string}`
    | `invalid arguments: command ${C}: key ${string} must be ${string}`;

  interface Api {
    /** Calls a command of the shell. The promise rejects with a string (a `Refusal`): first
     *  "not allowed: " when the caller has no grant, whatever the arguments; then the argument
     *  refusals (`ArgumentRefusal`, `LimitRefusal`). At most 64 calls of one command and 32
     *  distinct commands may be in flight (`InFlightBounds`). */
    invoke<C extends Command>(command: C, ...args: ArgumentsOf<C>): Promise<Commands[C]['result']>;
  }

  // ---- events (DOM CustomEvents dispatched on window) ----

  /** The own menu items whose choice is handed to the page. */
  type MenuItem = 'search.open' | 'tab.close';

  /** A file drag over the window. Positions are in physical pixels from the top-left corner of
   *  the page's view. */
  type Drop =
    | { type: 'enter'; paths: string[]; x: number; y: number }
    | { type: 'over'; x: number; y: number }
    | { type: 'drop'; paths: string[]; packages: string[]; x: number; y: number }
    | { type: 'leave' };
}

interface WindowEventMap {
  /** A close or quit wants to happen. Cancel it (preventDefault) to take charge, then answer
   *  with close_answer; do nothing and the close goes ahead. No detail. */
  'varnex-close-request': CustomEvent<null>;
  'varnex-menu-bar': CustomEvent<Varnex.MenuItem>;
  'varnex-update': CustomEvent<Varnex.UpdateState>;
  'varnex-drop': CustomEvent<Varnex.Drop>;
}

interface Window {
  /** Present in the top frame of the main window only (absent in a plain browser or a frame). */
  readonly varnex?: Varnex.Api;
}
