#include "platform/render/scene_renderer.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace sf {
namespace {

const char* kVertex = R"(#version 330 core
layout(location = 0) in vec3 aPos;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in mat4 aModel;
layout(location = 6) in vec4 aColour;
layout(location = 7) in vec4 aSurface;
uniform mat4 uViewProj;
uniform mat4 uLightViewProj;
out vec3 vNormal;
out vec3 vWorld;
out vec4 vColour;
out vec4 vSurface;
out vec3 vShadow;
void main() {
  vec4 w = aModel * vec4(aPos, 1.0);
  mat3 m = mat3(aModel);
  // The inverse transpose up to its scale, which the normalising takes away: cheaper per vertex.
  vNormal = mat3(cross(m[1], m[2]), cross(m[2], m[0]), cross(m[0], m[1])) * aNormal;
  vWorld = w.xyz;
  vColour = aColour;
  vSurface = aSurface;
  vShadow = (uLightViewProj * w).xyz * 0.5 + 0.5;
  gl_Position = uViewProj * w;
}
)";

const char* kFragment = R"(#version 330 core
in vec3 vNormal;
in vec3 vWorld;
in vec4 vColour;
in vec4 vSurface;
in vec3 vShadow;
uniform vec3 uLightDir;
uniform vec3 uLightColour;
uniform vec3 uSky;
uniform vec3 uGround;
uniform vec3 uEye;
uniform float uShadowStrength;
uniform float uShadowBias;
uniform int uShadows;
uniform sampler2DShadow uShadowMap;
out vec4 oColour;
void main() {
  if (vSurface.z > 0.5) {
    oColour = vColour;
    return;
  }
  vec3 n = normalize(vNormal);
  vec3 base = vColour.rgb;
  if (vSurface.x > 0.0) {
    // Tiles: thin darker joints, every other tile a shade lighter.
    vec2 cell = vWorld.xz / vSurface.x;
    vec2 t = fract(cell);
    vec2 edge = min(t, 1.0 - t) * vSurface.x;
    float joint = step(min(edge.x, edge.y), 0.018);
    float check = mod(floor(cell.x) + floor(cell.y), 2.0);
    base *= (1.0 - 0.16 * joint) * (1.0 + 0.04 * check);
  }
  float ndl = max(dot(n, uLightDir), 0.0);
  float lit = 1.0;
  if (uShadows != 0 && ndl > 0.0 && all(greaterThan(vShadow, vec3(0.0))) && all(lessThan(vShadow, vec3(1.0))))
    lit = texture(uShadowMap, vec3(vShadow.xy, vShadow.z - uShadowBias));
  float sun = ndl * mix(1.0, lit, uShadowStrength);
  vec3 c = base * (mix(uGround, uSky, n.y * 0.5 + 0.5) + uLightColour * sun);
  if (vSurface.y > 0.0) {
    vec3 h = normalize(uLightDir + normalize(uEye - vWorld));
    c += uLightColour * (pow(max(dot(n, h), 0.0), 24.0) * vSurface.y * lit);
  }
  oColour = vec4(c, vColour.a);
}
)";

const char* kDepthVertex = R"(#version 330 core
layout(location = 0) in vec3 aPos;
layout(location = 2) in mat4 aModel;
uniform mat4 uLightViewProj;
void main() { gl_Position = uLightViewProj * aModel * vec4(aPos, 1.0); }
)";

const char* kDepthFragment = R"(#version 330 core
void main() {}
)";

std::string compile(GLenum kind, const char* src, GLuint& out) {
  out = glCreateShader(kind);
  glShaderSource(out, 1, &src, nullptr);
  glCompileShader(out);
  GLint ok = 0;
  glGetShaderiv(out, GL_COMPILE_STATUS, &ok);
  if (ok) return {};
  char log[1024] = {};
  glGetShaderInfoLog(out, sizeof log, nullptr, log);
  return std::string("shader: ") + log;
}

std::string link(const char* vsSrc, const char* fsSrc, unsigned& program) {
  GLuint vs = 0, fs = 0;
  std::string err = compile(GL_VERTEX_SHADER, vsSrc, vs);
  if (err.empty()) err = compile(GL_FRAGMENT_SHADER, fsSrc, fs);
  if (err.empty()) {
    program = glCreateProgram();
    glAttachShader(program, vs);
    glAttachShader(program, fs);
    glLinkProgram(program);
    GLint ok = 0;
    glGetProgramiv(program, GL_LINK_STATUS, &ok);
    if (!ok) {
      char log[1024] = {};
      glGetProgramInfoLog(program, sizeof log, nullptr, log);
      err = std::string("shader link: ") + log;
    }
  }
  if (vs) glDeleteShader(vs);
  if (fs) glDeleteShader(fs);
  return err;
}

// Points the per-instance attributes at instance `first` of the bound instance buffer.
void instanceAttributes(size_t first) {
  const size_t base = first * sizeof(DrawInstance);
  for (int i = 0; i < 4; ++i)
    glVertexAttribPointer(GLuint(2 + i), 4, GL_FLOAT, GL_FALSE, sizeof(DrawInstance),
                          reinterpret_cast<void*>(base + offsetof(DrawInstance, model) + sizeof(Vec4) * size_t(i)));
  glVertexAttribPointer(6, 4, GL_FLOAT, GL_FALSE, sizeof(DrawInstance),
                        reinterpret_cast<void*>(base + offsetof(DrawInstance, colour)));
  glVertexAttribPointer(7, 4, GL_FLOAT, GL_FALSE, sizeof(DrawInstance),
                        reinterpret_cast<void*>(base + offsetof(DrawInstance, surface)));
}

// The square of ground the shadow map covers: around where the camera looks, seen from the sun,
// moved in whole texels so the shadows' edges do not crawl as the camera follows.
Mat4 lightViewProjection(const CameraView& cam, const LightView& light) {
  const Vec3 f = cam.forward();
  Vec3 focus = cam.position + f * 20.f;
  if (f.y < -0.05f) focus = cam.position + f * std::min(-cam.position.y / f.y, 200.f);
  const Vec3 l = glm::normalize(light.towardsLight);
  const Vec3 up = std::abs(l.y) > 0.99f ? Vec3(0, 0, 1) : Vec3(0, 1, 0);
  const float half = light.shadowDistance * 0.5f;
  Mat4 view = glm::lookAt(focus + l * 80.f, focus, up);
  const float texel = 2.f * half / float(SceneRenderer::kShadowSize);
  const Vec4 c = view * Vec4(focus, 1.f);
  const Vec2 snapped = glm::floor(Vec2(c) / texel) * texel;
  view = glm::translate(Mat4(1.f), Vec3(snapped - Vec2(c), 0.f)) * view;
  return glm::ortho(-half, half, -half, half, 1.f, 200.f) * view;
}

void uniforms(const unsigned id, auto& p) {
  p.viewProj = glGetUniformLocation(id, "uViewProj");
  p.lightViewProj = glGetUniformLocation(id, "uLightViewProj");
  p.lightDir = glGetUniformLocation(id, "uLightDir");
  p.lightColour = glGetUniformLocation(id, "uLightColour");
  p.sky = glGetUniformLocation(id, "uSky");
  p.ground = glGetUniformLocation(id, "uGround");
  p.eye = glGetUniformLocation(id, "uEye");
  p.shadowStrength = glGetUniformLocation(id, "uShadowStrength");
  p.shadows = glGetUniformLocation(id, "uShadows");
  p.shadowMap = glGetUniformLocation(id, "uShadowMap");
  p.shadowBias = glGetUniformLocation(id, "uShadowBias");
}

}  // namespace

SceneRenderer::~SceneRenderer() {
  if (shadowFbo_) glDeleteFramebuffers(1, &shadowFbo_);
  if (shadowTex_) glDeleteTextures(1, &shadowTex_);
  if (instanceVbo_) glDeleteBuffers(1, &instanceVbo_);
  if (shapeVbo_) glDeleteBuffers(1, &shapeVbo_);
  if (vao_) glDeleteVertexArrays(1, &vao_);
  if (main_.id) glDeleteProgram(main_.id);
  if (depth_.id) glDeleteProgram(depth_.id);
}

std::string SceneRenderer::init() {
  if (std::string e = link(kVertex, kFragment, main_.id); !e.empty()) return e;
  if (std::string e = link(kDepthVertex, kDepthFragment, depth_.id); !e.empty()) return e;
  uniforms(main_.id, main_);
  uniforms(depth_.id, depth_);

  // Every unit shape in one buffer, one after the other.
  std::vector<ShapeVertex> verts;
  for (size_t p = 0; p < kPrimitives; ++p) {
    const auto& shape = unitShape(Primitive(p));
    shapeFirst_[p] = int(verts.size());
    shapeCount_[p] = int(shape.size());
    verts.insert(verts.end(), shape.begin(), shape.end());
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

  glGenBuffers(1, &instanceVbo_);
  glBindBuffer(GL_ARRAY_BUFFER, instanceVbo_);
  for (GLuint a = 2; a <= 7; ++a) {
    glEnableVertexAttribArray(a);
    glVertexAttribDivisor(a, 1);
  }
  instanceAttributes(0);
  glBindVertexArray(0);

  // The shadow map: depths seen from the sun, compared in the lookup (four texels blended).
  glGenTextures(1, &shadowTex_);
  glBindTexture(GL_TEXTURE_2D, shadowTex_);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT24, kShadowSize, kShadowSize, 0, GL_DEPTH_COMPONENT, GL_FLOAT, nullptr);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
  glBindTexture(GL_TEXTURE_2D, 0);
  glGenFramebuffers(1, &shadowFbo_);
  glBindFramebuffer(GL_FRAMEBUFFER, shadowFbo_);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, shadowTex_, 0);
  glDrawBuffer(GL_NONE);
  glReadBuffer(GL_NONE);
  const GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  if (status != GL_FRAMEBUFFER_COMPLETE) return "the shadow map cannot be drawn into";
  return {};
}

void SceneRenderer::upload(const DrawList& list, const Vec3& eye) {
  // Shape after shape, its casters then its receivers; then the see-through ones, far to near.
  instances_.clear();
  for (size_t p = 0; p < kPrimitives; ++p) {
    first_[p] = instances_.size();
    casters_[p] = list.shapes[p].size();
    instances_.insert(instances_.end(), list.shapes[p].begin(), list.shapes[p].end());
    instances_.insert(instances_.end(), list.receivers[p].begin(), list.receivers[p].end());
    all_[p] = instances_.size() - first_[p];
  }
  sorted_.clear();
  for (const SeeThrough& s : list.transparent) sorted_.push_back(&s);
  auto far = [&eye](const SeeThrough* s) { return glm::length(Vec3(s->instance.model[3]) - eye); };
  std::stable_sort(sorted_.begin(), sorted_.end(), [&](const SeeThrough* a, const SeeThrough* b) { return far(a) > far(b); });
  seeThroughFirst_ = instances_.size();
  for (const SeeThrough* s : sorted_) instances_.push_back(s->instance);

  glBindBuffer(GL_ARRAY_BUFFER, instanceVbo_);
  if (instances_.size() > instanceCapacity_) {
    instanceCapacity_ = instances_.size() * 2;
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(instanceCapacity_ * sizeof(DrawInstance)), nullptr, GL_STREAM_DRAW);
  }
  if (!instances_.empty())
    glBufferSubData(GL_ARRAY_BUFFER, 0, GLsizeiptr(instances_.size() * sizeof(DrawInstance)), instances_.data());
}

void SceneRenderer::drawRange(size_t p, size_t first, size_t count) {
  if (count == 0) return;
  instanceAttributes(first);
  glDrawArraysInstanced(GL_TRIANGLES, shapeFirst_[p], shapeCount_[p], GLsizei(count));
}

void SceneRenderer::draw(const DrawList& list, const CameraView& camera, const LightView& light, int width, int height) {
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glViewport(0, 0, width, height);
  glClearColor(kSkyColour.r, kSkyColour.g, kSkyColour.b, 1.f);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  if (!main_.id || list.size() == 0) return;
  const float aspect = float(width) / float(std::max(height, 1));
  const Mat4 viewProj = camera.viewProjection(aspect);
  const Mat4 lightViewProj = lightViewProjection(camera, light);
  glBindVertexArray(vao_);
  upload(list, camera.position);
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LESS);
  glDisable(GL_BLEND);

  const bool shadows = light.shadows && light.shadowStrength > 0.f;
  if (shadows) {
    glBindFramebuffer(GL_FRAMEBUFFER, shadowFbo_);
    glViewport(0, 0, kShadowSize, kShadowSize);
    glClear(GL_DEPTH_BUFFER_BIT);
    glDisable(GL_CULL_FACE);  // open shapes (quads) cast from both sides
    glEnable(GL_POLYGON_OFFSET_FILL);
    glPolygonOffset(1.5f, 3.f);
    glUseProgram(depth_.id);
    glUniformMatrix4fv(depth_.lightViewProj, 1, GL_FALSE, &lightViewProj[0][0]);
    for (size_t p = 0; p < kPrimitives; ++p) drawRange(p, first_[p], casters_[p]);
    glDisable(GL_POLYGON_OFFSET_FILL);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glViewport(0, 0, width, height);
  }

  // The z flip of the view mirrors the winding, so outside faces arrive clockwise.
  glEnable(GL_CULL_FACE);
  glCullFace(GL_BACK);
  glFrontFace(GL_CW);
  glUseProgram(main_.id);
  glUniformMatrix4fv(main_.viewProj, 1, GL_FALSE, &viewProj[0][0]);
  glUniformMatrix4fv(main_.lightViewProj, 1, GL_FALSE, &lightViewProj[0][0]);
  const Vec3 l = glm::normalize(light.towardsLight);
  glUniform3f(main_.lightDir, l.x, l.y, l.z);
  glUniform3f(main_.lightColour, light.colour.r, light.colour.g, light.colour.b);
  glUniform3f(main_.sky, light.skyAmbient.r, light.skyAmbient.g, light.skyAmbient.b);
  glUniform3f(main_.ground, light.groundAmbient.r, light.groundAmbient.g, light.groundAmbient.b);
  glUniform3f(main_.eye, camera.position.x, camera.position.y, camera.position.z);
  glUniform1f(main_.shadowStrength, light.shadowStrength);
  glUniform1f(main_.shadowBias, 0.0008f);
  glUniform1i(main_.shadows, shadows ? 1 : 0);
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, shadowTex_);
  glUniform1i(main_.shadowMap, 0);
  for (size_t p = 0; p < kPrimitives; ++p) drawRange(p, first_[p], all_[p]);

  if (!sorted_.empty()) {
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glDepthMask(GL_FALSE);
    for (size_t i = 0; i < sorted_.size(); ++i) drawRange(size_t(sorted_[i]->shape), seeThroughFirst_ + i, 1);
    glDepthMask(GL_TRUE);
    glDisable(GL_BLEND);
  }
  glBindTexture(GL_TEXTURE_2D, 0);
  glBindVertexArray(0);
  glUseProgram(0);
  glDisable(GL_CULL_FACE);
  glDisable(GL_DEPTH_TEST);
}

}  // namespace sf
