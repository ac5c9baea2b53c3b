/*
 * Checks how a link text is opened and how the address of an app page is built. The cases expect
 * openLink to launch web and mail links in the mode that goes with their scheme, and to raise an
 * error toast when the text is refused or the launcher answers no. The helper open runs this with
 * a fake launcher and returns what was launched and shown.
 */
#include "core/utils/links.h"
#include "core/utils/toasts.h"

#include <gtest/gtest.h>

#include <QCoro/QCoroTask>

#include <optional>
#include <stdexcept>
#include <vector>

using namespace tovrin;

namespace {

// Records each launch and answers with accepts, so no browser or mail program is started.
class FakeUrlLauncher : public UrlLauncher {
public:
    QCoro::Task<bool> launch(const QUrl &url, LaunchMode mode) override {
        calls.push_back({url, mode});
        co_return accepts;
    }

    struct Call {
        QUrl url;
        LaunchMode mode;
    };
    std::vector<Call> calls;
    bool accepts = true;
};

// Copies of what the launcher and the toasts held, since both end with the call to open.
struct OpenedLink {
    std::vector<FakeUrlLauncher::Call> calls;
    std::optional<QString> errorToast;
};

OpenedLink open(const QString &text, bool launcherAccepts = true) {
    FakeUrlLauncher launcher;
    launcher.accepts = launcherAccepts;
    Toasts toasts{nullptr};
    QCoro::waitFor(openLink(text, launcher, toasts));
    OpenedLink result{launcher.calls, std::nullopt};
    if (toasts.shown()) {
        // A toast shown by openLink has to carry the error accent, so the cases need to look only
        // at its text.
        EXPECT_EQ(toasts.accent().rgba(), Toasts::kErrorAccent);
        result.errorToast = toasts.message();
    }
    return result;
}

} // namespace

TEST(OpenLink, OpensWebAndMailLinksInTheirModes) {
    struct Case {
        QString text;
        LaunchMode mode;
    };
    // The scheme is matched without regard to case: QUrl turns HTTPS into https when it parses.
    const Case cases[] = {
        {QStringLiteral("mailto:support@brelo.app"), LaunchMode::PlatformDefault},
        {QStringLiteral("https://brelo.app/tovrin/faq"), LaunchMode::InAppBrowserView},
        {QStringLiteral("http://localhost:8080/notes"), LaunchMode::InAppBrowserView},
        {QStringLiteral("HTTPS://brelo.app/blog"), LaunchMode::InAppBrowserView},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        const OpenedLink opened = open(c.text);
        ASSERT_EQ(opened.calls.size(), 1u);
        EXPECT_EQ(opened.calls[0].url, QUrl(c.text));
        EXPECT_EQ(opened.calls[0].mode, c.mode);
        EXPECT_FALSE(opened.errorToast);
    }
}

TEST(OpenLink, RefusesWhatItCannotOpenWithAnErrorToast) {
    const QString refused[] = {
        QStringLiteral("brelo.app/tovrin"),                 // no scheme
        QStringLiteral("just some words"),                  // no scheme
        QStringLiteral(""),                                 // nothing
        QStringLiteral("http://exa mple.com/%zz"),          // does not parse
        QStringLiteral("file:///home/me/.ssh/id_ed25519"),  // local file
        QStringLiteral("javascript:alert(1)"),              // script
        QStringLiteral("tovrin://invite/abc"),              // custom handler
        QStringLiteral("smb://server/share"),               // other handler
    };
    for (const QString &text : refused) {
        SCOPED_TRACE(text.toStdString());
        const OpenedLink opened = open(text);
        EXPECT_TRUE(opened.calls.empty());
        // The toast repeats the text as given; for the empty text it ends after the space.
        EXPECT_EQ(opened.errorToast, QStringLiteral("Could not open ") + text);
    }
}

TEST(OpenLink, ALauncherThatRefusesShowsTheErrorToast) {
    const OpenedLink opened = open(QStringLiteral("https://brelo.app"), false);
    EXPECT_EQ(opened.calls.size(), 1u);
    EXPECT_EQ(opened.errorToast, QStringLiteral("Could not open https://brelo.app"));
}

TEST(OpenLink, ALauncherErrorReachesTheCaller) {
    struct ThrowingLauncher : UrlLauncher {
        QCoro::Task<bool> launch(const QUrl &, LaunchMode) override {
            throw std::runtime_error("no handler");
            // Never reached, but it makes the function a coroutine, so the exception is kept in
            // the task and thrown again at the co_await instead of at the call.
            co_return false;
        }
    } launcher;
    Toasts toasts{nullptr};
    bool threw = false;
    // The closure is a temporary that lives to the end of this statement, and waitFor returns only
    // when the coroutine is done, so the captured references stay valid.
    QCoro::waitFor([&]() -> QCoro::Task<> {
        try {
            auto opening = openLink(QStringLiteral("https://brelo.app"), launcher, toasts);
            co_await opening;
        } catch (const std::runtime_error &) {
            threw = true;
        }
    }());
    EXPECT_TRUE(threw);
    // Unlike a launcher that answers false, one that throws leaves no toast; the caller has to
    // handle the error.
    EXPECT_FALSE(toasts.shown());
}

TEST(LinkLaunchMode, WebSchemesUseTheBrowserViewOthersTheDefault) {
    EXPECT_EQ(linkLaunchMode(QUrl(QStringLiteral("https://a.b"))), LaunchMode::InAppBrowserView);
    EXPECT_EQ(linkLaunchMode(QUrl(QStringLiteral("http://a.b"))), LaunchMode::InAppBrowserView);
    EXPECT_EQ(linkLaunchMode(QUrl(QStringLiteral("mailto:a@b.c"))), LaunchMode::PlatformDefault);
    EXPECT_EQ(linkLaunchMode(QUrl(QStringLiteral("tel:123"))), LaunchMode::PlatformDefault);
}

TEST(AppPageUri, SetsTheDisplayFlagsKeepingTheQueryOrder) {
    struct Case {
        QString address;
        Brightness brightness;
        bool ads;
        QString expected;
    };
    // Flags already in the query are replaced where they stand and missing ones are added at the
    // end, darkmode before ads. In the third address ads=1 becomes ads=0 in first place, x keeps
    // its %20, darkmode turns false and the fragment stays last.
    const Case cases[] = {
        {QStringLiteral("https://brelo.app/faq?darkmode=false&lang=en"), Brightness::Dark, true,
         QStringLiteral("https://brelo.app/faq?darkmode=true&lang=en&ads=1")},
        {QStringLiteral("https://brelo.app/faq"), Brightness::Light, false,
         QStringLiteral("https://brelo.app/faq?darkmode=false&ads=0")},
        {QStringLiteral("https://brelo.app/p?ads=1&x=a%20b&darkmode=true#top"), Brightness::Light, false,
         QStringLiteral("https://brelo.app/p?ads=0&x=a%20b&darkmode=false#top")},
        {QStringLiteral("https://brelo.app/p?z=1&y=2"), Brightness::Dark, false,
         QStringLiteral("https://brelo.app/p?z=1&y=2&darkmode=true&ads=0")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.address.toStdString());
        // Fully encoded, as the default form would show %20 as a space.
        EXPECT_EQ(appPageUri(c.address, c.brightness, c.ads).toString(QUrl::FullyEncoded), c.expected);
    }
}

TEST(AppPageUri, AnAddressThatDoesNotParseFails) {
    EXPECT_THROW(appPageUri(QStringLiteral("http://exa mple.com/%zz"), Brightness::Light, false), std::invalid_argument);
}
