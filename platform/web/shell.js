// The page's loader: checks what the game needs, shows a loading bar while the game and its data
// download, then starts the game full screen at the device's pixel ratio.
(function () {
  "use strict";
  var $ = function (id) { return document.getElementById(id); };

  function say(text) {
    $("loading").hidden = true;
    var m = $("message");
    m.textContent = text;
    m.hidden = false;
  }

  // WebGL2 draws the game; IndexedDB keeps its saves. Without either there is no game to play.
  var probe = document.createElement("canvas");
  if (!probe.getContext("webgl2")) {
    say("This browser cannot show the game: it needs WebGL2, which is turned off or missing here. " +
        "Try an up-to-date Chrome, Firefox or Safari.");
    return;
  }
  // One game per data folder, as on the desktop: two tabs of this address would share the folder
  // in the browser's storage, and each would copy its own picture of it over the other's. The
  // lock is held for the page's life (the browser lets it go when the tab closes or crashes); a
  // tab that cannot have it opens no storage at all. Without the Web Locks API (it needs a secure
  // context: an https address, or this machine's own) the page plays as it always has.
  var kFolderLock = "shopfloor-data-folder:/data";
  function alreadyOpen() {
    console.warn("shopfloor: the data folder is in use by another tab; this one stops without touching it");
    say("The game is already open in another tab. Close it, then reload this page to play here.");
  }
  function withFolderLock(then) {
    if (!navigator.locks || !navigator.locks.request) {
      console.log("shopfloor: this browser has no Web Locks here, so another tab on this address is not kept " +
                  "off the data folder");
      return then();
    }
    var asked = false;
    navigator.locks.request(kFolderLock, { mode: "exclusive", ifAvailable: true }, function (lock) {
      asked = true;
      if (!lock) return alreadyOpen();
      then();
      return new Promise(function () {});  // never settles: held until the page goes
    }).catch(function (e) {
      // A request refused outright (a sandboxed frame, say): the page cannot tell, and plays as
      // it would without locks.
      if (asked) return;
      console.log("shopfloor: the data folder could not be locked (" + e + "); playing without the lock");
      then();
    });
  }

  function noStorage(why) {
    console.error("shopfloor: no storage: " + why);
    say("This browser does not let the game keep its saves (storage is turned off, full, or this is a " +
        "private window), so the game does not start: your progress would be lost.");
  }
  withFolderLock(function () {
    if (!window.indexedDB) return noStorage("no IndexedDB");
    var open;
    try {
      open = indexedDB.open("shopfloor-probe");
    } catch (e) {
      return noStorage(String(e));
    }
    open.onerror = function () { noStorage(String(open.error)); };
    open.onsuccess = function () {
      open.result.close();
      start();
    };
  });

  // "?autopilot" lets the player simulation play (a demo, and the benchmark's grown mall);
  // "&speed=N" runs it faster. The game checks the value as it checks its options.
  function watch() {
    var q = new URLSearchParams(location.search), out = [];
    if (q.has("autopilot")) out.push("--autopilot");
    if (q.has("speed")) out.push("--speed", q.get("speed"));
    return out;
  }

  function start() {
    var stage = $("stage");
    var canvas = $("canvas");
    var box = stage.getBoundingClientRect();
    var w = Math.max(64, Math.round(box.width)), h = Math.max(64, Math.round(box.height));
    var ended = false;
    window.Module = {
      canvas: canvas,
      // The game's size in CSS pixels; SDL draws it at the device's pixel ratio.
      arguments: ["--data-dir", "/data", "--assets", "/assets", "--window", w + "x" + h].concat(watch()),
      print: function (text) { console.log(text); },
      // The game's ordinary lines go to standard error as on the desktop; only its errors are errors.
      printErr: function (text) {
        if (/^shopfloor: /.test(text)) console.error(text);
        else if (/^error: /.test(text)) console.warn(text);
        else console.log(text);
      },
      setStatus: function (text) {
        // "Downloading data... (done/total)"
        var m = /\((\d+(?:\.\d+)?)\/(\d+)\)/.exec(text);
        if (m) $("loaded").style.width = (100 * Number(m[1]) / Math.max(1, Number(m[2]))).toFixed(1) + "%";
        if (text) $("loading-text").textContent = m ? "Loading…" : text;
      },
      monitorRunDependencies: function (left) {
        if (left === 0) $("loaded").style.width = "100%";
      },
      onRuntimeInitialized: function () {
        $("loading").hidden = true;
        canvas.focus();
      },
      sfStorageFailed: function (why) { noStorage(why); },
      sfEnded: function (code) {
        ended = true;
        say(code === 0 ? "The game has ended. Reload the page to play again." :
            "The game stopped (code " + code + "). Reload the page to play again.");
      },
      sfFailed: function (why) {
        ended = true;
        say("The game stopped on an error: " + why + ". Reload the page to play again; your saves are kept.");
      },
      onAbort: function (what) {
        if (!ended) say("The game stopped on an error (" + what + "). Reload the page to play again; your saves are kept.");
      },
    };
    // A finger must never scroll, zoom or select the page under the game.
    ["touchstart", "touchmove", "gesturestart"].forEach(function (kind) {
      document.addEventListener(kind, function (e) { if (e.target === canvas || kind !== "touchstart") e.preventDefault(); },
                                { passive: false });
    });
    // Browsers play sound only after the first touch: SDL's audio resumes on it, and so does a
    // context suspended when the tab was hidden.
    var script = document.createElement("script");
    script.src = "shopfloor.js";
    script.onerror = function () { say("The game could not be downloaded. Check the connection and reload the page."); };
    document.body.appendChild(script);
  }
})();
