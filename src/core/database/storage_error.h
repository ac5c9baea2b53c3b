#pragma once

#include <QString>

#include <stdexcept>

namespace tovrin {

// A key-value store or device storage operation that could not be done (I/O, permissions, closed box).
class StorageError : public std::runtime_error {
public:
    explicit StorageError(const QString &message) : std::runtime_error(message.toStdString()) {}
};

// A box file whose content is not a readable box. Only this failure lets the box be recreated.
class BoxFormatError : public StorageError {
public:
    using StorageError::StorageError;
};

// A stored value of another type than the reader expects.
class PreferenceTypeError : public StorageError {
public:
    using StorageError::StorageError;
};

} // namespace tovrin
