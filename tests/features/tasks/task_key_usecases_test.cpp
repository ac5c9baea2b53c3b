#include "features/tasks/domain/task_key_usecases.h"

#include <QUuid>

#include <gtest/gtest.h>

namespace tovrin {
namespace {

TEST(TaskKeySuffix, FromIds) {
    struct Case {
        QString id;
        QString suffix;
    } cases[] = {
        {QStringLiteral("3f2a9c1e-7b4d-4e8a-9f00-123456789abc"), QStringLiteral("pu5")},
        // Case does not matter, nor do the dashes.
        {QStringLiteral("3F2A9C1E-7B4D-4E8A-9F00-123456789ABC"), QStringLiteral("pu5")},
        {QStringLiteral("3f2a9c1e7b4d"), QStringLiteral("pu5")},
        // Only the first twelve hex digits count.
        {QStringLiteral("3f2a9c1e7b4dffffffff"), QStringLiteral("pu5")},
        // Characters that are no hex digit are skipped, wherever they are.
        {QStringLiteral("g3f2a-9c1e_7b4d-zz"), QStringLiteral("pu5")},
        {QStringLiteral("00000000-0000-4000-8000-000000000000"), QStringLiteral("000")},
        {QStringLiteral("ffffffff-ffff-4fff-bfff-ffffffffffff"), QStringLiteral("xtr")},
        // Short ids: read as they are, padded on the left.
        {QStringLiteral("ab"), QStringLiteral("04r")},
        {QStringLiteral("1"), QStringLiteral("001")},
        {QStringLiteral("-1-"), QStringLiteral("001")},
        // No hex digit at all: the legacy suffix of the id as given.
        {QStringLiteral("xyz"), QStringLiteral("xyz")},
        {QStringLiteral("XYZ-Q"), QStringLiteral("xyz")},
        {QStringLiteral("z"), QStringLiteral("z00")},
        {QStringLiteral("---"), QStringLiteral("000")},
        {QString(), QStringLiteral("000")},
        // Look-alike digits and letters are no hex digits.
        {QStringLiteral("\u0663\u0664"), QStringLiteral("\u0663\u06640")},
        {QStringLiteral("\uFF21\uFF22\uFF23\uFF24"), QStringLiteral("\uFF41\uFF42\uFF43")},
    };
    for (const Case &c : cases)
        EXPECT_EQ(TaskKeyUsecases::suffixFromId(c.id), c.suffix) << c.id.toStdString();
}

TEST(TaskKeySuffix, LegacySuffixes) {
    struct Case {
        QString id;
        QString suffix;
    } cases[] = {
        {QStringLiteral("3F2A9C1E-7B4D-4E8A-9F00-123456789ABC"), QStringLiteral("3f2")},
        {QStringLiteral("3-f-2a"), QStringLiteral("3f2")},
        {QStringLiteral("ab"), QStringLiteral("ab0")},
        {QStringLiteral("a-"), QStringLiteral("a00")},
        {QStringLiteral("-"), QStringLiteral("000")},
        {QString(), QStringLiteral("000")},
    };
    for (const Case &c : cases)
        EXPECT_EQ(TaskKeyUsecases::legacySuffixForId(c.id), c.suffix) << c.id.toStdString();
}

TEST(TaskKeySuffix, NewIdsAlwaysGiveThreeBaseThirtySixCharacters) {
    for (int i = 0; i < 500; ++i) {
        const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces);
        const QString suffix = TaskKeyUsecases::suffixFromId(id);
        ASSERT_EQ(suffix.size(), 3) << id.toStdString();
        for (const QChar c : suffix)
            ASSERT_TRUE((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'z')) << id.toStdString();
    }
}

} // namespace
} // namespace tovrin
