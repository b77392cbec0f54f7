// The GL state the page answers for itself (the scissor box, the blending) stays what the context
// holds: the same calls made on a context of a frame without the page's code give the same
// answers after every step, refused calls included.
import { test } from "node:test";
import assert from "node:assert/strict";
import { launch, phonePage, waitForScene } from "./browser.mjs";

test("the scissor box and the blending the page keeps match the context's own", async () => {
  const session = await launch();
  try {
    const { page, problems } = await phonePage(session.browser);
    await page.goto(session.url);
    await waitForScene(page, "MainMenu");
    const differences = await page.evaluate(async () => {
      const frame = document.createElement("iframe");
      document.body.appendChild(frame);
      const ours = document.createElement("canvas").getContext("webgl2");
      const plain = frame.contentDocument.createElement("canvas").getContext("webgl2");
      const g = WebGL2RenderingContext;
      const names = { SCISSOR_BOX: g.SCISSOR_BOX, BLEND_SRC_RGB: g.BLEND_SRC_RGB, BLEND_DST_RGB: g.BLEND_DST_RGB,
                      BLEND_SRC_ALPHA: g.BLEND_SRC_ALPHA, BLEND_DST_ALPHA: g.BLEND_DST_ALPHA,
                      BLEND_EQUATION_RGB: g.BLEND_EQUATION_RGB, BLEND_EQUATION_ALPHA: g.BLEND_EQUATION_ALPHA };
      const steps = [
        ["query first", () => {}],
        ["scissor", (c) => c.scissor(3, 4, 50, 60)],
        ["scissor, fractions and a negative origin", (c) => c.scissor(-2.7, 1.5, 10.9, 20.2)],
        ["scissor, a negative size (refused)", (c) => c.scissor(1, 1, -5, 8)],
        ["blendFunc", (c) => c.blendFunc(c.SRC_ALPHA, c.ONE_MINUS_SRC_ALPHA)],
        ["blendFunc, a wrong factor (refused)", (c) => c.blendFunc(0x1234, c.ONE)],
        ["blendFuncSeparate", (c) => c.blendFuncSeparate(c.ONE, c.ZERO, c.DST_COLOR, c.SRC_ALPHA_SATURATE)],
        ["blendFuncSeparate, constant colour with constant alpha (refused)",
         (c) => c.blendFuncSeparate(c.CONSTANT_COLOR, c.CONSTANT_ALPHA, c.ONE, c.ONE)],
        ["blendFuncSeparate, constant colour", (c) => c.blendFuncSeparate(c.CONSTANT_COLOR, c.ZERO, c.ONE, c.ONE)],
        ["blendEquation", (c) => c.blendEquation(c.MAX)],
        ["blendEquation, a wrong mode (refused)", (c) => c.blendEquation(0x1234)],
        ["blendEquationSeparate", (c) => c.blendEquationSeparate(c.FUNC_SUBTRACT, c.MIN)],
      ];
      const out = [];
      for (const [what, call] of steps) {
        for (const c of [ours, plain]) {
          call(c);
          c.getError();
        }
        for (const [name, id] of Object.entries(names)) {
          const a = ours.getParameter(id), b = plain.getParameter(id);
          const text = (v) => (ArrayBuffer.isView(v) ? `[${Array.from(v)}]` : String(v));
          if (text(a) !== text(b)) out.push(`after ${what}: ${name} ${text(a)}, the context's ${text(b)}`);
        }
      }
      frame.remove();
      return out;
    });
    assert.deepEqual(differences, []);
    assert.deepEqual(problems, []);
  } finally {
    await session.close();
  }
});
