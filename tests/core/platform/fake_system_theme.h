#pragma once

#include "core/platform/system_theme.h"

namespace tovrin::test {

// A system light/dark setting that the test flips.
class FakeSystemTheme : public SystemTheme {
public:
    explicit FakeSystemTheme(bool dark = false) : m_dark(dark) {}

    bool dark() const override { return m_dark; }
    void setDark(bool dark) {
        if (dark == m_dark)
            return;
        m_dark = dark;
        emit darkChanged(m_dark);
    }

private:
    bool m_dark;
};

} // namespace tovrin::test
