// The data folder in the browser's storage: a copy writes what changed and nothing else, a commit
// of several files reaches IndexedDB whole or not at all, and a browser killed right after the
// first play's grant (the wallet and the preferences in one commit) comes back with both or
// neither.
import { test } from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { launch, phonePage, waitForScene, play, sleep, component, state, tapConsent } from "./browser.mjs";

// Reads files of a folder's database as the page would find them after a reload.
const readStored = (page, dir, names) => page.evaluate(async (dir, names) => {
  const db = await new Promise((ok, fail) => {
    const r = indexedDB.open(dir);
    r.onsuccess = () => ok(r.result);
    r.onerror = () => fail(r.error);
  });
  const out = await new Promise((ok, fail) => {
    const tx = db.transaction(["FILE_DATA"], "readonly");
    const got = names.map((n) => tx.objectStore("FILE_DATA").get(`${dir}/${n}`));
    tx.oncomplete = () => ok(got.map((g) => (g.result ? new TextDecoder().decode(g.result.contents) : null)));
    tx.onerror = () => fail(tx.error);
  });
  db.close();
  return out;
}, dir, names);

test("copies hold every commit whole, and write only the files that changed", async () => {
  const session = await launch();
  try {
    const { page, problems } = await phonePage(session.browser);
    await page.goto(session.url);
    await waitForScene(page, "MainMenu");
    await page.waitForFunction(() => Module.sfSettled(), { timeout: 10000, polling: 50 });

    // Commits as the game makes them (each file a fresh temporary renamed over the old one, all
    // inside one call), some of one file and some of two, while copies run; a reader in its own
    // connection sees b only ever beside the a of the same commit.
    const seen = page.evaluate(async () => {
      const dir = "/data/commits";
      FS.mkdir(dir);
      const put = (name, text) => {
        FS.writeFile(`${dir}/${name}.tmp`, text);
        FS.rename(`${dir}/${name}.tmp`, `${dir}/${name}`);
      };
      let n = 0, pairs = 0, stop = false;
      const writer = (async () => {
        while (!stop) {
          n++;
          if (Math.random() < 0.5) put("a", `${n} ${pairs}`);
          else {
            pairs++;
            put("a", `${n} ${pairs}`);
            put("b", `${pairs}`);
          }
          Module.sfFilesChanged();
          await new Promise((r) => setTimeout(r, Math.random() * 12));
        }
      })();
      const db = await new Promise((ok) => {
        const r = indexedDB.open("/data");
        r.onsuccess = () => ok(r.result);
      });
      const states = new Set(), torn = [];
      const end = performance.now() + 4000;
      while (performance.now() < end) {
        const [a, b] = await new Promise((ok) => {
          const tx = db.transaction(["FILE_DATA"], "readonly");
          const files = tx.objectStore("FILE_DATA");
          const ga = files.get(`${dir}/a`), gb = files.get(`${dir}/b`);
          const text = (g) => (g.result ? new TextDecoder().decode(g.result.contents) : null);
          tx.oncomplete = () => ok([text(ga), text(gb)]);
        });
        if (a !== null) {
          states.add(a);
          const withPairs = Number(a.split(" ")[1]);
          if (withPairs > 0 && String(withPairs) !== b) torn.push(`a "${a}" beside b "${b}"`);
        }
        await new Promise((r) => setTimeout(r, 3));
      }
      stop = true;
      await writer;
      db.close();
      return { states: states.size, torn, last: `${n} ${pairs}`, pairs };
    });
    const r = await seen;
    assert.deepEqual(r.torn, [], "a commit reached the storage in part");
    assert.ok(r.states > 5, `the reader saw the copies go on (${r.states} states)`);
    await page.waitForFunction(() => Module.sfSettled(), { timeout: 10000, polling: 50 });
    assert.deepEqual(await readStored(page, "/data", ["commits/a", "commits/b"]), [r.last, String(r.pairs)],
                     "the last commit is stored once the copies settle");

    // One small file changed: the next copy writes it and at most the log, not the folder.
    await sleep(300);
    const before = await page.evaluate(() => Module.sfCopyStats());
    await page.evaluate(() => {
      FS.writeFile("/data/commits/c", "one small file");
      Module.sfFilesChanged();
    });
    await page.waitForFunction((n) => Module.sfSettled() && Module.sfCopyStats().copies > n, { timeout: 10000, polling: 50 },
                               before.copies);
    const { last } = await page.evaluate(() => Module.sfCopyStats());
    const others = last.paths.filter((p) => p !== "/data/commits/c" && !/\/shopfloor\.log(\.\d+)?$/.test(p));
    assert.ok(last.paths.includes("/data/commits/c"), "the changed file was copied");
    assert.deepEqual(others, [], "files that did not change were copied again");
    assert.deepEqual(problems, []);
  } finally {
    await session.close();
  }
});

test("a browser killed right after the first play's grant keeps the wallet and the preferences together", async () => {
  // Killed at moments before, around and after the copy (which follows a change by 250 ms).
  for (const after of [0, 200, 350, 1500]) {
    const profile = fs.mkdtempSync(path.join(os.tmpdir(), "shopfloor-kill-"));
    let first, again;
    try {
      first = await launch({ profile });
      const tab = await phonePage(first.browser);
      await tab.page.goto(first.url);
      await waitForScene(tab.page, "MainMenu");
      await tapConsent(tab.page);
      await tab.page.waitForFunction(() => Module.sfSettled(), { timeout: 10000, polling: 50 });
      await play(tab.page);
      const wallet = component(await state(tab.page), "GameManager").fields.playerCoins;
      await sleep(after);
      await first.kill();

      // The menu has not read the wallet yet: what the storage holds shows in the files, and in
      // the wallet once play starts. A flag kept without its wallet would start play at 0.
      again = await launch({ profile, server: first.server });
      const { page, problems } = await phonePage(again.browser);
      await page.goto(again.url);
      await waitForScene(page, "MainMenu");
      const flagged = await page.evaluate(() => {
        const stored = FS.readdir("/data").includes("preferences.json");
        return stored && JSON.parse(FS.readFile("/data/preferences.json", { encoding: "utf8" })).int?.ftp === 1;
      });
      await play(page);
      const now = component(await state(page), "GameManager").fields.playerCoins;
      assert.equal(now, wallet, `killed ${after} ms after play (the flag ${flagged ? "stored" : "not stored"}): wallet ${now}`);
      if (after >= 1500) assert.ok(flagged, "a second after the grant, it is in the storage");
      assert.deepEqual(problems, []);
    } finally {
      if (again) await again.close();
      first?.server.close();
      fs.rmSync(profile, { recursive: true, force: true });
    }
  }
});
