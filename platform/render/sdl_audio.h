#pragma once
// Real sound through SDL2: the mixer's samples are queued to the audio device from the main
// thread after every frame, a little ahead of what it plays, so nothing is shared with SDL's
// audio thread. SDL's "disk" driver (SDL_AUDIODRIVER=disk, SDL_DISKAUDIOFILE=...) records the
// output to a file instead.
#include <cstdint>
#include <string>

#include "platform/services/mixer.h"

namespace sf {

class Engine;

class SdlAudio : public MixingAudio {
 public:
  static constexpr int kRate = 48000;
  static constexpr float kAhead = 0.1f;  // seconds queued ahead of the device

  SdlAudio() : MixingAudio(kRate) {}
  ~SdlAudio() override;
  SdlAudio(const SdlAudio&) = delete;
  SdlAudio& operator=(const SdlAudio&) = delete;

  // Opens the default output (16-bit stereo at kRate), or says why there is no sound.
  Status open();
  void close();
  bool isOpen() const { return device_ != 0; }
  std::string driver() const;

  // Tops the device's queue up to kAhead seconds.
  void pump();
  // Samples handed to the device so far (per channel).
  uint64_t framesQueued() const { return queued_; }

 private:
  uint32_t device_ = 0;
  bool subsystem_ = false;
  uint64_t queued_ = 0;
};

// Gives a window run real sound: an SdlAudio with the clips of every recipe file in
// <assetsDir>/audio (*.json) becomes the engine's Audio, keeps the master volume of the output
// it replaces, and is topped up after every frame. Fails with why the run stays silent (the
// earlier output is left in place then).
Status installWindowAudio(Engine& engine, const std::string& assetsDir);

}  // namespace sf
