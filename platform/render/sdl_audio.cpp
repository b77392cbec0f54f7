/*
 * Sends the mixer's output to an SDL device by queueing rather than by a callback.
 * installWindowAudio() loads the clips, opens the device, swaps the new output into the engine and
 * registers a frame observer that calls pump(). pump() mixes just what the queue lacks, so the
 * sound runs dry if frames come further apart than kAhead.
 */
#include "platform/render/sdl_audio.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <memory>
#include <vector>

#include "platform/engine/engine.h"
#include "platform/engine/log.h"

namespace sf {

SdlAudio::~SdlAudio() { close(); }

Status SdlAudio::open() {
  // Closing first lets open() be called again without leaking the earlier device.
  close();
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return Error(std::string("audio: ") + SDL_GetError());
  subsystem_ = true;
  SDL_AudioSpec want{}, have{};
  want.freq = kRate;
  want.format = AUDIO_S16SYS;
  want.channels = 2;
  want.samples = 1024;
  // No changes allowed: SDL converts to what the device takes, so the queue is always ours.
  device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
  if (device_ == 0) {
    // The message is taken before close(), whose SDL calls could replace it.
    Error why(std::string("audio device: ") + SDL_GetError());
    close();
    return why;
  }
  queued_ = 0;
  SDL_PauseAudioDevice(device_, 0);
  return {};
}

// The device goes before the subsystem it belongs to. Clearing both members makes a second call do
// nothing.
void SdlAudio::close() {
  if (device_) SDL_CloseAudioDevice(device_);
  device_ = 0;
  if (subsystem_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
  subsystem_ = false;
}

std::string SdlAudio::driver() const {
  const char* d = subsystem_ ? SDL_GetCurrentAudioDriver() : nullptr;
  return d ? d : "";
}

void SdlAudio::pump() {
  if (!device_) return;
  constexpr size_t kFrameBytes = 2 * sizeof(int16_t);
  const size_t waiting = SDL_GetQueuedAudioSize(device_) / kFrameBytes;
  // At 48000 Hz and 0.1 s the target is 4800 frames; with 1000 still waiting, 3800 are mixed.
  const size_t target = size_t(kAhead * float(kRate));
  if (waiting >= target) return;
  const size_t frames = target - waiting;
  std::vector<float> mono(frames);
  render(mono.data(), frames);
  std::vector<int16_t> stereo(frames * 2);
  for (size_t i = 0; i < frames; ++i)
    stereo[2 * i] = stereo[2 * i + 1] = int16_t(std::lrint(std::clamp(mono[i], -1.f, 1.f) * 32767.f));
  if (SDL_QueueAudio(device_, stereo.data(), Uint32(stereo.size() * sizeof(int16_t))) == 0) queued_ += frames;
}

Status installWindowAudio(Engine& engine, const std::string& assetsDir) {
  auto audio = std::make_shared<SdlAudio>();
  const std::filesystem::path folder = std::filesystem::path(assetsDir) / "audio";
  std::error_code ec;
  if (std::filesystem::is_directory(folder, ec)) {
    std::vector<std::filesystem::path> files;
    for (const auto& e : std::filesystem::directory_iterator(folder, ec))
      if (e.path().extension() == ".json") files.push_back(e.path());
    // Directory order is unspecified, so sorting makes the clips load in the same order on every
    // machine.
    std::sort(files.begin(), files.end());
    for (const auto& f : files) {
      auto clips = loadClipRecipes(f.string(), SdlAudio::kRate);
      if (!clips) {
        Log::errorf("Sound clips not made: {}", clips.error().message());
        continue;
      }
      for (auto& [name, clip] : *clips) audio->addClip(name, std::move(clip));
    }
  }
  // Opened before the service is replaced, so a failure leaves the engine's earlier output
  // untouched.
  if (Status st = audio->open(); !st) return st;
  if (const Audio* before = engine.service<Audio>()) audio->setMasterVolume(before->masterVolume());
  engine.setService<Audio>(audio);
  // A weak pointer keeps the observer from holding the output alive; once it is gone, the observer
  // does nothing.
  std::weak_ptr<SdlAudio> weak = audio;
  engine.addFrameObserver([weak] {
    if (auto a = weak.lock()) a->pump();
  });
  Log::infof("sound through SDL's {} driver, {} clips", audio->driver(), audio->clipCount());
  return {};
}

}  // namespace sf
