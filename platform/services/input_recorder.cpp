/*
 * Keeps a count of open RecordedInput scopes in the recorder, so that only an event opened at
 * depth 0 is recorded, before its handler's work begins.
 */
#include "platform/services/input_recorder.h"

#include "platform/engine/engine.h"

namespace sf {

RecordedInput::RecordedInput(const Engine& engine, const InputEvent& e) : rec_(engine.service<InputRecorder>()) {
  if (!rec_) return;
  if (rec_->depth_ == 0) rec_->record(e);
  ++rec_->depth_;
}

RecordedInput::RecordedInput(const Engine& engine) : rec_(engine.service<InputRecorder>()) {
  if (rec_) ++rec_->depth_;
}

RecordedInput::~RecordedInput() {
  if (rec_) --rec_->depth_;
}

}  // namespace sf
