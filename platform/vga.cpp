#include "platform/vga.h"

#include <algorithm>

#include "platform/backend.h"

namespace pc {

namespace {

// The display runs at 70 Hz; a frame lasts 1000/70 ms and its final tenth is the vertical retrace.
// Times are worked in units of 1/70 ms so that everything stays in integers: at millisecond t the
// frame is (70t) / 1000 and the phase within it (70t) % 1000, of which 900..999 is the retrace.
constexpr std::int64_t kFrameUnits = 1000;
constexpr std::int64_t kRetraceStartUnits = 900;

bool InRetrace(std::int64_t ms) {
  std::int64_t units = ms * Vga::kRefreshHz;
  std::int64_t phase = units % kFrameUnits;
  if (phase < 0) phase += kFrameUnits;
  return phase >= kRetraceStartUnits;
}

std::int64_t CeilDiv(std::int64_t a, std::int64_t b) {
  return a / b + ((a % b != 0 && (a > 0) == (b > 0)) ? 1 : 0);
}

// The first whole millisecond after `ms` at which the retrace bit differs from its value at `ms`.
std::int64_t NextRetraceEdge(std::int64_t ms) {
  std::int64_t units = ms * Vga::kRefreshHz;
  std::int64_t frame = units / kFrameUnits - (units % kFrameUnits < 0 ? 1 : 0);
  std::int64_t edgeUnits =
      InRetrace(ms) ? (frame + 1) * kFrameUnits : frame * kFrameUnits + kRetraceStartUnits;
  // The retrace lasts about 1.43 ms, so rounding up always lands inside the new state, and the edge
  // is strictly later than `ms`.
  return CeilDiv(edgeUnits, Vga::kRefreshHz);
}

void FillBlanks(std::uint8_t* text) {
  for (int i = 0; i < Vga::kTextBytes; i += 2) {
    text[i] = 0x20;
    text[i + 1] = 0x07;
  }
}

}  // namespace

Vga::Vga(Backend& backend) : backend_(backend) {
  FillBlanks(mono_.data());
  FillBlanks(colour_.data());
}

void Vga::SetTextMode() {
  FillBlanks(mono_.data());
  FillBlanks(colour_.data());
  graphics_ = false;
  MarkChanged();
}

void Vga::SetGraphicsMode() {
  pixels_.fill(0);
  graphics_ = true;
  MarkDrawn();
}

void Vga::Out(std::uint16_t port, std::uint8_t value) {
  switch (port) {
    case kDacWriteIndex:
      writeIndex_ = value;
      writeComponent_ = 0;
      break;
    case kDacReadIndex:
      readIndex_ = value;
      readComponent_ = 0;
      break;
    case kDacData:
      dac_[writeIndex_ * 3 + writeComponent_] = value & 0x3F;
      if (++writeComponent_ == 3) {
        writeComponent_ = 0;
        writeIndex_ = (writeIndex_ + 1) & 0xFF;
      }
      MarkChanged();
      break;
    default:
      break;  // other registers have no effect here
  }
}

std::uint8_t Vga::In(std::uint16_t port) {
  switch (port) {
    case kDacData: {
      std::uint8_t v = dac_[readIndex_ * 3 + readComponent_];
      if (++readComponent_ == 3) {
        readComponent_ = 0;
        readIndex_ = (readIndex_ + 1) & 0xFF;
      }
      return v;
    }
    case kDacWriteIndex:
      return static_cast<std::uint8_t>(writeIndex_);
    case kInputStatus1: {
      // The port's time never falls behind the backend's clock; it runs ahead to a retrace edge that a
      // poller does not have to wait for in real time.
      std::int64_t now = std::max(backend_.NowMs(), portMs_);
      int bit = InRetrace(now) ? 1 : 0;
      if (bit == lastRetraceBit_) {
        // A poller would see nothing new: let time pass to the next edge instead of spinning. The end of
        // a retrace is not slept for (the frame is drawn from its start, and one sleep a frame does), nor
        // the start of one that comes before the user could see the frame drawn now.
        std::int64_t edge = NextRetraceEdge(now);
        if (bit || !backend_.ShowsFrameBefore(edge))
          portMs_ = edge;
        else
          backend_.WaitUntil(edge);
        bit = InRetrace(std::max(backend_.NowMs(), edge)) ? 1 : 0;
      }
      lastRetraceBit_ = bit;
      return bit ? 0x08 : 0x00;
    }
    default:
      return 0xFF;
  }
}

void Vga::SetDac(int index, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  if (index < 0 || index > 255) return;
  dac_[index * 3] = r & 0x3F;
  dac_[index * 3 + 1] = g & 0x3F;
  dac_[index * 3 + 2] = b & 0x3F;
  MarkChanged();
}

std::uint8_t* Vga::TextMemory(std::uint16_t segment) {
  if (segment == kMonoSegment) return mono_.data();
  if (segment == kColourSegment) return colour_.data();
  return nullptr;
}

const std::uint8_t* Vga::TextMemory(std::uint16_t segment) const {
  if (segment == kMonoSegment) return mono_.data();
  if (segment == kColourSegment) return colour_.data();
  return nullptr;
}

}  // namespace pc
