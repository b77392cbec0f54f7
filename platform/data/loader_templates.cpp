/*
 * Gathers the templates that a load's files define and gives the reader what it needs to copy them
 * into a scene. TemplateLibrary::read() comes first and follows "uses" from file to file. For a
 * placement, enter() opens a Scope with the copy's prefix, root key and parameters; values read
 * from the template point at that Scope, which is how keyInScope(), declaredKey() and subst() know
 * which copy they serve. Overrides::add() files the placement's changes under the copy's keys, and
 * checkUsed() belongs after the copy is read. leave() closes an enter(), or the template stays
 * marked as being placed.
 */
#include "platform/data/loader_templates.h"

#include <algorithm>

namespace sf::loading {

// ---------------------------------------------------------------- the library

void TemplateLibrary::read(const Val& root, DataFiles& files) {
  if (root.j->contains("uses")) {
    Val u = root.at("uses");
    expectArray(u, "array of template file paths");
    for (size_t i = 0; i < u.j->size(); ++i) {
      Val p = u.at(i);
      std::string rel = readString(p);
      json probe = "@" + rel;  // template files obey the asset path rules
      // Called for its check alone: a path such as "../x" throws here, before a file is opened.
      parseAssetRef({&probe, p.path, p.file, nullptr});
      // The path is noted before its file is read, so two files that use each other end the
      // recursion.
      if (usesSeen_.insert(rel).second) {
        Val r = DataFiles::root(files.readNamed(p, rel, "template"));
        expectObject(r, "a template file object");
        onlyKeys(r, {"uses", "templates"}, "template file");
        read(r, files);
      }
    }
  }
  if (root.j->contains("templates")) {
    Val t = root.at("templates");
    expectObject(t, "object of templates by name");
    for (auto it = t.j->begin(); it != t.j->end(); ++it) {
      Val b = t.at(it.key());
      if (!validId(it.key())) failAt(b, "template name \"" + it.key() + "\" may hold only letters, digits, '_' and '-'");
      if (defs_.count(it.key())) failAt(b, "template \"" + it.key() + "\" defined twice");
      expectObject(b, "template object");
      TemplateDef def;
      def.name = it.key();
      def.body = b;
      if (b.j->contains("id")) def.rootId = readString(b.at("id"));
      collectIds(b, def.ids, true);
      if (b.j->contains("children")) collectGroups(b.at("children"), def.groups);
      defs_.emplace(it.key(), std::move(def));
    }
  }
}

const TemplateDef* TemplateLibrary::find(const std::string& name) const {
  auto it = defs_.find(name);
  return it == defs_.end() ? nullptr : &it->second;
}

Group readGroup(const Val& o) {
  Group g;
  g.count = readInt(o.at("repeat"));
  if (g.count < 1) failAt(o.at("repeat"), "expected a count of 1 or more, got " + describeJson(*o.j->find("repeat")));
  if (o.j->contains("from")) g.from = readInt(o.at("from"));
  if (!o.j->contains("id") || !(*o.j)["id"].is_string()) failAt(o, "a repeated object needs an \"id\" to number");
  return g;
}

void collectGroups(const Val& list, std::map<std::string, Group>& out) {
  if (!list.j->is_array()) return;
  for (size_t i = 0; i < list.j->size(); ++i) {
    const Val o = list.at(i);
    if (!o.j->is_object()) continue;
    // The right side of an assignment runs first (C++17), so readGroup has made sure that "id" is
    // a string before it is taken as the key.
    if (o.j->contains("repeat")) out[(*o.j)["id"].get<std::string>()] = readGroup(o);
    if (o.j->contains("children")) collectGroups(o.at("children"), out);
  }
}

void TemplateLibrary::collectIds(const Val& o, std::set<std::string>& ids, bool root) {
  if (!o.j->is_object()) return;
  if (!root && o.j->contains("id") && (*o.j)["id"].is_string()) {
    const std::string& id = (*o.j)["id"].get_ref<const std::string&>();
    std::vector<std::string> declared{id};
    if (o.j->contains("repeat")) {
      // The numbered ids replace the bare one: "lamp" with "repeat" 2 and "from" 1 declares lamp1
      // and lamp2, and another object written as "lamp1" then clashes.
      const Group g = readGroup(o);
      declared.clear();
      for (int k = 0; k < g.count; ++k) declared.push_back(id + std::to_string(g.from + k));
    }
    for (const std::string& d : declared)
      if (!ids.insert(d).second) failAt(o.at("id"), "id \"" + d + "\" used twice in this template");
  }
  // A nested placement's own ids stay hidden in its template; the children it adds are ours.
  if (o.j->contains("children") && (*o.j)["children"].is_array())
    for (size_t i = 0; i < (*o.j)["children"].size(); ++i) collectIds(o.at("children").at(i), ids, false);
}

// ---------------------------------------------------------------- keys inside a copy

std::string keyInScope(const Val& v, const std::string& local) {
  const Scope* s = v.scope;
  if (!s) return local;
  // The part before the first dot decides. In a copy "left" of a template with root id "arm" and
  // inner id "hand", "hand.tip" becomes "left.hand.tip", "arm.tip" becomes "left.tip", and "door"
  // stays as it is.
  std::string first = local.substr(0, local.find('.'));
  if (!s->def->rootId.empty() && first == s->def->rootId) return s->rootKey + local.substr(first.size());
  if (s->def->ids.count(first)) return s->prefix + local;
  return local;
}

std::string declaredKey(const Val& v, const std::string& id) { return v.scope ? v.scope->prefix + id : id; }

// ---------------------------------------------------------------- expansion and its guards

const Scope& TemplateExpansion::enter(const TemplateDef& def, const Val& named, const Val& placement,
                                      const std::string& rootKey) {
  // placing_ holds the templates whose copies are still open, so A inside B inside A fails, while
  // two copies of A side by side pass because leave() has removed the first.
  if (std::find(placing_.begin(), placing_.end(), &def) != placing_.end())
    failAt(named, "template \"" + def.name + "\" places itself");
  if (placing_.size() + 1 > kMaxNesting) failAt(named, "templates nested too deeply");
  placing_.push_back(&def);

  // A deque keeps its elements in place as it grows, so pointers to earlier scopes stay good.
  Scope& sc = scopes_.emplace_back();
  sc.def = &def;
  sc.rootKey = rootKey;
  sc.prefix = rootKey + ".";
  // Defaults are written inside the template; placement values where the placement stands.
  if (def.body.j->contains("params")) {
    Val dp = def.body.at("params");
    dp.scope = &sc;
    expectObject(dp, "object of parameter defaults");
    // Defaults are stored unresolved and looked up on use: with "size": 2 and "width": "$size", a
    // placement that sets size to 5 gets width 5 too.
    for (auto p = dp.j->begin(); p != dp.j->end(); ++p) sc.params[p.key()] = dp.at(p.key());
  }
  if (sc.params.count("id"))
    failAt(def.body.at("params").at("id"), "parameter \"id\" is the placement's own id; give this one another name");
  if (placement.j->contains("params")) {
    Val pp = subst(placement.at("params"));
    expectObject(pp, "object of parameters");
    for (auto p = pp.j->begin(); p != pp.j->end(); ++p) {
      if (!sc.params.count(p.key())) failAt(pp.at(p.key()), "template " + def.name + " has no parameter \"" + p.key() + "\"");
      sc.params[p.key()] = subst(pp.at(p.key()));
    }
  }
  // Set after the placement's values, so "params" cannot pass an "id". Root key "left.hand" gives
  // "hand"; without a dot, npos + 1 is 0 and the whole key is taken.
  sc.params["id"] = literal(named, json(rootKey.substr(rootKey.rfind('.') + 1)));
  return sc;
}

Val TemplateExpansion::literal(const Val& at, json value) {
  // A Val only points at its json, so a value made here needs an owner that does not move it.
  literals_.push_back(std::move(value));
  return {&literals_.back(), at.path, at.file, at.scope};
}

Val TemplateExpansion::subst(const Val& v) {
  if (!v.j->is_string()) return v;
  const std::string& s = v.j->get_ref<const std::string&>();
  // Tested before the "$$" rule, so that "$${" reaches interpolate() and keeps its own meaning.
  if (s.find("${") != std::string::npos) return interpolate(v);
  if (s.empty() || s[0] != '$') return v;
  if (s.size() > 1 && s[1] == '$') return literal(v, json(s.substr(1)));
  return param(v, s.substr(1));
}

Val TemplateExpansion::param(const Val& v, const std::string& name) {
  const std::string s = "$" + name;
  if (!v.scope) failAt(v, "parameter \"" + s + "\" used outside a template (write \"$" + s + "\" for a literal)");
  auto it = v.scope->params.find(name);
  if (it == v.scope->params.end()) failAt(v, "unknown parameter \"" + s + "\" of template " + v.scope->def->name);
  if (++paramChain_ > kMaxParamChain) {
    // failAt throws past the decrements of the lookups still open, so the count is reset by hand.
    paramChain_ = 0;
    failAt(v, "parameter \"" + s + "\" of template " + v.scope->def->name + " refers to itself");
  }
  Val out = subst(it->second);
  --paramChain_;
  return out;
}

Val TemplateExpansion::interpolate(const Val& v) {
  const std::string& s = v.j->get_ref<const std::string&>();
  std::string out;
  // Each branch moves i itself. With name "lamp" and n 3, "${name}-${n}" gives "lamp-3"; the
  // result is text even for "${n}" alone, where "$n" would keep the number.
  for (size_t i = 0; i < s.size();) {
    if (s.compare(i, 3, "$${") == 0) {
      out += "${";
      i += 3;
    } else if (s.compare(i, 2, "${") == 0) {
      const size_t end = s.find('}', i + 2);
      if (end == std::string::npos) failAt(v, "\"${\" without its \"}\" (write \"$${\" for the text \"${\")");
      const Val value = param(v, s.substr(i + 2, end - i - 2));
      if (value.j->is_string())
        out += value.j->get_ref<const std::string&>();
      else if (value.j->is_number_integer())
        out += value.j->dump();
      else
        failAt(v, "parameter \"$" + s.substr(i + 2, end - i - 2) + "\" inside a text must be a text or a whole number");
      i = end + 1;
    } else {
      out += s[i++];
    }
  }
  return literal(v, json(std::move(out)));
}

json TemplateExpansion::substAll(const Val& given) {
  const Val v = subst(given);
  if (v.j->is_object()) {
    json out = json::object();
    for (auto it = v.j->begin(); it != v.j->end(); ++it)
      if (!isNote(it.key())) out[it.key()] = substAll(v.at(it.key()));
    return out;
  }
  if (v.j->is_array()) {
    json out = json::array();
    for (size_t i = 0; i < v.j->size(); ++i) out.push_back(substAll(v.at(i)));
    return out;
  }
  return *v.j;
}

// ---------------------------------------------------------------- overrides

std::vector<Overrides::Mark> Overrides::add(const Val& placement, const Scope& sc, TemplateExpansion& ex) {
  std::vector<Mark> mine;
  auto record = [&](const std::string& key, const Val& v, bool own) {
    auto& list = byKey_[key];
    list.push_back({v, own});
    // The mark holds an index, not a pointer, because later placements may add to the same list
    // and move its elements.
    mine.push_back({key, list.size() - 1});
  };
  record(sc.rootKey, placement, true);
  if (placement.j->contains("overrides")) {
    Val ov = ex.subst(placement.at("overrides"));
    expectObject(ov, "object of overrides by id");
    for (auto o = ov.j->begin(); o != ov.j->end(); ++o) {
      if (isNote(o.key())) continue;
      Val one = ex.subst(ov.at(o.key()));
      expectObject(one, "override object");
      // Prefix "left." and override "hand" give "left.hand", which is also the root key of a
      // placement "hand" inside the template, so both changes meet in one list.
      record(sc.prefix + o.key(), one, false);
    }
  }
  return mine;
}

void Overrides::checkUsed(const std::vector<Mark>& marks, const Scope& sc) const {
  for (const Mark& m : marks) {
    const Change& c = byKey_.at(m.key)[m.index];
    if (!c.used) failAt(c.v, "template " + sc.def->name + " has no object \"" + m.key.substr(sc.prefix.size()) + "\"");
  }
}

}  // namespace sf::loading
