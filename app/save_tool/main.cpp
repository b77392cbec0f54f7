// shopfloor-save: look inside save files, write them from JSON, check them.
#include <CLI/CLI.hpp>
#include <cstdio>
#include <iostream>
#include <string>

#include "app/save_tool/save_json.h"
#include "platform/save/file_io.h"
#include "platform/save/nrbf.h"
#include "state/records/records.h"

namespace {

using namespace sf;

// Hands back the exit code 1 with the message on stderr, so a command can end with return
// complain(...).
int complain(const std::string& message) {
  std::cerr << "shopfloor-save: " << message << "\n";
  return 1;
}

Result<save::Graph> readSave(const std::string& path) {
  auto bytes = save::readFile(path);
  if (!bytes) return bytes.error();
  return save::decode(*bytes, records::schema(), path);
}

// Keeps the raw bytes beside the decoded graph, where readSave drops them, because the layout
// check at the end compares against them.
int dump(const std::string& path, bool graphForm) {
  auto bytes = save::readFile(path);
  if (!bytes) return complain(bytes.error().message());
  auto graph = save::decode(*bytes, records::schema(), path);
  if (!graph) return complain(graph.error().message());
  if (graphForm)
    std::cout << save::toJson(*graph).dump(2) << "\n";
  else
    std::cout << save::readableJson(save::toNestedJson(*graph, records::schema())) << "\n";
  // Encodes the graph again and compares byte for byte. A difference is only a note on stderr, so
  // the JSON on stdout can still be piped and the exit code stays 0; if encoding fails, nothing is
  // said.
  auto again = save::encode(*graph);
  if (again && *again != *bytes)
    std::cerr << "shopfloor-save: note: " << path
              << " is not laid out as the reference writer lays it out; write gives the standard layout\n";
  return 0;
}

// Parses and encodes everything before the target is touched: bad JSON, or a graph that does not
// encode, leaves a file already at the path as it was.
int write(const std::string& jsonPath, const std::string& path) {
  auto text = save::readFile(jsonPath);
  if (!text) return complain(text.error().message());
  auto graph = save::fromJsonText(std::string_view(reinterpret_cast<const char*>(text->data()), text->size()),
                                  records::schema(), jsonPath);
  if (!graph) return complain(graph.error().message());
  auto bytes = save::encode(*graph);
  if (!bytes) return complain(jsonPath + ": " + bytes.error().reason);
  if (auto st = save::writeFileAtomic(path, *bytes); !st) return complain(st.error().message());
  return 0;
}

int check(const std::string& path) {
  auto graph = readSave(path);
  if (!graph) return complain(graph.error().message());
  const auto& root = graph->nodes[static_cast<std::size_t>(graph->root)];
  std::cout << path << ": ok, " << root.cls->name << ", " << graph->nodes.size() << " objects\n";
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"Reads, writes and checks Shopfloor save files."};
  app.require_subcommand(1);
  // One variable serves FILE in all three subcommands, since a run takes exactly one of them.
  std::string file, json;
  bool graphForm = false;
  auto* dumpCmd = app.add_subcommand("dump", "print a save file as JSON: its record by member names");
  dumpCmd->add_option("FILE", file, "save file")->required();
  dumpCmd->add_flag("--graph", graphForm, "print the objects as the file holds them, each with its id");
  auto* writeCmd = app.add_subcommand("write", "write a save file from the JSON that dump prints (either form)");
  writeCmd->add_option("JSON", json, "JSON file")->required();
  writeCmd->add_option("FILE", file, "save file to write")->required();
  auto* checkCmd = app.add_subcommand("check", "exit 0 when the file reads, else print why");
  checkCmd->add_option("FILE", file, "save file")->required();
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    // CLI11 reports --help through an exception too; exit prints the help or the error and gives
    // the matching code, 0 for help.
    return app.exit(e);
  }
  try {
    // A subcommand converts to true when the command line named it.
    if (*dumpCmd) return dump(file, graphForm);
    if (*writeCmd) return write(json, file);
    if (*checkCmd) return check(file);
  } catch (const std::exception& e) {
    // What the codec or the JSON library throws, rather than returns as an error, ends as a
    // message and exit code 1.
    return complain(e.what());
  }
  return 1;
}
