// The README's picture of the web build: a new game a few seconds in, on a phone held upright
// (390 x 844 CSS pixels at a pixel ratio of 2, touch), drawn by headless chromium.
//   node phone_screenshot.mjs OUT.png        (scripts/web.sh --screenshot OUT.png)
import { launch, phonePage, waitForScene, play, sleep, tapConsent } from "./browser.mjs";

const out = process.argv[2];
if (!out) {
  console.error("usage: node phone_screenshot.mjs OUT.png");
  process.exit(2);
}
const session = await launch();
try {
  const { page } = await phonePage(session.browser, 2, { width: 390, height: 844 });
  await page.goto(session.url);
  await waitForScene(page, "MainMenu");
  await tapConsent(page);
  await sleep(1000);
  await play(page);
  await sleep(6000);
  await page.screenshot({ path: out });
} finally {
  await session.close();
}
