// A backend on a virtual clock for platform tests: waiting only moves the clock.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string_view>

#include "platform/backend.h"

namespace pc::test {

class FakeBackend : public Backend {
 public:
  std::int64_t now = 0;
  int waitUntilCalls = 0;
  bool showsFrames = true;  // what ShowsFrameBefore answers

  void Attach(const Display&, InputSink&) override {}
  std::int64_t NowMs() override { return now; }
  void Poll(bool) override {}
  void Wait(std::int64_t micros) override { now += micros / 1000; }
  void WaitUntil(std::int64_t ms) override {
    EXPECT_GT(ms, now) << "a wait must move the clock forward";
    ++waitUntilCalls;
    if (ms > now) now = ms;
  }
  bool ShowsFrameBefore(std::int64_t) override { return showsFrames; }
  void ConsoleWrite(std::string_view) override {}
  void Tone(int) override {}
  void Silence() override {}
};

}  // namespace pc::test
