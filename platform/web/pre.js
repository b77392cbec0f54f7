// Joined to the front of shopfloor.js (--pre-js): the data folder in the browser's storage.
//
// /data (the saves, the preferences, the reminders, the log) and /cache (the navigation mesh)
// are IndexedDB file systems. The game writes its files in memory as on the desktop (a fresh
// temporary renamed over the old file, inside the call that saves); a moment after a change the
// folder is copied to IndexedDB, one transaction per folder, each file whole, so a reload, a
// closed tab or a killed browser finds every file as it stood at the last copy: the old one or
// the new one, never a torn one, and at most a second old. Hiding the tab or leaving the page
// copies at once. Nothing here needs a secure context or threads.
Module["preRun"] = (Module["preRun"] || []).concat(function () {
  ENV["XDG_CACHE_HOME"] = "/cache";
  ["/data", "/cache"].forEach(function (dir) {
    FS.mkdir(dir);
    FS.mount(IDBFS, {}, dir);
  });
  addRunDependency("shopfloor-storage");
  FS.syncfs(true, function (err) {
    if (err) Module["sfStorageFailed"] && Module["sfStorageFailed"](String(err));
    removeRunDependency("shopfloor-storage");
  });
});

(function () {
  var kDelay = 250;  // ms from a change to its copy; a burst of saves makes one copy
  var running = false, again = false, timer = 0;
  var copies = 0;
  function copyNow() {
    if (timer) clearTimeout(timer);
    timer = 0;
    if (running) {
      again = true;
      return;
    }
    running = true;
    FS.syncfs(false, function (err) {
      running = false;
      if (err) console.error("shopfloor: the saves could not be copied to the browser's storage: " + err);
      else copies++;
      if (again) {
        again = false;
        copyNow();
      }
    });
  }
  Module["sfFilesChanged"] = function () {
    if (!timer && !running) timer = setTimeout(copyNow, kDelay);
    else if (running) again = true;
  };
  // Everything changed so far is in IndexedDB (for tests and the page's own checks).
  Module["sfSettled"] = function () { return !timer && !running && !again; };
  Module["sfCopies"] = function () { return copies; };
  document.addEventListener("visibilitychange", function () {
    if (document.visibilityState === "hidden") copyNow();
  });
  window.addEventListener("pagehide", copyNow);
})();

// The test hooks: the state dump (--dump-state's JSON) of the running game, where a widget shows
// on the canvas ([x, y, width, height] in CSS pixels, or null) and the ads' buttons.
Module["sfState"] = function () {
  return JSON.parse(UTF8ToString(Module["_sf_state_json"]()));
};
// What can be pressed of the ads SDK's screens: [[label, x, y, width, height], ...], a form's
// buttons and a full-screen ad's "close".
Module["sfAdButtons"] = function () {
  return JSON.parse(UTF8ToString(Module["_sf_ad_buttons"]()));
};
Module["sfSpeed"] = function (speed) { Module["_sf_set_speed"](speed); };
Module["sfWidgetRect"] = function (id) {
  var box = Module["canvas"].getBoundingClientRect();
  return JSON.parse(ccall("sf_widget_rect", "string", ["string", "number", "number"], [id, box.width, box.height]));
};
