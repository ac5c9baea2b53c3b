#pragma once

#include "core/providers/provider_container.h"

#include <QCoro/QCoroTask>

#include <stdexcept>

namespace tovrin {

// The reset that deletes everything this device keeps of the user's work. Sign-out depends only
// on this; the settings feature provides the implementation and the app wires it in.
class LocalDataClearer {
public:
    virtual ~LocalDataClearer() = default;
    // Fails with the first step that could not finish; the steps before it stay done.
    virtual QCoro::Task<void> clear() = 0;
};

// A reset step that failed; what() is a sentence for the user saying what is still on this device.
class LocalDataClearError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// No default: the app wires the settings feature's implementation (tests give their own).
extern const Provider<LocalDataClearer> localDataServiceProvider;

} // namespace tovrin
