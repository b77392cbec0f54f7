// The page in a real browser, held as a phone: it loads to the main menu, plays its first steps
// by touch, keeps the game over a reload, hears the tab leave and come back, and looks as it did.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { launch, phonePage, state, waitForScene, component, play, sleep, tapConsent } from "./browser.mjs";

const here = path.dirname(fileURLToPath(import.meta.url));
const golden = path.join(here, "golden", "menu-portrait.png");
let session, tab;

before(async () => {
  session = await launch();
  tab = await phonePage(session.browser);
});
after(async () => session && (await session.close()));

const noProblems = () => assert.deepEqual(tab.problems, [], "the page logged errors or threw");

test("the page loads and reaches the main menu; the consent form takes a tap", async () => {
  await tab.page.goto(session.url);
  await waitForScene(tab.page, "MainMenu");
  await tapConsent(tab.page);
  await tab.page.waitForFunction(() => Module.sfAdButtons().length === 0, { timeout: 10000, polling: 100 });
  // The canvas fills the page at the device's pixel ratio.
  const size = await tab.page.evaluate(() => [Module.canvas.width, Module.canvas.height, innerWidth, innerHeight]);
  assert.deepEqual(size, [540, 960, 540, 960]);
  noProblems();
});

let before_;
test("a tap on Play starts the game, and a touch drag walks the character into the first crate", async () => {
  await play(tab.page);
  await sleep(500);
  const start = await state(tab.page);
  const player = component(start, "Player");
  const crate = start.objects.find((o) => o.activeInHierarchy &&
    o.components.some((c) => c.type === "ObjectContainer" && c.fields.objectContainedType === "toys"));
  assert.ok(player && crate, "the play scene has the player and the toy crate");
  // A finger put down off the buttons and dragged is the stick: steer it towards the crate as
  // the camera shows the floor (x to the right, z up the screen) until goods are carried.
  const from = { x: 270, y: 640 };
  await tab.page.touchscreen.touchStart(from.x, from.y);
  let carried = 0, at = from;
  for (let i = 0; i < 200 && carried === 0; ++i) {
    const s = await state(tab.page);
    const p = s.objects.find((o) => o.id === player.object.id);
    const dx = crate.position[0] - p.position[0], dz = crate.position[2] - p.position[2];
    const len = Math.hypot(dx, dz) || 1;
    const to = { x: from.x + (dx / len) * 60, y: from.y - (dz / len) * 60 };
    if (Math.hypot(to.x - at.x, to.y - at.y) > 2) await tab.page.touchscreen.touchMove(to.x, to.y);
    at = to;
    carried = component(s, "Player").fields.pickedCapcity;
    await sleep(100);
  }
  await tab.page.touchscreen.touchEnd();
  const now = await state(tab.page);
  const p = component(now, "Player").fields;
  assert.ok(p.pickedCapcity > 0, "the character picked goods from the crate");
  assert.equal(p.pickedObjType, "toys");
  // Every haptic pulse the game gave is a vibration the page asked of the browser, and no more.
  const felt = await tab.page.evaluate(() => window.sfVibrations.length);
  assert.equal(felt, now.haptics.pulses, "vibrations against haptic pulses");
  before_ = {
    wallet: component(now, "GameManager").fields.playerCoins,
    step: component(now, "TutorialManager").fields.savings.tuttaskno,
  };
  assert.ok(before_.wallet > 0, "the wallet shows the first play's grant");
  noProblems();
});

test("the page reloaded keeps the wallet and the tutorial's step", async () => {
  // Whatever was saved reaches the browser's storage within a second.
  await tab.page.waitForFunction(() => Module.sfSettled(), { timeout: 5000, polling: 50 });
  await tab.page.reload();
  await waitForScene(tab.page, "MainMenu");
  await play(tab.page);
  await sleep(500);
  const s = await state(tab.page);
  assert.equal(component(s, "GameManager").fields.playerCoins, before_.wallet);
  assert.equal(component(s, "TutorialManager").fields.savings.tuttaskno, before_.step);
  noProblems();
});

test("the tab hidden, then shown, is the app leaving the screen and coming back for the ads SDK", async () => {
  // Each line starts with the game time it was said at ("[02:05.30] ").
  const said = (l) => l.replace(/^\[\d+:\d\d\.\d\d\] /, "");
  const seen = () => tab.lines.map(said).filter((l) => l.startsWith("App State changed to : ")).map((l) => l.slice(23));
  const earlier = seen().length;
  const other = await session.browser.newPage();
  await other.bringToFront();
  await tab.page.waitForFunction(() => document.visibilityState === "hidden", { timeout: 5000 });
  await sleep(300);
  await tab.page.bringToFront();
  await other.close();
  await tab.page.waitForFunction(() => document.visibilityState === "visible", { timeout: 5000 });
  for (let i = 0; i < 50 && seen().length < earlier + 2; ++i) await sleep(100);
  assert.deepEqual(seen().slice(earlier), ["Background", "Foreground"]);
  noProblems();
});

test("the portrait page looks as it did (540 x 960 CSS pixels, against a golden picture)", async () => {
  await tab.page.reload();
  await waitForScene(tab.page, "MainMenu");
  await sleep(2000);
  const shot = await tab.page.screenshot({ type: "png" });
  if (process.env.SHOPFLOOR_UPDATE_GOLDEN) {
    fs.mkdirSync(path.dirname(golden), { recursive: true });
    fs.writeFileSync(golden, shot);
  }
  assert.ok(fs.existsSync(golden), `no golden picture at ${golden} (SHOPFLOOR_UPDATE_GOLDEN=1 draws it)`);
  // The browser decodes both pictures; a pixel counts as different past 48 in a channel.
  const diff = await tab.page.evaluate(async (a, b) => {
    const load = async (data) => createImageBitmap(await (await fetch("data:image/png;base64," + data)).blob());
    const [x, y] = [await load(a), await load(b)];
    if (x.width !== y.width || x.height !== y.height) return { size: [x.width, x.height, y.width, y.height] };
    const px = (img) => {
      const c = new OffscreenCanvas(img.width, img.height).getContext("2d");
      c.drawImage(img, 0, 0);
      return c.getImageData(0, 0, img.width, img.height).data;
    };
    const [p, q] = [px(x), px(y)];
    let off = 0, sum = 0;
    for (let i = 0; i < p.length; i += 4) {
      const d = Math.max(Math.abs(p[i] - q[i]), Math.abs(p[i + 1] - q[i + 1]), Math.abs(p[i + 2] - q[i + 2]));
      sum += d;
      if (d > 48) off++;
    }
    return { share: off / (p.length / 4), mean: sum / (p.length / 4) };
  }, shot.toString("base64"), fs.readFileSync(golden).toString("base64"));
  assert.equal(diff.size, undefined, `the picture's size differs: ${diff.size}`);
  assert.ok(diff.share < 0.02 && diff.mean < 4, `the page looks different: ${(diff.share * 100).toFixed(2)}% of pixels, mean ${diff.mean.toFixed(2)}`);
  noProblems();
});
