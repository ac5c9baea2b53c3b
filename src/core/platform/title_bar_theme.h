#pragma once

#include <memory>

class QWindow;

namespace tovrin {

// Keeps a window's title bar in the system's light or dark app setting. Only Windows lets the
// program choose; elsewhere the desktop draws the title bar and this does nothing.
class TitleBarTheme {
public:
    virtual ~TitleBarTheme() = default;
    // Applies the setting now and again whenever the system setting changes.
    virtual void follow(QWindow *window) = 0;

    static std::unique_ptr<TitleBarTheme> forThisPlatform();
};

} // namespace tovrin
