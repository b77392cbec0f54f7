// What the browser tests share: the built page served on loopback, Debian's chromium headless
// with software WebGL2, and the page's hooks (platform/web/pre.js).
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import puppeteer from "puppeteer-core";
import { startServer } from "../../platform/web/serve.mjs";

export const site = process.env.SHOPFLOOR_WEB_SITE;
if (!site || !fs.existsSync(path.join(site, "index.html")))
  throw new Error("SHOPFLOOR_WEB_SITE names the built page (scripts/web.sh --test sets it)");

// Chromium from the PATH, or where SHOPFLOOR_CHROMIUM says.
export function chromiumPath() {
  if (process.env.SHOPFLOOR_CHROMIUM) return process.env.SHOPFLOOR_CHROMIUM;
  for (const dir of (process.env.PATH || "").split(path.delimiter))
    for (const name of ["chromium", "chromium-browser"])
      if (fs.existsSync(path.join(dir, name))) return path.join(dir, name);
  throw new Error("no chromium on the PATH (set SHOPFLOOR_CHROMIUM)");
}

// A browser on a fresh profile, or on `profile` (kept when closed), serving the page on a server
// of its own or on `server` (a page's storage belongs to its address, port included).
export async function launch({ profile, server } = {}) {
  const ownServer = !server, ownProfile = !profile;
  server ||= await startServer(site, 0, "127.0.0.1");
  const args = ["--use-gl=angle", "--use-angle=swiftshader", "--enable-unsafe-swiftshader", "--no-first-run",
                "--disable-background-networking", "--disable-component-update", "--disable-sync", "--disable-quic",
                "--autoplay-policy=no-user-gesture-required"];
  // Chromium will not start as root without it; a user's run keeps the sandbox.
  if (process.getuid?.() === 0) args.push("--no-sandbox");
  profile ||= fs.mkdtempSync(path.join(os.tmpdir(), "shopfloor-chromium-"));
  const browser = await puppeteer.launch({ executablePath: chromiumPath(), headless: true, userDataDir: profile, args });
  const url = `http://127.0.0.1:${server.address().port}/`;
  const done = () => {
    if (ownServer) server.close();
    if (ownProfile) fs.rmSync(profile, { recursive: true, force: true });
  };
  return {
    browser, url, server, profile,
    async close() {
      await browser.close();
      done();
    },
    // As a crash or the system ends it: the browser gets to finish nothing. The server stays.
    async kill() {
      const child = browser.process();
      const gone = new Promise((resolve) => child.once("exit", resolve));
      child.kill("SIGKILL");
      await gone;
      if (ownProfile) fs.rmSync(profile, { recursive: true, force: true });
    },
  };
}

// A phone held upright: 540 x 960 CSS pixels (or `size`), touch, at the given pixel ratio. Every console
// error and uncaught exception of the page is kept in `problems`.
export async function phonePage(browser, ratio = 1, size = { width: 540, height: 960 }) {
  const page = await browser.newPage();
  await page.setViewport({ ...size, isMobile: true, hasTouch: true, deviceScaleFactor: ratio });
  // The vibrations the page asks for, kept where a test can count them.
  await page.evaluateOnNewDocument(() => {
    window.sfVibrations = [];
    navigator.vibrate = (ms) => (window.sfVibrations.push(ms), true);
  });
  const problems = [], lines = [];
  page.on("console", (m) => {
    lines.push(m.text());
    if (m.type() === "error") problems.push(`console: ${m.text()}`);
  });
  page.on("pageerror", (e) => problems.push(`exception: ${e.message}`));
  page.on("requestfailed", (r) => problems.push(`request failed: ${r.url()}`));
  return { page, problems, lines };
}

export const state = (page) => page.evaluate(() => (window.Module && Module.calledRun ? Module.sfState() : null));

export async function waitForScene(page, scene, timeout = 60000) {
  await page.waitForFunction((s) => window.Module && Module.calledRun && Module.sfState()?.scene === s,
                             { timeout, polling: 100 }, scene);
}

// The first component of a type in the state dump, with the object that holds it.
export function component(dump, type) {
  for (const o of dump.objects)
    for (const c of o.components) if (c.type === type && o.activeInHierarchy) return { object: o, ...c };
  return null;
}

export async function tapWidget(page, id) {
  const r = await page.waitForFunction((i) => Module.sfWidgetRect(i), { timeout: 20000, polling: 100 }, id);
  const [x, y, w, h] = await r.jsonValue();
  await page.touchscreen.tap(x + w / 2, y + h / 2);
}

export const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// The first start asks for consent: its buttons are the ads SDK's, drawn over the menu.
export async function tapConsent(page) {
  const buttons = await page.waitForFunction(() => Module.sfAdButtons().length && Module.sfAdButtons(),
                                             { timeout: 20000, polling: 100 });
  const consent = (await buttons.jsonValue()).find((b) => b[0] === "Consent");
  if (!consent) throw new Error("the form has no Consent button");
  await page.touchscreen.tap(consent[1] + consent[3] / 2, consent[2] + consent[4] / 2);
}

// Play from the main menu as a person does: a tap on Play, and a tap on an ad's close button
// when one comes first (every play but the very first may show one).
export async function play(page) {
  await tapWidget(page, "playButton");
  for (let i = 0; i < 600; ++i) {
    const [scene, buttons] = await page.evaluate(() => [Module.sfState().scene, Module.sfAdButtons()]);
    if (scene === "Gameplay") return;
    const close = buttons.find((b) => b[0] === "close");
    if (close) await page.touchscreen.tap(close[1] + close[3] / 2, close[2] + close[4] / 2);
    await sleep(100);
  }
  throw new Error("Play did not start the game within a minute");
}
