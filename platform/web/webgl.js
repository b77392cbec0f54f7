// Joined to the front of shopfloor.js (--pre-js): a few parts of the GL state kept on the page's
// side.
//
// The UI's GL back end reads the scissor box and the blending back every frame, to restore them
// afterwards. A browser answers such a query by waiting for the GPU to finish everything drawn
// so far (with software GL, most of the frame), so the page could not prepare the next frame
// meanwhile. Every change of that state passes through the calls below: once a call is known to
// have taken, its values are answered here; after one the context might have refused (or on a
// lost context) they are forgotten, and the next query asks the context again.
(function () {
  var gl = typeof WebGL2RenderingContext !== "undefined" && WebGL2RenderingContext.prototype;
  if (!gl) return;
  var SCISSOR_BOX = 0x0C10;
  var SRC_RGB = 0x80C9, DST_RGB = 0x80C8, SRC_ALPHA = 0x80CB, DST_ALPHA = 0x80CA;
  var EQ_RGB = 0x8009, EQ_ALPHA = 0x883D;
  // The factors a context takes without a second look (the constant ones may not be mixed, and
  // are left to the context) and the equations.
  var factors = [0, 1, 0x0300, 0x0301, 0x0302, 0x0303, 0x0304, 0x0305, 0x0306, 0x0307, 0x0308];
  var equations = [0x8006, 0x800A, 0x800B, 0x8007, 0x8008];  // add, subtract, reverse, min, max
  var known = new WeakMap();  // context -> {name: value}

  function held(ctx) {
    var k = known.get(ctx);
    if (!k) known.set(ctx, (k = {}));
    return k;
  }
  // Sets `names` to `values` when `ok`, forgets them otherwise.
  function track(ctx, names, values, ok) {
    var k = held(ctx);
    ok = ok && !ctx.isContextLost();
    for (var i = 0; i < names.length; ++i) {
      if (ok) k[names[i]] = values[i];
      else delete k[names[i]];
    }
  }
  function all(list, values) {
    return values.every(function (v) { return list.indexOf(v) >= 0; });
  }
  function wrap(fn, after) {
    var original = gl[fn];
    gl[fn] = function () {
      original.apply(this, arguments);
      after.apply(this, arguments);
    };
  }

  wrap("scissor", function (x, y, width, height) {
    // As the context keeps them: whole numbers; a negative size is refused.
    track(this, [SCISSOR_BOX], [[x | 0, y | 0, width | 0, height | 0]], width >= 0 && height >= 0);
  });
  wrap("blendFunc", function (s, d) {
    track(this, [SRC_RGB, SRC_ALPHA, DST_RGB, DST_ALPHA], [s, s, d, d], all(factors, [s, d]));
  });
  wrap("blendFuncSeparate", function (sr, dr, sa, da) {
    track(this, [SRC_RGB, DST_RGB, SRC_ALPHA, DST_ALPHA], [sr, dr, sa, da], all(factors, [sr, dr, sa, da]));
  });
  wrap("blendEquation", function (m) { track(this, [EQ_RGB, EQ_ALPHA], [m, m], all(equations, [m])); });
  wrap("blendEquationSeparate", function (r, a) {
    track(this, [EQ_RGB, EQ_ALPHA], [r, a], all(equations, [r, a]));
  });

  var getParameter = gl.getParameter;
  gl.getParameter = function (name) {
    var k = held(this);
    if (!(name in k)) {
      var got = getParameter.call(this, name);
      if (name !== SCISSOR_BOX && [SRC_RGB, DST_RGB, SRC_ALPHA, DST_ALPHA, EQ_RGB, EQ_ALPHA].indexOf(name) < 0) return got;
      if (this.isContextLost()) return got;
      k[name] = name === SCISSOR_BOX ? Array.prototype.slice.call(got) : got;
    }
    return name === SCISSOR_BOX ? new Int32Array(k[name]) : k[name];
  };
  // A lost context comes back with its state reset.
  document.addEventListener("webglcontextrestored", function (e) {
    var c = e.target && e.target.getContext && e.target.getContext("webgl2");
    if (c) known.delete(c);
  }, true);
})();
