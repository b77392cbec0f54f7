// The web build's figures beside their targets (scripts/web.sh --bench):
//   frames a second of the grown mall in headless chromium, software WebGL2, 540 x 960  >= 60
//   navigation to the first frame of the main menu, served on loopback                 <= 2 s
//   the page's download, compressed (gzip, as the server sends it)                      <= 10 MB
//   the game logic's cost per frame under V8 (the headless game under node, its data
//   folder in memory as a page's is) against the desktop build, in the same run         <= 2x
import { spawnSync } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import zlib from "node:zlib";
import { launch, phonePage, waitForScene } from "../../tests/web/browser.mjs";

const site = process.env.SHOPFLOOR_WEB_SITE, native = process.env.SHOPFLOOR_NATIVE;
const node = path.join(path.dirname(site), "app", "shopfloor-node.js");
const rows = [];
const row = (what, value, unit, target, ok) =>
  rows.push(`${what.padEnd(76)} ${value.padStart(9)} ${unit.padEnd(4)} target ${target.padEnd(8)} ${ok ? "ok" : "MISSED"}`);

// Download size.
let bytes = 0;
for (const f of fs.readdirSync(site)) bytes += zlib.gzipSync(fs.readFileSync(path.join(site, f)), { level: 9 }).length;
row("page download, gzip", (bytes / 1e6).toFixed(2), "MB", "<= 10", bytes <= 10e6);

const session = await launch();
try {
  // Load time, on a fresh profile, from navigation to the splash's first frame and to the menu's.
  {
    const { page } = await phonePage(session.browser);
    const t0 = Date.now();
    await page.goto(session.url);
    await page.waitForFunction(() => window.Module && Module.calledRun && Module.sfState()?.frame >= 1, { polling: 10, timeout: 60000 });
    const first = (Date.now() - t0) / 1000;
    await waitForScene(page, "MainMenu");
    await page.waitForFunction(() => Module.sfState().frame >= 1, { polling: 10 });
    const menu = (Date.now() - t0) / 1000;
    row("navigation to the game's first frame (the splash)", first.toFixed(2), "s", "<= 2", first <= 2);
    row("navigation to the main menu's first frame (after the 3.5 s splash)", menu.toFixed(2), "s", "<= 2", menu <= 2);
    await page.close();
  }
  // The grown mall: the autopilot plays fast for eight game minutes (pads, shelves and staff
  // bought), then, back at the speed of play, the game's own frames are counted over five seconds.
  {
    const { page } = await phonePage(session.browser);
    await page.goto(session.url + "?autopilot&speed=8");
    await waitForScene(page, "Gameplay", 120000);
    await page.waitForFunction(() => Module.sfState().time >= 480, { polling: 1000, timeout: 240000 });
    await page.evaluate(() => Module.sfSpeed(1));
    await new Promise((r) => setTimeout(r, 1000));
    const fps = await page.evaluate(() => new Promise((done) => {
      const f0 = Module.sfState().frame, t0 = performance.now();
      setTimeout(() => done((Module.sfState().frame - f0) / ((performance.now() - t0) / 1000)), 5000);
    }));
    row("frames a second, mall after 8 game minutes of autopilot, 540 x 960, software GL", fps.toFixed(1), "fps", ">= 60", fps >= 60);
    await page.close();
  }
} finally {
  await session.close();
}

// Game logic per frame: the same seeded autopilot game, headless, on both builds. Its data folder
// is in memory, as a page's is: on a disk, replacing a save file waits for the disk, which the
// desktop does on its save thread and the web build (no threads) inside the frame.
const memory = fs.existsSync("/dev/shm") ? "/dev/shm" : os.tmpdir();
const work = fs.mkdtempSync(path.join(memory, "shopfloor-bench-"));
const game = ["--headless", "--autopilot", "--minutes", "20", "--seed", "5", "--date", "2027-03-01T09:00"];
const time = (cmd, args, name) => {
  const env = { ...process.env, XDG_CACHE_HOME: path.join(work, name, "cache") };
  const r = spawnSync(cmd, [...args, ...game, "--data-dir", path.join(work, name, "data")], { env, encoding: "utf8" });
  const m = /in ([0-9.]+) s \(/.exec(r.stdout);
  if (r.status !== 0 || !m) throw new Error(`${name}: ${r.stderr}`);
  return Number(m[1]);
};
const t = { native: time(native, [], "native"), web: time(process.execPath, ["--no-experimental-fetch", node], "web") };
const ratio = t.web / t.native;
row(`game logic per frame, WebAssembly / desktop (${t.web.toFixed(1)} s / ${t.native.toFixed(1)} s${memory === "/dev/shm" ? "" : ", saves on disk"})`, ratio.toFixed(2), "x", "<= 2", ratio <= 2);
fs.rmSync(work, { recursive: true, force: true });
console.log(rows.join("\n"));
