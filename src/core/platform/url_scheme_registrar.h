#pragma once

#include <QString>

#include <memory>

namespace tovrin {

// Makes links of the app's URL scheme open this program for the current user.
// registerScheme throws std::runtime_error with a readable reason on failure.
class UrlSchemeRegistrar {
public:
    virtual ~UrlSchemeRegistrar() = default;
    virtual void registerScheme(const QString &scheme, const QString &executablePath) = 0;

    // The registrar of this platform: the registry on Windows, a freedesktop handler elsewhere.
    static std::unique_ptr<UrlSchemeRegistrar> createDefault();
};

// The freedesktop form: a hidden "<scheme>-url-handler.desktop" entry that handles
// x-scheme-handler/<scheme>, made the default in mimeapps.list. Each file is written only when its
// content differs, and through a symlink rather than over it. Folders are the XDG data and config
// homes unless given.
class FreedesktopUrlSchemeRegistrar : public UrlSchemeRegistrar {
public:
    FreedesktopUrlSchemeRegistrar(QString applicationsDir = {}, QString mimeappsListPath = {});
    void registerScheme(const QString &scheme, const QString &executablePath) override;

    // The Exec= value that runs `executablePath` with the link: quoted and escaped so that
    // blanks, quotes, dollars, backslashes and percent signs in the path survive.
    static QString execLine(const QString &executablePath);
    // Sets `key` under [Default Applications] in the text of a mimeapps.list, keeping the rest.
    static QString withDefaultApplication(const QString &mimeappsText, const QString &key, const QString &value);

private:
    QString m_applicationsDir;
    QString m_mimeappsListPath;
};

} // namespace tovrin
