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

struct Vertex {
  float pos[3];
  float normal[3];
};

// A unit cube, faces wound counter-clockwise seen from outside in the game's space.
std::vector<Vertex> cube() {
  std::vector<Vertex> v;
  const float n[6][3] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
  for (const auto& f : n) {
    const Vec3 normal(f[0], f[1], f[2]);
    // Two axes across the face so that u x w = normal.
    const Vec3 u = std::abs(normal.y) > 0.5f ? Vec3(0, 0, 1) : Vec3(0, 1, 0);
    const Vec3 w = glm::cross(normal, u);
    const Vec3 c = normal * 0.5f;
    const Vec3 corners[4] = {c - u * 0.5f - w * 0.5f, c + u * 0.5f - w * 0.5f, c + u * 0.5f + w * 0.5f,
                             c - u * 0.5f + w * 0.5f};
    for (int i : {0, 1, 2, 0, 2, 3}) v.push_back({{corners[i].x, corners[i].y, corners[i].z}, {f[0], f[1], f[2]}});
  }
  return v;
}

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

}  // namespace

SceneRenderer::~SceneRenderer() {
  if (instanceVbo_) glDeleteBuffers(1, &instanceVbo_);
  if (cubeVbo_) glDeleteBuffers(1, &cubeVbo_);
  if (vao_) glDeleteVertexArrays(1, &vao_);
  if (program_) glDeleteProgram(program_);
}

std::string SceneRenderer::init() {
  GLuint vs = 0, fs = 0;
  std::string err = compile(GL_VERTEX_SHADER, kVertex, vs);
  if (err.empty()) err = compile(GL_FRAGMENT_SHADER, kFragment, fs);
  if (err.empty()) {
    program_ = glCreateProgram();
    glAttachShader(program_, vs);
    glAttachShader(program_, fs);
    glLinkProgram(program_);
    GLint ok = 0;
    glGetProgramiv(program_, GL_LINK_STATUS, &ok);
    if (!ok) {
      char log[1024] = {};
      glGetProgramInfoLog(program_, sizeof log, nullptr, log);
      err = std::string("shader link: ") + log;
    }
  }
  if (vs) glDeleteShader(vs);
  if (fs) glDeleteShader(fs);
  if (!err.empty()) return err;
  viewProjLoc_ = glGetUniformLocation(program_, "uViewProj");
  lightLoc_ = glGetUniformLocation(program_, "uLight");

  const std::vector<Vertex> verts = cube();
  glGenVertexArrays(1, &vao_);
  glBindVertexArray(vao_);
  glGenBuffers(1, &cubeVbo_);
  glBindBuffer(GL_ARRAY_BUFFER, cubeVbo_);
  glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(verts.size() * sizeof(Vertex)), verts.data(), GL_STATIC_DRAW);
  glEnableVertexAttribArray(0);
  glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(Vertex), reinterpret_cast<void*>(offsetof(Vertex, pos)));
  glEnableVertexAttribArray(1);
  glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, sizeof(Vertex), reinterpret_cast<void*>(offsetof(Vertex, normal)));

  glGenBuffers(1, &instanceVbo_);
  glBindBuffer(GL_ARRAY_BUFFER, instanceVbo_);
  for (int i = 0; i < 4; ++i) {
    glEnableVertexAttribArray(GLuint(2 + i));
    glVertexAttribPointer(GLuint(2 + i), 4, GL_FLOAT, GL_FALSE, sizeof(DrawBox),
                          reinterpret_cast<void*>(offsetof(DrawBox, model) + sizeof(Vec4) * size_t(i)));
    glVertexAttribDivisor(GLuint(2 + i), 1);
  }
  glEnableVertexAttribArray(6);
  glVertexAttribPointer(6, 4, GL_FLOAT, GL_FALSE, sizeof(DrawBox), reinterpret_cast<void*>(offsetof(DrawBox, colour)));
  glVertexAttribDivisor(6, 1);
  glBindVertexArray(0);
  return {};
}

void SceneRenderer::draw(const std::vector<DrawBox>& boxes, const Mat4& viewProjection, int width, int height) {
  glViewport(0, 0, width, height);
  glClearColor(palette::sky.r, palette::sky.g, palette::sky.b, 1.f);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  if (!program_ || boxes.empty()) return;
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

  glBindVertexArray(vao_);
  glBindBuffer(GL_ARRAY_BUFFER, instanceVbo_);
  const size_t bytes = boxes.size() * sizeof(DrawBox);
  if (boxes.size() > instanceCapacity_) {
    instanceCapacity_ = boxes.size() * 2;
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(instanceCapacity_ * sizeof(DrawBox)), nullptr, GL_STREAM_DRAW);
  }
  glBufferSubData(GL_ARRAY_BUFFER, 0, GLsizeiptr(bytes), boxes.data());
  glDrawArraysInstanced(GL_TRIANGLES, 0, 36, GLsizei(boxes.size()));
  glBindVertexArray(0);
  glUseProgram(0);
  glDisable(GL_CULL_FACE);
  glDisable(GL_DEPTH_TEST);
}

}  // namespace sf
