#include "platform/render/scene_renderer.h"

#include <epoxy/gl.h>

#include <cstddef>

namespace sf {
namespace {

const char* kVertex = R"(#version 330 core
layout(location = 0) in vec3 aPos;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in mat4 aModel;
layout(location = 6) in vec4 aColour;
uniform mat4 uViewProj;
out vec3 vNormal;
out vec4 vColour;
void main() {
  vNormal = mat3(transpose(inverse(aModel))) * aNormal;
  vColour = aColour;
  gl_Position = uViewProj * aModel * vec4(aPos, 1.0);
}
)";

const char* kFragment = R"(#version 330 core
in vec3 vNormal;
in vec4 vColour;
uniform vec3 uLight;
out vec4 oColour;
void main() {
  vec3 n = normalize(vNormal);
  float lit = 0.55 + 0.45 * max(dot(n, uLight), 0.0);
  oColour = vec4(vColour.rgb * lit, vColour.a);
}
)";

Status compile(GLenum kind, const char* src, GLuint& out) {
  out = glCreateShader(kind);
  glShaderSource(out, 1, &src, nullptr);
  glCompileShader(out);
  GLint ok = 0;
  glGetShaderiv(out, GL_COMPILE_STATUS, &ok);
  if (ok) return {};
  char log[1024] = {};
  glGetShaderInfoLog(out, sizeof log, nullptr, log);
  return Error(std::string("shader: ") + log);
}

// Points the per-instance attributes at instance `first` of the bound instance buffer.
void instanceAttributes(size_t first) {
  const size_t base = first * sizeof(DrawInstance);
  for (int i = 0; i < 4; ++i)
    glVertexAttribPointer(GLuint(2 + i), 4, GL_FLOAT, GL_FALSE, sizeof(DrawInstance),
                          reinterpret_cast<void*>(base + offsetof(DrawInstance, model) + sizeof(Vec4) * size_t(i)));
  glVertexAttribPointer(6, 4, GL_FLOAT, GL_FALSE, sizeof(DrawInstance),
                        reinterpret_cast<void*>(base + offsetof(DrawInstance, colour)));
}

}  // namespace

SceneRenderer::~SceneRenderer() {
  if (instanceVbo_) glDeleteBuffers(1, &instanceVbo_);
  if (shapeVbo_) glDeleteBuffers(1, &shapeVbo_);
  if (vao_) glDeleteVertexArrays(1, &vao_);
  if (program_) glDeleteProgram(program_);
}

Status SceneRenderer::init() {
  GLuint vs = 0, fs = 0;
  Status st = compile(GL_VERTEX_SHADER, kVertex, vs);
  if (st) st = compile(GL_FRAGMENT_SHADER, kFragment, fs);
  if (st) {
    program_ = glCreateProgram();
    glAttachShader(program_, vs);
    glAttachShader(program_, fs);
    glLinkProgram(program_);
    GLint ok = 0;
    glGetProgramiv(program_, GL_LINK_STATUS, &ok);
    if (!ok) {
      char log[1024] = {};
      glGetProgramInfoLog(program_, sizeof log, nullptr, log);
      st = Error(std::string("shader link: ") + log);
    }
  }
  if (vs) glDeleteShader(vs);
  if (fs) glDeleteShader(fs);
  if (!st) return st;
  viewProjLoc_ = glGetUniformLocation(program_, "uViewProj");
  lightLoc_ = glGetUniformLocation(program_, "uLight");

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
  for (GLuint a = 2; a <= 6; ++a) {
    glEnableVertexAttribArray(a);
    glVertexAttribDivisor(a, 1);
  }
  instanceAttributes(0);
  glBindVertexArray(0);
  return {};
}

void SceneRenderer::draw(const DrawList& list, const Mat4& viewProjection, int width, int height) {
  glViewport(0, 0, width, height);
  glClearColor(kSkyColour.r, kSkyColour.g, kSkyColour.b, 1.f);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  if (!program_ || list.size() == 0) return;
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LESS);
  glDisable(GL_BLEND);
  // The z flip of the view mirrors the winding, so outside faces arrive clockwise.
  glEnable(GL_CULL_FACE);
  glCullFace(GL_BACK);
  glFrontFace(GL_CW);

  glUseProgram(program_);
  glUniformMatrix4fv(viewProjLoc_, 1, GL_FALSE, &viewProjection[0][0]);
  const Vec3 light = glm::normalize(Vec3(0.35f, 0.85f, -0.45f));
  glUniform3f(lightLoc_, light.x, light.y, light.z);

  // All instances in one upload, shape after shape; then one instanced call per shape.
  instances_.clear();
  for (const auto& shape : list.shapes) instances_.insert(instances_.end(), shape.begin(), shape.end());
  glBindVertexArray(vao_);
  glBindBuffer(GL_ARRAY_BUFFER, instanceVbo_);
  if (instances_.size() > instanceCapacity_) {
    instanceCapacity_ = instances_.size() * 2;
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(instanceCapacity_ * sizeof(DrawInstance)), nullptr, GL_STREAM_DRAW);
  }
  glBufferSubData(GL_ARRAY_BUFFER, 0, GLsizeiptr(instances_.size() * sizeof(DrawInstance)), instances_.data());
  size_t first = 0;
  for (size_t p = 0; p < kPrimitives; ++p) {
    const size_t n = list.shapes[p].size();
    if (n == 0) continue;
    instanceAttributes(first);
    glDrawArraysInstanced(GL_TRIANGLES, shapeFirst_[p], shapeCount_[p], GLsizei(n));
    first += n;
  }
  glBindVertexArray(0);
  glUseProgram(0);
  glDisable(GL_CULL_FACE);
  glDisable(GL_DEPTH_TEST);
}

}  // namespace sf
