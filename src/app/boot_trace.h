#pragma once

#include "core/utils/app_logger.h"

#include <QElapsedTimer>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <type_traits>

namespace tovrin {

// Times one run of the start-up steps and prints the "tovrin boot" lines to the console.
// A step's time runs from the end of the previous step, so work done between two steps
// counts towards the next one.
class BootTrace {
public:
    // `elapsedMicros` lets tests drive the clock; by default a stopwatch starts now.
    explicit BootTrace(std::function<qint64()> elapsedMicros = {});

    template <class Action>
    auto step(QString name, Action action) -> std::invoke_result_t<Action> {
        using Result = typename std::invoke_result_t<Action>::value_type;
        stepStarted(name);
        if constexpr (std::is_void_v<Result>) {
            auto pending = action();
            co_await pending;
            stepFinished(name);
        } else {
            auto pending = action();
            Result result = co_await pending;
            stepFinished(name);
            co_return result;
        }
    }

    // The last line: the total time until the root view is attached.
    void ready();

    static inline const QString kAttachCall = QStringLiteral("Loader.sourceComponent");

private:
    void stepStarted(const QString &name);
    void stepFinished(const QString &name);
    qint64 elapsed() const;

    QElapsedTimer m_timer;
    std::function<qint64()> m_elapsedMicros;
    qint64 m_previousEnd = 0;
};

} // namespace tovrin
