#include "platform/save/graph.h"

#include <string>

namespace sf::save {

std::string Error::message() const {
  std::string out = file.empty() ? std::string("<memory>") : file;
  if (kind == Kind::Format) out += ": byte " + std::to_string(offset);
  out += ": ";
  out += reason;
  return out;
}

Error formatError(std::string file, std::size_t offset, std::string reason) {
  return Error{Error::Kind::Format, std::move(file), offset, std::move(reason)};
}

Error ioError(std::string file, std::string reason, Error::Kind kind) {
  return Error{kind, std::move(file), 0, std::move(reason)};
}

Error invalidError(std::string reason) { return Error{Error::Kind::Invalid, {}, 0, std::move(reason)}; }

std::string_view kindName(Kind kind) {
  switch (kind) {
    case Kind::Int32: return "int";
    case Kind::Bool: return "bool";
    case Kind::String: return "string";
    case Kind::Record: return "record";
    case Kind::BoolArray: return "bool[]";
    case Kind::Int32Array: return "int[]";
    case Kind::RecordArray: return "record[]";
    case Kind::Enum: return "enum";
  }
  return "?";
}

const ClassSchema& Schema::addClass(std::string name, std::vector<MemberSchema> members) {
  for (auto& c : classes_) {
    if (c.name == name) {
      c.members = std::move(members);
      c.isEnum = false;
      return c;
    }
  }
  classes_.push_back(ClassSchema{std::move(name), std::move(members), false});
  return classes_.back();
}

const ClassSchema& Schema::addEnum(std::string name) {
  auto& c = addClass(std::move(name), {MemberSchema{"value__", Kind::Int32, {}}});
  const_cast<ClassSchema&>(c).isEnum = true;
  return c;
}

const ClassSchema* Schema::find(std::string_view name) const {
  for (const auto& c : classes_)
    if (c.name == name) return &c;
  return nullptr;
}

namespace {

// Length of the valid sequence at s[i], or 0.
std::size_t sequenceAt(std::string_view s, std::size_t i) {
  const auto* p = reinterpret_cast<const unsigned char*>(s.data());
  const std::size_t n = s.size();
  const unsigned c = p[i];
  if (c < 0x80) return 1;
  std::size_t len;
  unsigned cp;
  if (c >= 0xC2 && c <= 0xDF) {
    len = 2;
    cp = c & 0x1F;
  } else if (c >= 0xE0 && c <= 0xEF) {
    len = 3;
    cp = c & 0x0F;
  } else if (c >= 0xF0 && c <= 0xF4) {
    len = 4;
    cp = c & 0x07;
  } else {
    return 0;
  }
  if (n - i < len) return 0;
  for (std::size_t k = 1; k < len; ++k) {
    if ((p[i + k] & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (p[i + k] & 0x3F);
  }
  // Overlong forms, surrogates and values past U+10FFFF are not UTF-8.
  if ((len == 3 && cp < 0x800) || (len == 4 && (cp < 0x10000 || cp > 0x10FFFF)) || (cp >= 0xD800 && cp <= 0xDFFF))
    return 0;
  return len;
}

}  // namespace

bool isValidUtf8(std::string_view s) {
  for (std::size_t i = 0; i < s.size();) {
    const std::size_t len = sequenceAt(s, i);
    if (len == 0) return false;
    i += len;
  }
  return true;
}

std::string repairUtf8(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size();) {
    const std::size_t len = sequenceAt(s, i);
    if (len == 0) {
      out += "\xEF\xBF\xBD";
      ++i;
    } else {
      out.append(s.substr(i, len));
      i += len;
    }
  }
  return out;
}

namespace {

NodeKind nodeKindFor(Kind k) {
  switch (k) {
    case Kind::String: return NodeKind::String;
    case Kind::BoolArray: return NodeKind::BoolArray;
    case Kind::Int32Array: return NodeKind::Int32Array;
    case Kind::RecordArray: return NodeKind::RecordArray;
    default: return NodeKind::Record;
  }
}

std::string where(const Graph& g, NodeRef n) {
  const Node& node = g.nodes[static_cast<std::size_t>(n)];
  std::string s = "object #" + std::to_string(n);
  if (node.cls) s += " (" + node.cls->name + (node.kind == NodeKind::RecordArray ? "[])" : ")");
  return s;
}

}  // namespace

Status validate(const Graph& g) {
  const auto count = static_cast<NodeRef>(g.nodes.size());
  auto inRange = [&](NodeRef r) { return r >= 0 && r < count; };
  if (!inRange(g.root)) return invalidError("the root is not an object of the graph");
  const Node& root = g.nodes[static_cast<std::size_t>(g.root)];
  if (root.kind != NodeKind::Record || !root.cls || root.cls->isEnum)
    return invalidError("the root is not a record");

  for (NodeRef n = 0; n < count; ++n) {
    const Node& node = g.nodes[static_cast<std::size_t>(n)];
    switch (node.kind) {
      case NodeKind::String:
        if (!isValidUtf8(node.text)) return invalidError(where(g, n) + ": string is not valid UTF-8");
        break;
      case NodeKind::BoolArray:
        for (auto v : node.values)
          if (v != 0 && v != 1) return invalidError(where(g, n) + ": bool value other than 0 or 1");
        break;
      case NodeKind::Int32Array:
        break;
      case NodeKind::RecordArray:
        if (!node.cls || node.cls->isEnum) return invalidError(where(g, n) + ": array without a record class");
        for (NodeRef e : node.elements) {
          if (e == kNull) continue;
          if (!inRange(e)) return invalidError(where(g, n) + ": element refers to a missing object");
          const Node& t = g.nodes[static_cast<std::size_t>(e)];
          if (t.kind != NodeKind::Record || !t.cls || t.cls->name != node.cls->name)
            return invalidError(where(g, n) + ": element " + where(g, e) + " is not a " + node.cls->name);
        }
        break;
      case NodeKind::Record: {
        if (!node.cls || node.cls->isEnum) return invalidError(where(g, n) + ": record without a class");
        const auto& ms = node.cls->members;
        if (node.members.size() != ms.size())
          return invalidError(where(g, n) + ": has " + std::to_string(node.members.size()) + " members, its class " +
                              std::to_string(ms.size()));
        for (std::size_t i = 0; i < ms.size(); ++i) {
          const MemberSchema& m = ms[i];
          const Value& v = node.members[i];
          if (m.kind == Kind::Bool && v.i != 0 && v.i != 1)
            return invalidError(where(g, n) + ": member '" + m.name + "' is a bool other than 0 or 1");
          if (m.kind == Kind::Int32 || m.kind == Kind::Bool || m.kind == Kind::Enum) continue;
          if (v.ref == kNull) continue;
          if (!inRange(v.ref)) return invalidError(where(g, n) + ": member '" + m.name + "' refers to a missing object");
          const Node& t = g.nodes[static_cast<std::size_t>(v.ref)];
          bool fits = t.kind == nodeKindFor(m.kind);
          if (fits && (m.kind == Kind::Record || m.kind == Kind::RecordArray)) fits = t.cls && t.cls->name == m.type;
          if (!fits)
            return invalidError(where(g, n) + ": member '" + m.name + "' refers to " + where(g, v.ref) + ", expected " +
                                std::string(kindName(m.kind)) + (m.type.empty() ? "" : " " + m.type));
        }
        break;
      }
    }
  }
  return {};
}

}  // namespace sf::save
