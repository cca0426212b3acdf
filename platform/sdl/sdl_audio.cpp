// The window backend's console and sound: standard output, the PC speaker's square wave and the beep.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>

#include "platform/sdl/sdl_backend.h"

namespace pc::sdl {

using namespace std::chrono_literals;

namespace {

constexpr int kBeepHertz = 800;
constexpr int kBeepMs = 120;
constexpr auto kAudioIdleClose = 3s;

}  // namespace

void SdlBackend::CloseAudio() {
  if (!audio_) return;
  // A beep of the last message is heard to its end.
  auto end = Clock::now() + std::chrono::milliseconds(kBeepMs + 100);
  while (beepSamples_ > 0 && Clock::now() < end) std::this_thread::sleep_for(5ms);
  SDL_CloseAudioDevice(audio_);
}

// Console and sound ----------------------------------------------------------------------------------

void SdlBackend::ConsoleWrite(std::string_view utf8) {
  std::fwrite(utf8.data(), 1, utf8.size(), stdout);
  std::fflush(stdout);
  if (utf8.find('\a') != std::string_view::npos) Beep();
}

void SdlBackend::Tone(int hertz) {
  toneHertz_ = std::max(hertz, 0);
  lastSound_ = Clock::now();
  if (hertz > 0) OpenAudio();
}

void SdlBackend::Silence() {
  toneHertz_ = 0;
  lastSound_ = Clock::now();
}

void SdlBackend::Beep() {
  if (!OpenAudio()) return;
  beepSamples_ = audioRate_ * kBeepMs / 1000;
  lastSound_ = Clock::now();
}

bool SdlBackend::OpenAudio() {
  if (audio_) return true;
  if (audioFailed_) return false;
  // The sound system is started only when the program first makes a sound, and closed again when it
  // has been silent a while: an open device wakes the process many times a second.
  if (!SDL_WasInit(SDL_INIT_AUDIO) && SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    audioFailed_ = true;
    return false;
  }
  SDL_AudioSpec want{};
  want.freq = 44100;
  want.format = AUDIO_S16SYS;
  want.channels = 1;
  want.samples = 512;
  want.callback = &SdlBackend::AudioCallback;
  want.userdata = this;
  SDL_AudioSpec have{};
  audio_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE);
  if (!audio_) {
    audioFailed_ = true;
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return false;
  }
  audioRate_ = have.freq > 0 ? have.freq : 44100;
  SDL_PauseAudioDevice(audio_, 0);
  return true;
}

void SdlBackend::CloseIdleAudio() {
  if (!audio_ || toneHertz_ != 0 || beepSamples_ > 0) return;
  if (Clock::now() - lastSound_ < kAudioIdleClose) return;
  SDL_CloseAudioDevice(audio_);
  audio_ = 0;
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

void SdlBackend::AudioCallback(void* userdata, std::uint8_t* stream, int length) {
  auto* self = static_cast<SdlBackend*>(userdata);
  auto* out = reinterpret_cast<std::int16_t*>(stream);
  int samples = length / 2;
  int tone = self->toneHertz_.load();
  int beep = self->beepSamples_.exchange(0);
  for (int i = 0; i < samples; ++i) {
    int hertz = tone > 0 ? tone : (beep > 0 ? kBeepHertz : 0);
    if (beep > 0) --beep;
    if (hertz <= 0) {
      out[i] = 0;
      continue;
    }
    self->phase_ += static_cast<double>(hertz) / self->audioRate_;
    if (self->phase_ >= 1.0) self->phase_ -= static_cast<int>(self->phase_);
    out[i] = self->phase_ < 0.5 ? 3000 : -3000;
  }
  if (beep > 0) self->beepSamples_.fetch_add(beep);
}

}  // namespace pc::sdl
