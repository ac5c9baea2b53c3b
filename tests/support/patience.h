#pragma once

namespace tovrin::test {

// How long a test waits for something that is bound to happen. A wait ends as soon as what it
// waits for holds, so this only bounds a hang: it is long because the suite also runs beside
// builds and under sanitizers, where a step that takes milliseconds alone can take seconds.
inline constexpr int kHangLimitMs = 30000;

} // namespace tovrin::test
