// Joined to the front of shopfloor.js (--pre-js): the data folder in the browser's storage.
//
// /data (the saves, the preferences, the reminders, the log) and /cache (the navigation mesh) are
// kept in IndexedDB, one database per folder, one record per file or folder, in the records
// emscripten's IDBFS reads and writes (so a page of either kind finds the other's files). At the
// start IDBFS reads them all into memory; the game writes its files there as on the desktop (a
// fresh temporary renamed over the old file, every file of a commit inside the one call that
// saves). A moment after a change the folders are copied back, here rather than by IDBFS: IDBFS
// rewrites every changed file whole and looks at the folder again only after an await, so a
// commit made meanwhile could reach the database in part. This copy takes its picture of the
// folder in one go, between two of the game's frames, so never in the middle of a commit; puts
// into one transaction only the files that differ from what the database holds (a file's node,
// time and size), and the log only every few seconds; and counts a file stored only once the
// transaction is complete. A reload, a closed tab or a killed browser so finds every commit whole
// or not at all, and at most about a second old. Hiding the tab or leaving the page copies at
// once. Nothing here needs a secure context or threads.
var SfStorage = (function () {
  var kDelay = 250;      // ms from a change to its copy; a burst of saves makes one copy
  var kLogEvery = 10000; // ms between copies of a changed log, but when the page is hidden or left
  var kRetry = 2000;     // ms before a copy that failed is tried again
  var kMounts = ["/data", "/cache"];
  var held = {};         // mount -> {path: signature} of what its database holds
  var running = false, again = false, againAll = false, timer = 0, logCopied = 0, failing = "";
  var stats = { copies: 0, files: 0, bytes: 0, last: { paths: [], bytes: 0 } };

  // The log grows line by line; it is the one file that changes between saves.
  function isLog(path) { return /\/shopfloor\.log(\.\d+)?$/.test(path); }

  function signature(st) { return FS.isDir(st.mode) ? "dir" : st.ino + ":" + st.mtime.getTime() + ":" + st.size; }

  // path -> stat of everything under the mount.
  function walk(mount) {
    var out = {}, todo = [mount];
    while (todo.length) {
      var dir = todo.pop();
      FS.readdir(dir).forEach(function (name) {
        if (name === "." || name === "..") return;
        var path = PATH.join2(dir, name), st = FS.stat(path);
        out[path] = st;
        if (FS.isDir(st.mode)) todo.push(path);
      });
    }
    return out;
  }

  function signatures(mount) {
    var now = walk(mount), out = {};
    for (var path in now) out[path] = signature(now[path]);
    return out;
  }

  // What to put and delete to bring the mount's database to the folder as it stands, with the
  // signatures the database holds once that is done. Reads the files' bytes now.
  function picture(mount, all) {
    var now = walk(mount), was = held[mount], put = [], del = [], after = {}, bytes = 0;
    var logsToo = all || Date.now() - logCopied >= kLogEvery, logs = false;
    for (var path in now) {
      var st = now[path], sig = signature(st);
      if (was[path] === sig) {
        after[path] = sig;
        continue;
      }
      if (isLog(path) && !logsToo) {
        if (path in was) after[path] = was[path];  // still the older copy
        continue;
      }
      var entry = { timestamp: st.mtime, mode: st.mode };
      if (!FS.isDir(st.mode)) {
        entry.contents = FS.readFile(path);  // a copy of its own, exactly the file's length
        bytes += entry.contents.length;
      }
      logs = logs || isLog(path);
      put.push([path, entry]);
      after[path] = sig;
    }
    for (var old in was)
      if (!(old in now)) del.push(old);
    return { mount: mount, put: put, del: del, after: after, bytes: bytes, logs: logs };
  }

  function store(pic, done) {
    if (!pic.put.length && !pic.del.length) {
      held[pic.mount] = pic.after;
      return done(null);
    }
    IDBFS.getDB(pic.mount, function (err, db) {
      if (err) return done(err);
      var tx;
      try {
        tx = db.transaction([IDBFS.DB_STORE_NAME], "readwrite");
        var files = tx.objectStore(IDBFS.DB_STORE_NAME);
        pic.put.forEach(function (p) { files.put(p[1], p[0]); });
        pic.del.forEach(function (path) { files.delete(path); });
      } catch (e) {
        if (tx) tx.abort();
        return done(e);
      }
      tx.oncomplete = function () {
        held[pic.mount] = pic.after;
        done(null);
      };
      tx.onabort = function () { done(tx.error || new Error("the copy was abandoned")); };
      // Leaving the page: ask for the commit now rather than when the browser gets to it.
      if (tx.commit) tx.commit();
    });
  }

  function copyNow(all) {
    if (timer) clearTimeout(timer);
    timer = 0;
    if (running) {
      again = true;
      againAll = againAll || all;
      return;
    }
    var pics;
    try {
      // A folder whose database could not be read is never written: its files here are not the
      // player's, and a copy would put them over the player's.
      pics = kMounts.filter(function (m) { return held[m]; }).map(function (m) { return picture(m, all); });
    } catch (e) {
      return finished(e);
    }
    running = true;
    var left = pics.length, error = null;
    pics.forEach(function (pic) {
      store(pic, function (err) {
        if (err && !error) error = err;
        if (!err) {
          stats.files += pic.put.length;
          stats.bytes += pic.bytes;
          if (pic.logs) logCopied = Date.now();
        }
        if (--left) return;
        running = false;
        stats.last = { paths: [], bytes: 0 };
        pics.forEach(function (p) {
          p.put.forEach(function (put) { stats.last.paths.push(put[0]); });
          stats.last.bytes += p.bytes;
        });
        finished(error);
      });
    });
  }

  function finished(err) {
    if (err) {
      // Told once until a copy succeeds again; what failed stays to be copied.
      if (failing !== String(err)) console.error("shopfloor: the saves could not be copied to the browser's storage: " + err);
      failing = String(err);
      if (!timer) timer = setTimeout(function () { copyNow(false); }, kRetry);
    } else {
      failing = "";
      stats.copies++;
    }
    if (again) {
      var all = againAll;
      again = againAll = false;
      copyNow(all);
    }
  }

  return {
    mounts: kMounts,
    // After IDBFS has read the databases into the folders: what they hold is what is there now.
    loaded: function () { kMounts.forEach(function (m) { held[m] = signatures(m); }); },
    changed: function () {
      if (!timer && !running) timer = setTimeout(function () { copyNow(false); }, kDelay);
      else if (running) again = true;
    },
    copyAll: function () { copyNow(true); },
    settled: function () { return !timer && !running && !again; },
    stats: function () { return JSON.parse(JSON.stringify(stats)); },
  };
})();

Module["preRun"] = (Module["preRun"] || []).concat(function () {
  ENV["XDG_CACHE_HOME"] = "/cache";
  SfStorage.mounts.forEach(function (dir) {
    FS.mkdir(dir);
    FS.mount(IDBFS, {}, dir);
  });
  addRunDependency("shopfloor-storage");
  FS.syncfs(true, function (err) {
    if (err) Module["sfStorageFailed"] && Module["sfStorageFailed"](String(err));
    else SfStorage.loaded();
    removeRunDependency("shopfloor-storage");
  });
});

Module["sfFilesChanged"] = SfStorage.changed;
// Everything the game saved so far is in IndexedDB (for tests and the page's own checks).
Module["sfSettled"] = SfStorage.settled;
Module["sfCopies"] = function () { return SfStorage.stats().copies; };
// {copies, files, bytes, last: {paths, bytes}}: what the copies wrote, in all and the latest.
Module["sfCopyStats"] = SfStorage.stats;
document.addEventListener("visibilitychange", function () {
  if (document.visibilityState === "hidden") SfStorage.copyAll();
});
window.addEventListener("pagehide", SfStorage.copyAll);
