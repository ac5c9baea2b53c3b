/*
 * Pins the placeholder device values a desktop reports and the rule that decides from system name
 * and version whether edge-to-edge is supported.
 */
#include "core/models/device_info.h"

#include <gtest/gtest.h>

using namespace tovrin;

TEST(DeviceInfo, DesktopGivesFixedValues) {
    const DeviceInfoModel info = QCoro::waitFor(deviceInfo());
    EXPECT_EQ(info.id, "unknown");
    EXPECT_EQ(info.name, "unknown");
    EXPECT_EQ(info.osVersion, "unknown");
    EXPECT_EQ(info.model, "unknown");
    EXPECT_EQ(info.modelAndName, "unknown-unknown");
    EXPECT_FALSE(info.isPhysicalDevice);
    const auto [supported, os] = QCoro::waitFor(isEdgeToEdgeSupportedDevice());
    EXPECT_FALSE(supported);
    // The system name is handed back even when the answer is no.
    EXPECT_EQ(os, info.os);
}

TEST(DeviceInfo, EdgeToEdgeOnlyOnAndroidAbove14) {
    struct Case {
        const char *os;
        const char *version;
        bool supported;
    };
    // The name matches in either case, and the number before the first dot must exceed 14: "14.9"
    // counts as 14 and fails, as do "x.1" and an empty version, which give no number.
    const Case cases[] = {
        {"android", "15", true},   {"Android", "15.0.1", true}, {"android", "14", false},
        {"android", "14.9", false}, {"android", "x.1", false},  {"android", "", false},
        {"windows", "99", false},  {"linux", "16", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(edgeToEdgeSupported(c.os, c.version), c.supported) << c.os << " " << c.version;
}
