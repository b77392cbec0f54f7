// The same game on both builds: the headless game built for WebAssembly, run under node on the
// machine's own files, gives the desktop build's summary, save files and state dump for the same
// seed and date, and replays a recording the desktop made without a difference.
import { test } from "node:test";
import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";

const native = process.env.SHOPFLOOR_NATIVE;
const web = process.env.SHOPFLOOR_WEB_NODE;
if (!native || !web) throw new Error("SHOPFLOOR_NATIVE and SHOPFLOOR_WEB_NODE name the two builds' games (scripts/web.sh --test)");

const work = fs.mkdtempSync(path.join(os.tmpdir(), "shopfloor-same-"));
const run = (which, args, name) => {
  // Each its own cache: the navigation mesh is built by each build, not read from the other's.
  const env = { ...process.env, TZ: "Europe/Berlin", XDG_CACHE_HOME: path.join(work, name, "cache") };
  const cmd = which === "web" ? [process.execPath, "--no-experimental-fetch", web, ...args] : [native, ...args];
  const r = spawnSync(cmd[0], cmd.slice(1), { env, encoding: "utf8", maxBuffer: 64 << 20 });
  if (r.error) throw r.error;
  return r;
};
// The figures that depend on the machine's speed, not on the game.
const steady = (out) => out.replace(/ in [0-9.]+ s \([0-9]+x real time\)/g, "");

const files = (dir) => {
  const out = {};
  for (const f of fs.readdirSync(dir, { recursive: true }).sort()) {
    const p = path.join(dir, f);
    // The log's lines carry the wall time a run took.
    if (fs.statSync(p).isFile() && f !== "shopfloor.log") out[f] = fs.readFileSync(p).toString("base64");
  }
  return out;
};

const game = ["--headless", "--autopilot", "--minutes", "3", "--seed", "11", "--date", "2027-03-01T09:00"];

test("the autopilot's game gives the same summary, save files and state on both builds", () => {
  const runs = {};
  for (const which of ["native", "web"]) {
    const dir = path.join(work, which);
    fs.mkdirSync(dir, { recursive: true });  // the game refuses to dump its state into no folder
    const r = run(which, [...game, "--data-dir", path.join(dir, "data"), "--dump-state", path.join(dir, "state.json"),
                          "--record", path.join(dir, "session.rec")], which);
    assert.equal(r.status, 0, `${which} build failed:\n${r.stderr}`);
    runs[which] = { out: steady(r.stdout), files: files(path.join(dir, "data")),
                    state: fs.readFileSync(path.join(dir, "state.json"), "utf8") };
  }
  assert.match(runs.native.out, /summary: /);
  assert.equal(runs.web.out, runs.native.out);
  assert.deepEqual(Object.keys(runs.web.files), Object.keys(runs.native.files));
  assert.ok(Object.keys(runs.native.files).length > 5, "the run saved files");
  for (const f of Object.keys(runs.native.files)) assert.equal(runs.web.files[f], runs.native.files[f], `${f} differs`);
  assert.ok(runs.web.state === runs.native.state, "the state dumps differ");
});

test("a recording made on the desktop replays exactly in the web build", () => {
  const rec = path.join(work, "native", "session.rec");
  assert.ok(fs.existsSync(rec), "the first test recorded a session");
  const r = run("web", ["--headless", "--replay", rec, "--data-dir", path.join(work, "replay", "data")], "replay");
  assert.equal(r.status, 0, `the replay differed or failed (exit ${r.status}):\n${r.stdout}\n${r.stderr}`);
});
