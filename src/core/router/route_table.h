#pragma once

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <QVariantMap>

#include <optional>

namespace tovrin {

// One query parameter a route reads; every other query parameter is ignored.
struct RouteQueryParameter {
    QString name;
    // The value when the location does not carry the parameter; none means the page gets no value.
    std::optional<QString> fallback;
};

// One location pattern of the program: a tab of the shell (branch >= 0) or a page above it.
struct RouteDefinition {
    QString path;          // "/project/:id"
    QString name;          // "project-detail"; empty when the route has no name
    QString screen;        // the screen's type name, "ProjectDetailScreen"
    int branch = -1;       // tab index for the shell's branches
    bool background = true; // wrapped in the screen background
    QList<RouteQueryParameter> query;
    // Fixed arguments of the screen, e.g. the focus screen's form.
    QVariantMap fixedArguments;
};

// A location resolved against the table.
struct RouteMatch {
    QString location;            // as it was asked for
    const RouteDefinition *route = nullptr; // null: no route matches
    QMap<QString, QString> pathParameters; // percent-decoded once
    QMap<QString, QString> queryParameters; // all of them, percent-decoded once
    // What the screen is given: path parameters, the route's query parameters (with their
    // fallbacks) and its fixed arguments.
    QVariantMap arguments;

    bool found() const { return route != nullptr; }
    int branch() const { return route ? route->branch : -1; }
    QString screen() const { return route ? route->screen : QString(); }
    QString name() const { return route ? route->name : QString(); }
};

// The route table: five tabs and thirteen pages above the shell, in the router's order.
class RouteTable {
public:
    static const QList<RouteDefinition> &routes();
    static const RouteDefinition *byName(const QString &name);
    static constexpr int branchCount = 5;
    static QString branchPath(int branch);

    // The segments of an encoded path, split at "/" first and then each percent-decoded once, so
    // "%2F" inside an id stays part of that id. A leading or trailing "/" starts no segment.
    static QStringList decodedSegments(QStringView encodedPath);

    // Matches "/path/segments?query" by its decoded segments.
    static RouteMatch match(const QString &location);

    // The location of a named route: each path parameter percent-encoded as one segment, the
    // query appended in key order. Empty when the name is unknown or a path parameter is missing
    // or empty.
    static QString locationFor(const QString &name, const QMap<QString, QString> &pathParameters,
                               const QMap<QString, QString> &queryParameters = {});
};

} // namespace tovrin
