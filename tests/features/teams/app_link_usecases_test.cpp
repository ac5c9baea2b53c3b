/*
 * Checks that an invite token or a release id is read from a link only when both the tovrin scheme
 * and the matching host are present, and that nothing is returned otherwise.
 */
#include "features/teams/domain/app_link_usecases.h"

#include <gtest/gtest.h>

using namespace tovrin;

TEST(AppLinkUsecases, FirstNonEmptySegmentOfTheirOwnHost) {
    // Segments are split before decoding, and decoded once: a%2Fb stays one segment and becomes
    // a/b, while a%2520b becomes a%20b.
    const struct {
        const char *link;
        std::optional<QString> token;
        std::optional<QString> releaseId;
    } cases[] = {
        {"tovrin://invite/abc", QStringLiteral("abc"), std::nullopt},
        {"tovrin://invite//abc/def/", QStringLiteral("abc"), std::nullopt},
        {"tovrin://invite/a%2Fb", QStringLiteral("a/b"), std::nullopt},
        {"tovrin://invite/a%2520b", QStringLiteral("a%20b"), std::nullopt},
        {"tovrin://invite/", std::nullopt, std::nullopt},
        {"tovrin://invite", std::nullopt, std::nullopt},
        {"tovrin://release/r%201", std::nullopt, QStringLiteral("r 1")},
        {"https://invite/abc", std::nullopt, std::nullopt},
        {"tovrin://other/abc", std::nullopt, std::nullopt},
    };
    for (const auto &c : cases) {
        const QUrl link(QString::fromLatin1(c.link));
        EXPECT_EQ(AppLinkUsecases::inviteToken(link), c.token) << c.link;
        EXPECT_EQ(AppLinkUsecases::releaseId(link), c.releaseId) << c.link;
    }
}
