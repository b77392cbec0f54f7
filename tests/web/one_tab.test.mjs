// One game per data folder in the browser too: a second tab of the page on the same address is
// refused while the first plays, opens none of the storage, and plays once the first is closed.
import { test } from "node:test";
import assert from "node:assert/strict";
import { launch, phonePage, waitForScene, play, component, state, sleep, tapConsent } from "./browser.mjs";

test("a second tab is refused while the first plays, touches no storage, and plays after the first closes", async () => {
  const session = await launch();
  try {
    const first = await phonePage(session.browser);
    await first.page.goto(session.url);
    await waitForScene(first.page, "MainMenu");
    await tapConsent(first.page);
    await play(first.page);
    const wallet = component(await state(first.page), "GameManager").fields.playerCoins;
    assert.ok(wallet > 0, "the first tab's wallet shows the first play's grant");
    await first.page.waitForFunction(() => Module.sfSettled(), { timeout: 10000, polling: 50 });

    // The second tab of the same browser: the same address, the same storage.
    const second = await phonePage(session.browser);
    // Every database a page of it opens, counted where the test can read it.
    await second.page.evaluateOnNewDocument(() => {
      window.sfOpened = [];
      const open = IDBFactory.prototype.open;
      IDBFactory.prototype.open = function (name, ...rest) {
        window.sfOpened.push(name);
        return open.call(this, name, ...rest);
      };
    });
    const asked = [];
    second.page.on("request", (r) => asked.push(new URL(r.url()).pathname));
    await second.page.goto(session.url);
    const said = await second.page.waitForFunction(() => {
      const m = document.getElementById("message");
      return !m.hidden && m.textContent;
    }, { timeout: 20000, polling: 100 });
    assert.match(await said.jsonValue(), /^The game is already open in another tab\./);
    assert.equal(await second.page.evaluate(() => typeof window.Module), "undefined", "the refused tab started the game");
    assert.ok(!asked.some((p) => /shopfloor\.(js|wasm|data)$/.test(p)), `the refused tab downloaded the game: ${asked}`);
    assert.deepEqual(await second.page.evaluate(() => window.sfOpened), [], "the refused tab opened the storage");
    assert.deepEqual(second.problems, []);

    // The first plays on, untroubled by the second.
    await sleep(1000);
    const last = component(await state(first.page), "GameManager").fields.playerCoins;
    assert.deepEqual(first.problems, []);

    // The first closes (leaving copies its saves at once); the second, reloaded, plays on them.
    await first.page.close({ runBeforeUnload: true });
    await second.page.waitForFunction(async () => (await navigator.locks.query()).held.length === 0,
                                      { timeout: 10000, polling: 100 });
    await second.page.reload();
    await waitForScene(second.page, "MainMenu");
    assert.ok((await second.page.evaluate(() => window.sfOpened)).includes("/data"), "the reloaded tab opened its folder");
    await play(second.page);
    assert.equal(component(await state(second.page), "GameManager").fields.playerCoins, last,
                 "the second tab plays on the first's wallet");
    assert.deepEqual(second.problems, []);
  } finally {
    await session.close();
  }
});
