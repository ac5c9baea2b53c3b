#pragma once

#include <gtest/gtest.h>

#include <QString>

#include <initializer_list>
#include <ostream>
#include <string>
#include <vector>

namespace tovrin::test {

// One window width and theme a screenshot test takes its shots in. A test over every look is
// one test per look, so that each stays short on a busy machine and a failure names its look.
struct ScreenLook {
    int width = 0;
    bool dark = false;

    // "-<width>-<theme>", the end of every shot's name.
    QString suffix() const { return QStringLiteral("-%1-%2").arg(width).arg(dark ? "dark" : "light"); }
};

// Every width, light then dark.
inline std::vector<ScreenLook> looksAt(std::initializer_list<int> widths) {
    std::vector<ScreenLook> out;
    for (const int width : widths)
        for (const bool dark : {false, true})
            out.push_back({width, dark});
    return out;
}

// How a failure names the look.
inline void PrintTo(const ScreenLook &look, std::ostream *out) { *out << look.width << (look.dark ? " dark" : " light"); }

inline std::string lookName(const testing::TestParamInfo<ScreenLook> &info) {
    return std::to_string(info.param.width) + (info.param.dark ? "_dark" : "_light");
}

} // namespace tovrin::test
