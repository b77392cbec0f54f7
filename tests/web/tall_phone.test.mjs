// The page on a tall phone (390 x 844 CSS pixels, 19.5:9, at a pixel ratio of 2): the banner
// and the tutorial's line stand on the screen's bottom edge, not on a 9:16 box inside it.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { launch, phonePage, waitForScene, play, tapConsent } from "./browser.mjs";

let session, tab;
const size = { width: 390, height: 844 };

before(async () => {
  session = await launch();
  tab = await phonePage(session.browser, 2, size);
});
after(async () => session && (await session.close()));

test("on a tall phone the tutorial's line sits on the banner at the screen's bottom", async () => {
  await tab.page.goto(session.url);
  await waitForScene(tab.page, "MainMenu");
  await tapConsent(tab.page);
  await play(tab.page);
  // A 50-unit banner across a 360-unit phone: 50 x 390 / 360 CSS pixels tall, on the bottom edge.
  const bannerTop = size.height - (50 * size.width) / 360;
  const line = await tab.page.waitForFunction((top) => {
    const r = Module.sfWidgetRect("hintPick");
    return r && r[1] + r[3] <= top + 1 && r[1] + r[3] > top - 30 && r;
  }, { timeout: 30000, polling: 200 }, bannerTop).catch(() => null);
  const seen = await tab.page.evaluate(() => Module.sfWidgetRect("hintPick"));
  assert.ok(line, `the tutorial's line [x, y, w, h] ${JSON.stringify(seen)} is not just above a banner at ${bannerTop}`);
  assert.deepEqual(tab.problems, [], "the page logged errors or threw");
});
