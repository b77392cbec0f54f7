#pragma once
// The balance report's figures (--metrics): one CSV row per game minute of what the run did,
// read from the game's own counts. Flows (cash, customers, units, ads) are the minute's;
// levels, pads opened, queues, shelves and the wallet are as they stand at its end.
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "platform/engine/result.h"

namespace sf {

class Engine;
class InventoryObject;
struct MetricsCounts;

// The column names, in order.
std::vector<std::string> metricsColumns();

class MetricsFile {
 public:
  // Creates (or empties) the file and writes the header row; fails saying why it cannot.
  static Result<std::unique_ptr<MetricsFile>> open(const std::string& path);
  ~MetricsFile();

  // After each frame: a row for every game minute the frame completed.
  void afterFrame(Engine& engine);
  // Closes the file; fails when a row could not be written.
  Status close();

  int rows() const { return minute_; }

 private:
  explicit MetricsFile(std::FILE* f, std::string path);
  void writeRow(Engine& engine);
  void writeHeader(const std::vector<std::string>& names);

  std::FILE* file_;
  std::string path_;
  std::string failed_;  // why a row did not reach the file
  int minute_ = 0;      // rows written
  bool headerWritten_ = false;
  std::unique_ptr<MetricsCounts> last_;  // the counts at the end of the last row
  InventoryObject* wallet_ = nullptr;  // the wallet container, once a scene has named it
};

}  // namespace sf
