/*
 * Draws a frame of the 3D scene with OpenGL, in passes over one shared instance buffer. init
 * builds the three programs and puts the unit shapes into one vertex and one index buffer, and
 * must succeed before draw. For each frame, upload culls the list and lays the instances out so
 * that a pass finds its own in contiguous runs, recorded in ranges_, and drawRange draws one run
 * of one shape. Opaque things come first, then floor shadows, then see-through things, because the
 * later passes blend with the colours and test against the depths already there.
 */
#include "platform/render/scene_renderer.h"

#include "platform/render/gl.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdlib>

namespace sf {
namespace {

// The light is worked out per vertex (the shapes are low and their faces flat), so a pixel
// only takes its colour, and on tiled surfaces the joints: software drawing pays for every
// value a pixel reads.
const char* kVertex = R"(
layout(location = 0) in vec3 aPos;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in mat4 aModel;
layout(location = 6) in vec4 aColour;
layout(location = 7) in vec4 aSurface;
uniform mat4 uViewProj;
uniform vec3 uLightDir;
uniform vec3 uLightColour;
uniform vec3 uSky;
uniform vec3 uGround;
uniform vec3 uEye;
out vec4 vLit;
#ifdef TILED
out vec3 vTile;
#endif
void main() {
  vec4 w = aModel * vec4(aPos, 1.0);
  gl_Position = uViewProj * w;
#ifdef TILED
  float size = max(aSurface.x, 0.001);
  vTile = vec3(w.xz / size, 0.018 / size);
#endif
  if (aSurface.z > 0.5) {
    vLit = aColour;
    return;
  }
  mat3 m = mat3(aModel);
  // The inverse transpose up to its scale, which the normalising takes away.
  vec3 n = normalize(mat3(cross(m[1], m[2]), cross(m[2], m[0]), cross(m[0], m[1])) * aNormal);
  vec3 c = aColour.rgb * (mix(uGround, uSky, n.y * 0.5 + 0.5) + uLightColour * max(dot(n, uLightDir), 0.0));
  if (aSurface.y > 0.0) {
    vec3 h = normalize(uLightDir + normalize(uEye - w.xyz));
    c += uLightColour * (pow(max(dot(n, h), 0.0), 24.0) * aSurface.y);
  }
  vLit = vec4(c, aColour.a);
}
)";

// vTile.xy counts tiles along world x and z, so joints run on across neighbouring objects of the
// same tile size. vTile.z is 0.018 metres in tile units, the joint's reach from each tile edge:
// for 0.6 metre tiles it is 0.03, so a pixel at 0.02 or 0.98 of a tile is joint and is darkened to
// 0.84 of its light.
const char* kFragment = R"(
in vec4 vLit;
#ifdef TILED
in vec3 vTile;
#endif
out vec4 oColour;
void main() {
#ifdef TILED
  // Thin darker joints; every other tile a shade lighter.
  vec2 t = fract(vTile.xy);
  vec2 edge = min(t, 1.0 - t);
  float joint = step(min(edge.x, edge.y), vTile.z);
  float check = mod(floor(vTile.x) + floor(vTile.y), 2.0);
  oColour = vec4(vLit.rgb * ((1.0 - 0.16 * joint) * (1.0 + 0.04 * check)), vLit.a);
#else
  oColour = vLit;
#endif
}
)";

// Shadows: every caster flattened along the light onto the floor, darkening what it covers
// once (the stencil keeps overlapping shadows from darkening twice).
const char* kShadowVertex = R"(
layout(location = 0) in vec3 aPos;
layout(location = 2) in mat4 aModel;
uniform mat4 uViewProj;
void main() { gl_Position = uViewProj * (aModel * vec4(aPos, 1.0)); }
)";

// The output is a factor rather than a colour: draw sets the blending to multiply what is already
// on screen by it.
const char* kShadowFragment = R"(
uniform vec3 uShade;
out vec4 oColour;
void main() { oColour = vec4(uShade, 1.0); }
)";

// The parts are joined in order: the header must lead because GLSL wants #version first, and the
// defines must precede the source they switch. `out` is set even when compiling fails, so the
// caller has to delete it either way.
Status compile(GLenum kind, const char* src, const char* defines, GLuint& out) {
  out = glCreateShader(kind);
  const char* parts[] = {kGlslHeader, defines, src};
  glShaderSource(out, 3, parts, nullptr);
  glCompileShader(out);
  GLint ok = 0;
  glGetShaderiv(out, GL_COMPILE_STATUS, &ok);
  if (ok) return {};
  char log[1024] = {};
  glGetShaderInfoLog(out, sizeof log, nullptr, log);
  return Error(std::string("shader: ") + log);
}

Status link(const char* vsSrc, const char* fsSrc, const char* defines, unsigned& program) {
  GLuint vs = 0, fs = 0;
  Status err = compile(GL_VERTEX_SHADER, vsSrc, defines, vs);
  // A Status tests true when there is no error, so despite its name `err` lets each step run only
  // if the one before succeeded.
  if (err) err = compile(GL_FRAGMENT_SHADER, fsSrc, defines, fs);
  if (err) {
    program = glCreateProgram();
    glAttachShader(program, vs);
    glAttachShader(program, fs);
    glLinkProgram(program);
    GLint ok = 0;
    glGetProgramiv(program, GL_LINK_STATUS, &ok);
    if (!ok) {
      char log[1024] = {};
      glGetProgramInfoLog(program, sizeof log, nullptr, log);
      err = Error(std::string("shader link: ") + log);
    }
  }
  // The linked program keeps its attached shaders alive until it is deleted itself, so they can be
  // let go here on success and failure alike.
  if (vs) glDeleteShader(vs);
  if (fs) glDeleteShader(fs);
  return err;
}

// Points the per-instance attributes at instance `first` of the bound instance buffer.
void instanceAttributes(size_t first) {
  // A mat4 attribute takes four locations, one per column, hence 2 to 5. Each pointer call records
  // the buffer bound to GL_ARRAY_BUFFER at that moment, so the instance buffer must be bound, and
  // the vertex array too. Moving the pointers is how a draw starts at a later instance, as neither
  // GL in use has a base-instance draw call.
  const size_t base = first * sizeof(DrawInstance);
  for (int i = 0; i < 4; ++i)
    glVertexAttribPointer(GLuint(2 + i), 4, GL_FLOAT, GL_FALSE, sizeof(DrawInstance),
                          reinterpret_cast<void*>(base + offsetof(DrawInstance, model) + sizeof(Vec4) * size_t(i)));
  glVertexAttribPointer(6, 4, GL_FLOAT, GL_FALSE, sizeof(DrawInstance),
                        reinterpret_cast<void*>(base + offsetof(DrawInstance, colour)));
  glVertexAttribPointer(7, 4, GL_FLOAT, GL_FALSE, sizeof(DrawInstance),
                        reinterpret_cast<void*>(base + offsetof(DrawInstance, surface)));
}

// Flattens world points along the light onto the plane y = h.
Mat4 flattenOnto(float h, const Vec3& towardsLight) {
  // Each point slides along the light by its height above h. With light from (1, 1, 0) and h = 0,
  // the point (2, 3, 0) lands at x = 2 - 3 = -1, y = 0.
  const Vec3 l = glm::normalize(towardsLight);
  const float ly = std::max(l.y, 0.05f);  // a light at the horizon would throw endless shadows
  Mat4 s(1.f);
  s[1] = Vec4(-l.x / ly, 0.f, -l.z / ly, 0.f);  // the column of y
  s[3] = Vec4(l.x / ly * h, h, l.z / ly * h, 1.f);
  return s;
}

template <class P>
void uniforms(unsigned id, P& p) {
  // A name the program does not have gives location -1, which glUniform calls ignore, so one
  // function serves all three programs.
  p.viewProj = glGetUniformLocation(id, "uViewProj");
  p.lightDir = glGetUniformLocation(id, "uLightDir");
  p.lightColour = glGetUniformLocation(id, "uLightColour");
  p.sky = glGetUniformLocation(id, "uSky");
  p.ground = glGetUniformLocation(id, "uGround");
  p.eye = glGetUniformLocation(id, "uEye");
  p.shade = glGetUniformLocation(id, "uShade");
}

bool tiled(const DrawInstance& d) { return d.surface.x > 0.f; }

}  // namespace

SceneRenderer::~SceneRenderer() {
  // These are GL calls, so the context must still be current when the renderer goes.
  if (instanceVbo_) glDeleteBuffers(1, &instanceVbo_);
  if (indexVbo_) glDeleteBuffers(1, &indexVbo_);
  if (shapeVbo_) glDeleteBuffers(1, &shapeVbo_);
  if (vao_) glDeleteVertexArrays(1, &vao_);
  for (Program* p : {&plain_, &tiled_, &shadow_})
    if (p->id) glDeleteProgram(p->id);
}

Status SceneRenderer::init() {
  if (Status e = link(kVertex, kFragment, "", plain_.id); !e) return e;
  if (Status e = link(kVertex, kFragment, "#define TILED\n", tiled_.id); !e) return e;
  if (Status e = link(kShadowVertex, kShadowFragment, "", shadow_.id); !e) return e;
  for (Program* p : {&plain_, &tiled_, &shadow_}) uniforms(p->id, *p);

  // Every unit shape in one buffer, each vertex once, drawn through indices: software drawing
  // shades a shared vertex once.
  std::vector<ShapeVertex> verts;
  std::vector<unsigned> indices;
  for (size_t p = 0; p < kPrimitives; ++p) {
    const auto& shape = unitShape(Primitive(p));
    const size_t base = verts.size();
    shapeFirst_[p] = int(indices.size());
    shapeCount_[p] = int(shape.size());
    for (const ShapeVertex& v : shape) {
      // The search starts at this shape's own first vertex, so shapes never share vertices. A
      // match needs the same normal as well as the same place, which keeps the corners of flat
      // faces apart. Six triangle corners of which two repeat would store 4 vertices and 6
      // indices; shapeFirst_ and shapeCount_ count indices, not vertices.
      size_t at = base;
      while (at < verts.size() && !(verts[at].pos == v.pos && verts[at].normal == v.normal)) ++at;
      if (at == verts.size()) verts.push_back(v);
      indices.push_back(unsigned(at));
    }
  }
  glGenVertexArrays(1, &vao_);
  glBindVertexArray(vao_);
  glGenBuffers(1, &shapeVbo_);
  glBindBuffer(GL_ARRAY_BUFFER, shapeVbo_);
  glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(verts.size() * sizeof(ShapeVertex)), verts.data(), GL_STATIC_DRAW);
  glEnableVertexAttribArray(0);
  glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(ShapeVertex), reinterpret_cast<void*>(offsetof(ShapeVertex, pos)));
  glEnableVertexAttribArray(1);
  glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, sizeof(ShapeVertex),
                        reinterpret_cast<void*>(offsetof(ShapeVertex, normal)));
  glGenBuffers(1, &indexVbo_);
  // The vertex array records this binding, so it must be made while vao_ is bound; drawRange then
  // finds the indices without binding them.
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, indexVbo_);
  glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(indices.size() * sizeof(unsigned)), indices.data(), GL_STATIC_DRAW);

  glGenBuffers(1, &instanceVbo_);
  glBindBuffer(GL_ARRAY_BUFFER, instanceVbo_);
  for (GLuint a = 2; a <= 7; ++a) {
    glEnableVertexAttribArray(a);
    // A divisor of 1 moves these attributes on once per instance instead of once per vertex.
    glVertexAttribDivisor(a, 1);
  }
  instanceAttributes(0);
  glBindVertexArray(0);
  return {};
}

void SceneRenderer::upload(const DrawList& list, const ViewVolume& view, const Mat4* flatten, const Vec3& eye) {
  instances_.clear();
  for (size_t p = 0; p < kPrimitives; ++p) {
    const std::vector<DrawInstance>& casters = list.shapes[p];
    // Bit 1 says the object itself is in view, bit 2 that its flattened shadow is. An object out
    // of view may still throw a shadow into it; one with neither bit matches no put below and is
    // dropped.
    seen_.resize(casters.size());
    for (size_t i = 0; i < casters.size(); ++i)
      seen_[i] = (view.sees(casters[i].model) ? 1 : 0) | (flatten && view.sees(*flatten * casters[i].model) ? 2 : 0);
    Ranges& r = ranges_[p];
    r.first = instances_.size();
    const auto at = [&] { return instances_.size() - r.first; };
    const auto put = [&](bool tiledOnes, unsigned char how) {
      for (size_t i = 0; i < casters.size(); ++i)
        if (seen_[i] == how && tiled(casters[i]) == tiledOnes) instances_.push_back(casters[i]);
    };
    // The order of these puts makes the shadow casters one run across tiled and plain, and the
    // plain things another. With one instance in each of the eight groups, shadowFirst is 1,
    // tiledEnd 2, plainFirst 4, shadowEnd 5, tiledReceivers 7 and all 8: shadows draw 1 to 4,
    // plain 4 to 6, tiled 0 to 1 and then 7. Reordering a put breaks the ranges draw relies on.
    put(true, 1);
    r.shadowFirst = at();
    put(true, 3);
    r.tiledEnd = at();
    put(true, 2);
    put(false, 2);
    r.plainFirst = at();
    put(false, 3);
    r.shadowEnd = at();
    put(false, 1);
    for (const DrawInstance& d : list.receivers[p])
      if (!tiled(d) && view.sees(d.model)) instances_.push_back(d);
    r.tiledReceivers = at();
    for (const DrawInstance& d : list.receivers[p])
      if (tiled(d) && view.sees(d.model)) instances_.push_back(d);
    r.all = at();
  }
  seeThrough_.clear();
  for (const SeeThrough& s : list.transparent)
    if (view.sees(s.instance.model)) seeThrough_.push_back(s);
  // sorted_ holds pointers that draw still follows in its last pass, so seeThrough_ must stay
  // untouched until then. All shapes are sorted together, since blending depends on depth whatever
  // the shape.
  sorted_ = farToNear(seeThrough_, eye);
  seeThroughFirst_ = instances_.size();
  for (const SeeThrough* s : sorted_) instances_.push_back(s->instance);

  glBindBuffer(GL_ARRAY_BUFFER, instanceVbo_);
  // Growing to twice the need spares a new allocation for every small rise: 300 instances over a
  // capacity of 256 make room for 600. The buffer never shrinks.
  if (instances_.size() > instanceCapacity_) {
    instanceCapacity_ = instances_.size() * 2;
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(instanceCapacity_ * sizeof(DrawInstance)), nullptr, GL_STREAM_DRAW);
  }
  if (!instances_.empty())
    glBufferSubData(GL_ARRAY_BUFFER, 0, GLsizeiptr(instances_.size() * sizeof(DrawInstance)), instances_.data());
}

void SceneRenderer::drawRange(size_t p, size_t first, size_t count) {
  if (count == 0) return;
  // Needs vao_ bound and the instance buffer still on GL_ARRAY_BUFFER, as upload leaves it,
  // because the vertex array does not record that binding. `first` counts from the start of the
  // whole buffer, not of the shape.
  instanceAttributes(first);
  glDrawElementsInstanced(GL_TRIANGLES, shapeCount_[p], GL_UNSIGNED_INT,
                          reinterpret_cast<void*>(size_t(shapeFirst_[p]) * sizeof(unsigned)), GLsizei(count));
}

void SceneRenderer::use(const Program& p, const Mat4& viewProj, const CameraView& camera, const LightView& light) {
  glUseProgram(p.id);
  glUniformMatrix4fv(p.viewProj, 1, GL_FALSE, &viewProj[0][0]);
  const Vec3 l = glm::normalize(light.towardsLight);
  glUniform3f(p.lightDir, l.x, l.y, l.z);
  glUniform3f(p.lightColour, light.colour.r, light.colour.g, light.colour.b);
  glUniform3f(p.sky, light.skyAmbient.r, light.skyAmbient.g, light.skyAmbient.b);
  glUniform3f(p.ground, light.groundAmbient.r, light.groundAmbient.g, light.groundAmbient.b);
  glUniform3f(p.eye, camera.position.x, camera.position.y, camera.position.z);
}

void SceneRenderer::draw(const DrawList& list, const CameraView& camera, const LightView& light, int width, int height) {
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glViewport(0, 0, width, height);
  glClearColor(kSkyColour.r, kSkyColour.g, kSkyColour.b, 1.f);
  glClearStencil(0);
  // Cleared before the early return, so an empty scene still shows the sky instead of the last
  // frame.
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
  if (!plain_.id || list.size() == 0) return;
  // A window of no height would otherwise divide by zero.
  const float aspect = float(width) / float(std::max(height, 1));
  const Mat4 viewProj = camera.viewProjection(aspect);
  const bool shadows = light.shadows && light.shadowStrength > 0.f;
  const Mat4 flatten = flattenOnto(kShadowHeight, light.towardsLight);
  glBindVertexArray(vao_);
  upload(list, ViewVolume(viewProj), shadows ? &flatten : nullptr, camera.position);
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LESS);
  glDisable(GL_BLEND);
  // The z flip of the view mirrors the winding, so outside faces arrive clockwise.
  glEnable(GL_CULL_FACE);
  glCullFace(GL_BACK);
  glFrontFace(GL_CW);

  // Nearer things first, so that the floor behind them is mostly hidden before it is shaded.
  use(plain_, viewProj, camera, light);
  for (size_t p = 0; p < kPrimitives; ++p) {
    const Ranges& r = ranges_[p];
    // Runs from the casters in view through the plain receivers, passing over those that only
    // throw a shadow into view.
    drawRange(p, r.first + r.plainFirst, r.tiledReceivers - r.plainFirst);
  }
  use(tiled_, viewProj, camera, light);
  for (size_t p = 0; p < kPrimitives; ++p) {
    const Ranges& r = ranges_[p];
    drawRange(p, r.first, r.tiledEnd);
    drawRange(p, r.first + r.tiledReceivers, r.all - r.tiledReceivers);
  }

  if (shadows) {
    // What the sun no longer reaches of the floor's light, as a factor of its colour.
    const Vec3 l = glm::normalize(light.towardsLight);
    // The floor faces straight up, so these lines repeat the vertex shader's sum for a normal of
    // +y: all sky, no ground, and the sun by its height. With sky 0.45, light 1, l.y 0.8 and
    // strength 0.65, lit is 1.25 and shade is (1.25 - 0.52) / 1.25, about 0.58.
    const Vec3 sun = light.colour * std::max(l.y, 0.f);
    const Vec3 lit = light.skyAmbient + sun;
    const Vec3 shade = glm::clamp((lit - sun * light.shadowStrength) / glm::max(lit, Vec3(1e-3f)), 0.f, 1.f);
    const Mat4 flat = viewProj * flatten;
    glUseProgram(shadow_.id);
    glUniformMatrix4fv(shadow_.viewProj, 1, GL_FALSE, &flat[0][0]);
    glUniform3f(shadow_.shade, shade.r, shade.g, shade.b);
    // Shadows are tested against depth, so things standing in front hide them, but write none, so
    // they cannot hide what is drawn later.
    glDepthMask(GL_FALSE);
    glDepthFunc(GL_LEQUAL);
    glEnable(GL_STENCIL_TEST);
    glStencilFunc(GL_EQUAL, 0, 0xFF);
    // A pixel passes while its stencil is 0 and is then raised to 1, which turns away the next
    // shadow there. Where the depth test fails the count stays 0.
    glStencilOp(GL_KEEP, GL_KEEP, GL_INCR);
    glEnable(GL_BLEND);
    glBlendFunc(GL_DST_COLOR, GL_ZERO);
    // Flattened along the light, the faces of a closed shape that face it cover its shadow once
    // and seen from above keep their winding, as the faces turned away cover it again reversed:
    // culled, those cost nothing. A quad, the one open shape, casts from either side.
    for (size_t p = 0; p < kPrimitives; ++p) {
      const Ranges& r = ranges_[p];
      if (Primitive(p) == Primitive::quad) glDisable(GL_CULL_FACE);
      drawRange(p, r.first + r.shadowFirst, r.shadowEnd - r.shadowFirst);
      glEnable(GL_CULL_FACE);
    }
    glDisable(GL_STENCIL_TEST);
    glDisable(GL_BLEND);
    glDepthMask(GL_TRUE);
    glDepthFunc(GL_LESS);
  }

  if (!sorted_.empty()) {
    // The plain program serves here even for a tiled material, so see-through things show no
    // joints.
    use(plain_, viewProj, camera, light);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    // Opaque things still hide these through the depth test, but without depth writes a
    // see-through surface cannot block another one.
    glDepthMask(GL_FALSE);
    // One instance a call keeps the far to near order across shapes; index i matches because
    // upload appended the instances in the order of sorted_.
    for (size_t i = 0; i < sorted_.size(); ++i) drawRange(size_t(sorted_[i]->shape), seeThroughFirst_ + i, 1);
    // glClear obeys the depth mask, so leaving it off would keep the next frame's depth from being
    // cleared.
    glDepthMask(GL_TRUE);
    glDisable(GL_BLEND);
  }
  // Blending, culling and the depth test are all off on return, so whatever draws next must turn
  // on what it needs.
  glBindVertexArray(0);
  glUseProgram(0);
  glDisable(GL_CULL_FACE);
  glDisable(GL_DEPTH_TEST);
}

}  // namespace sf
