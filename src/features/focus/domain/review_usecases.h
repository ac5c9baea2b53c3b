#pragma once

#include <QString>

namespace tovrin {

// The rules of the weekly review.
class ReviewUsecases {
public:
    // The one text of a minute amount: "45m", "1h", "2h 15m"; below 60 (negative too) in minutes.
    static QString formatMinutes(qint64 minutes);
};

} // namespace tovrin
