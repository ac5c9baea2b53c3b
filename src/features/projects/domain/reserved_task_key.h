#pragma once

#include <QString>

namespace tovrin {

// A reserved task number and the short key it gives ("TVK-12").
struct ReservedTaskKey {
    qint64 number = 0;
    QString key{};
    bool operator==(const ReservedTaskKey &) const = default;
};

} // namespace tovrin
