/*
 * Compares dotted version numbers and turns an announced update into a decision only when it is
 * strictly newer than the installed one.
 */
#include "features/onboarding/domain/app_update_usecases.h"

#include <QRegularExpression>
#include <QStringList>

#include <algorithm>

namespace tovrin {
namespace {

qulonglong partAt(const QStringList &parts, qsizetype i) {
    if (i >= parts.size())
        return 0;
    bool ok = false;
    // Text such as "0-beta", or a number too large for 64 bits, fails the conversion and counts as
    // 0.
    const qulonglong value = parts[i].toULongLong(&ok);
    return ok ? value : 0;
}

} // namespace

int AppUpdateUsecases::compareVersions(const QString &a, const QString &b) {
    const QStringList left = a.trimmed().split(QLatin1Char('.'));
    const QStringList right = b.trimmed().split(QLatin1Char('.'));
    // Running to the longer list pads the shorter with zeros, so "1.4" equals "1.4.0".
    const qsizetype length = std::max(left.size(), right.size());
    for (qsizetype i = 0; i < length; ++i) {
        const qulonglong x = partAt(left, i);
        const qulonglong y = partAt(right, i);
        // The first difference decides, numerically: "1.10" beats "1.9" because 10 > 9.
        if (x != y)
            return x < y ? -1 : 1;
    }
    return 0;
}

bool AppUpdateUsecases::isVersionText(const QString &text) {
    static const QRegularExpression pattern(QStringLiteral("^\\d+(\\.\\d+)*([-+][0-9A-Za-z.-]+)?$"));
    return pattern.match(text.trimmed()).hasMatch();
}

std::optional<AppUpdateDecision> AppUpdateUsecases::evaluate(const AppUpdateConfig &update, const QString &installed) {
    const QString version = update.version.trimmed();
    if (version.isEmpty() || update.action == AppUpdateAction::none || !isVersionText(version))
        return std::nullopt;
    // An equal or higher installed version gets no offer.
    if (compareVersions(installed, version) >= 0)
        return std::nullopt;
    return AppUpdateDecision{update.action, version, update.releaseNotes, update.url};
}

} // namespace tovrin
