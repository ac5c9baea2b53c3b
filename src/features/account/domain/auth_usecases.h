#pragma once

#include <QString>

#include <optional>

namespace tovrin {

// The steps of the sign-in page, in declaration order.
enum class AuthStep { SignUpEmail, SignUpVerify, SignUpPassword, SignIn, ForgotPassword, ResetVerify, ResetPassword };

// The input rules of the sign-in page: each gives the sentence to show, or nothing when the
// input passes.
class AuthUsecases {
public:
    static std::optional<QString> validateEmail(const std::optional<QString> &text);
    static std::optional<QString> validateCode(const std::optional<QString> &text);
    // A new password; blanks count, nothing is trimmed.
    static std::optional<QString> validatePassword(const std::optional<QString> &text);
    // The password at sign-in.
    static std::optional<QString> validateExistingPassword(const std::optional<QString> &text);
    // The confirmation field: the password's own rule first, then equality.
    static std::optional<QString> validateNewPassword(const std::optional<QString> &password,
                                                      const std::optional<QString> &confirmation);
    // The explanatory sentence of a step.
    static std::optional<QString> blurbFor(AuthStep step);
    // 1 to 3 within the step's flow; 0 at sign-in.
    static int progressOf(AuthStep step);
};

} // namespace tovrin
