#pragma once
#include <map>
#include <string>
#include <vector>

#include "platform/engine/object.h"

namespace sf {

class AudioSource;

// The sound output (service): master volume, clip lengths, and what sources start and stop.
class Audio {
 public:
  virtual ~Audio() = default;
  virtual float masterVolume() const = 0;
  virtual void setMasterVolume(float volume) = 0;
  // Seconds the clip lasts.
  virtual float clipLength(const std::string& clip) const = 0;
  virtual void started(const AudioSource& source, const std::string& clip, bool oneShot) = 0;
  virtual void stopped(const AudioSource& source) = 0;
  // The source is going away: nothing of it may be kept.
  virtual void released(const AudioSource&) {}
};

// No sound; keeps the master volume and the clip lengths it is told.
class HeadlessAudio : public Audio {
 public:
  explicit HeadlessAudio(float defaultClipLength = 1.f) : defaultLength_(defaultClipLength) {}
  float masterVolume() const override { return master_; }
  void setMasterVolume(float volume) override;
  float clipLength(const std::string& clip) const override;
  void started(const AudioSource&, const std::string&, bool) override {}
  void stopped(const AudioSource&) override {}
  void setClipLength(const std::string& clip, float seconds) { lengths_[clip] = seconds; }

 private:
  float master_ = 1.f;
  float defaultLength_;
  std::map<std::string, float> lengths_;
};

// Test double: a headless output that records every call.
class RecordingAudio : public HeadlessAudio {
 public:
  struct Call {
    std::string what;    // "start", "stop", "master"
    std::string object;  // the source's object name
    std::string clip;
    bool oneShot = false;
    float value = 0;     // master volume for "master"
  };
  using HeadlessAudio::HeadlessAudio;
  void setMasterVolume(float volume) override;
  void started(const AudioSource& s, const std::string& clip, bool oneShot) override;
  void stopped(const AudioSource& s) override;
  std::vector<Call> calls;
  int count(const std::string& what, const std::string& clip = "") const;
};

// A sound source on an object: one main clip (play / stop) and any number of overlapping
// one-shots. Plays in real time; stops when its object is deactivated.
class AudioSource : public Component {
  SF_COMPONENT(AudioSource)
 public:
  static void describe(TypeBuilder<Self>& t);

  std::string clip;
  float volume = 1.f;  // 0..1
  bool mute = false;
  bool loop = false;
  bool playOnActivation = false;

  struct Voice {
    std::string clip;
    float remaining = 0;  // seconds; ignored while looping
    bool oneShot = false;
  };

  void play();
  void playOneShot(const std::string& oneShotClip);
  void stop();
  bool isPlaying() const { return !voices_.empty(); }
  // The volume it is heard at (0 while muted), master volume included.
  float effectiveVolume() const;

  const std::vector<Voice>& voices() const { return voices_; }
  int playCount() const { return plays_; }
  int oneShotCount() const { return oneShots_; }

  ~AudioSource() override;
  void onActivated() override;
  void onFrame() override;
  void onDeactivated() override;
  void onDestroyed() override;

 private:
  Audio* output() const;
  float lengthOf(const std::string& c) const;
  std::vector<Voice> voices_;
  int plays_ = 0;
  int oneShots_ = 0;
  bool told_ = false;  // an output has heard of this source
};

}  // namespace sf
