/*
 * Turns a location string into a screen with its arguments, and a route name with parameters back
 * into a location. match() cuts off the fragment, separates path and query, decodes the path
 * segments and tries the routes in table order; the first that fits supplies the screen.
 * locationFor() goes the other way and encodes each value, so that match() gets the same values
 * back. Both rest on one table, built once, and on segmentsOf(), which splits locations and
 * patterns alike.
 */
#include "core/router/route_table.h"

#include <QUrl>

namespace tovrin {
namespace {

const QString kThisProject = QStringLiteral("this project");

// Each row is filled by position: path, name, screen, branch, background, query parameters, fixed
// arguments. The branch numbers must cover 0 to branchCount - 1, because the router looks up a
// path for each of them.
QList<RouteDefinition> buildRoutes() {
    const auto s = [](const char *text) { return QString::fromLatin1(text); };
    QList<RouteDefinition> r;
    // The shell's branches, in tab order.
    r.append({s("/"), {}, s("DashboardScreen"), 0, true, {}, {}});
    r.append({s("/projects"), {}, s("ProjectsScreen"), 1, true, {}, {}});
    r.append({s("/planner"), {}, s("PlannerScreen"), 2, true, {}, {}});
    r.append({s("/focus"), {}, s("FocusScreen"), 3, true, {}, {{s("form"), s("tab")}}});
    r.append({s("/repos"), {}, s("ReposScreen"), 4, true, {}, {}});
    // Pages above the shell.
    r.append({s("/onboarding"), {}, s("OnboardingScreen"), -1, false, {}, {}});
    r.append({s("/settings"), s("settings"), s("SettingsScreen"), -1, true, {}, {}});
    r.append({s("/project/:id"), s("project-detail"), s("ProjectDetailScreen"), -1, true, {}, {}});
    r.append({s("/project-settings/:id"), s("project-settings"), s("ProjectSettingsScreen"), -1, true, {}, {}});
    // The same screen as the focus tab, told apart by the fixed "form" argument. projectId has no
    // fallback, so the argument is left out when the location does not carry it.
    r.append({s("/focus-session"), s("focus-session"), s("FocusScreen"), -1, true,
              {{s("projectId"), std::nullopt}}, {{s("form"), s("page")}}});
    r.append({s("/weekly-review"), s("weekly-review"), s("WeeklyReviewScreen"), -1, true, {}, {}});
    r.append({s("/account"), s("account"), s("AccountScreen"), -1, true, {}, {}});
    r.append({s("/invite/:token"), s("invite"), s("InviteScreen"), -1, true, {}, {}});
    r.append({s("/release/:id"), s("release"), s("ReleaseApprovalScreen"), -1, true, {}, {}});
    r.append({s("/approval-chain/:id"), s("approval-chain"), s("ApprovalChainScreen"), -1, true, {}, {}});
    r.append({s("/project-releases/:id"), s("project-releases"), s("ProjectReleasesScreen"), -1, true, {}, {}});
    r.append({s("/project-versions/:id"), s("project-versions"), s("ProjectVersionsScreen"), -1, true, {}, {}});
    // Without a "name" in the query the screen is given kThisProject.
    r.append({s("/project-activity/:id"), s("project-activity"), s("ActivityScreen"), -1, true,
              {{s("name"), kThisProject}}, {}});
    r.append({s("/project-members/:id"), s("project-members"), s("ProjectMembersScreen"), -1, true,
              {{s("name"), kThisProject}}, {}});
    r.append({s("/commit/:connection/:sha"), s("commit"), s("CommitDetailScreen"), -1, true, {}, {}});
    return r;
}

// One pass only: "%2520" becomes "%20", not a space.
QString decodeOnce(QStringView text) { return QUrl::fromPercentEncoding(text.toUtf8()); }

// Also escapes "/" and "+", so a value stays within one segment and its plus signs survive the
// replacement in parseQuery().
QString encodeSegment(const QString &text) { return QString::fromLatin1(QUrl::toPercentEncoding(text)); }

// "/a/b/" and "/a/b" are the same location; the root is no segment at all.
QList<QStringView> segmentsOf(QStringView path) {
    // The views point into the caller's text, which must outlive the list.
    QList<QStringView> segments;
    for (QStringView part : path.split(QLatin1Char('/')))
        segments.append(part);
    // "/" splits into two empty parts and both go, which leaves an empty list. Only one empty part
    // is removed at each end, so "/a//b" keeps its empty middle segment and has three.
    if (!segments.isEmpty() && segments.first().isEmpty())
        segments.removeFirst();
    if (!segments.isEmpty() && segments.last().isEmpty())
        segments.removeLast();
    return segments;
}

QMap<QString, QString> parseQuery(QStringView query) {
    QMap<QString, QString> values;
    for (QStringView pair : query.split(QLatin1Char('&'), Qt::SkipEmptyParts)) {
        const qsizetype eq = pair.indexOf(QLatin1Char('='));
        // "+" is replaced before decoding, so that an encoded plus stays a plus: "a+b%2Bc" gives
        // "a b+c". A pair without "=" gets an empty value.
        QString key = (eq < 0 ? pair : pair.left(eq)).toString().replace(QLatin1Char('+'), QLatin1Char(' '));
        QString value = eq < 0 ? QString() : pair.mid(eq + 1).toString().replace(QLatin1Char('+'), QLatin1Char(' '));
        key = decodeOnce(key);
        // The first occurrence of a key wins.
        if (!values.contains(key))
            values.insert(key, decodeOnce(value));
    }
    return values;
}

bool matchPath(const RouteDefinition &route, const QStringList &segments, QMap<QString, QString> &params) {
    const QList<QStringView> pattern = segmentsOf(route.path);
    if (pattern.size() != segments.size())
        return false;
    // Collected aside, so a route that fits only in part leaves the caller's map untouched for the
    // next attempt.
    QMap<QString, QString> found;
    for (qsizetype i = 0; i < pattern.size(); ++i) {
        if (pattern[i].startsWith(QLatin1Char(':'))) {
            // A parameter needs text: "/commit//abc" has the right number of segments but no
            // connection, so it does not match.
            if (segments[i].isEmpty())
                return false;
            found.insert(pattern[i].mid(1).toString(), segments[i]);
        } else if (segments[i] != pattern[i]) {
            return false;
        }
    }
    params = found;
    return true;
}

} // namespace

const QList<RouteDefinition> &RouteTable::routes() {
    // Built on the first call and never changed afterwards, so the pointers that byName() and
    // match() hand out stay valid.
    static const QList<RouteDefinition> table = buildRoutes();
    return table;
}

const RouteDefinition *RouteTable::byName(const QString &name) {
    // The tabs and the onboarding page have empty names; without this check an empty name would
    // find the first tab.
    if (name.isEmpty())
        return nullptr;
    for (const RouteDefinition &route : routes())
        if (route.name == name)
            return &route;
    return nullptr;
}

QString RouteTable::branchPath(int branch) {
    for (const RouteDefinition &route : routes())
        if (route.branch == branch)
            return route.path;
    return {};
}

QStringList RouteTable::decodedSegments(QStringView encodedPath) {
    QStringList decoded;
    for (QStringView segment : segmentsOf(encodedPath))
        decoded.append(decodeOnce(segment));
    return decoded;
}

RouteMatch RouteTable::match(const QString &location) {
    RouteMatch m;
    m.location = location;
    QStringView view(location);
    // The fragment goes first, since a "?" after "#" belongs to it.
    // "/focus-session?projectId=7#a?b" leaves the path "/focus-session" and the query
    // "projectId=7".
    const qsizetype hash = view.indexOf(QLatin1Char('#'));
    if (hash >= 0)
        view = view.left(hash);
    const qsizetype question = view.indexOf(QLatin1Char('?'));
    const QStringView path = question < 0 ? view : view.left(question);
    const QStringView query = question < 0 ? QStringView() : view.mid(question + 1);
    // segmentsOf() would read "settings" like "/settings", so a location without the leading slash
    // is turned away here, with no route set.
    if (!path.startsWith(QLatin1Char('/')))
        return m;
    const QStringList segments = decodedSegments(path);
    for (const RouteDefinition &route : routes()) {
        if (!matchPath(route, segments, m.pathParameters))
            continue;
        m.route = &route;
        m.queryParameters = parseQuery(query);
        // Later inserts win: a path parameter replaces a fixed argument of the same name, and a
        // query parameter replaces both. Query parameters the route does not declare stay in
        // queryParameters but do not reach the screen. A declared one that is present but empty
        // still counts, so its fallback is not used.
        QVariantMap args = route.fixedArguments;
        for (auto it = m.pathParameters.cbegin(); it != m.pathParameters.cend(); ++it)
            args.insert(it.key(), it.value());
        for (const RouteQueryParameter &q : route.query) {
            if (m.queryParameters.contains(q.name))
                args.insert(q.name, m.queryParameters.value(q.name));
            else if (q.fallback)
                args.insert(q.name, *q.fallback);
        }
        m.arguments = args;
        return m;
    }
    return m;
}

QString RouteTable::locationFor(const QString &name, const QMap<QString, QString> &pathParameters,
                                const QMap<QString, QString> &queryParameters) {
    const RouteDefinition *route = byName(name);
    if (!route)
        return {};
    QString location;
    // For "/project/:id" with the id "a/b" this builds "/project/a%2Fb", which match() splits into
    // two segments and decodes back to "a/b".
    for (QStringView part : segmentsOf(route->path)) {
        location += QLatin1Char('/');
        if (part.startsWith(QLatin1Char(':'))) {
            const QString value = pathParameters.value(part.mid(1).toString());
            // An empty value would leave "/project/", whose last slash starts no segment, so the
            // result could not match its own route.
            if (value.isEmpty())
                return {};
            location += encodeSegment(value);
        } else {
            location += part;
        }
    }
    if (location.isEmpty())
        location = QStringLiteral("/");
    QStringList pairs;
    for (auto it = queryParameters.cbegin(); it != queryParameters.cend(); ++it)
        pairs.append(encodeSegment(it.key()) + QLatin1Char('=') + encodeSegment(it.value()));
    if (!pairs.isEmpty())
        location += QLatin1Char('?') + pairs.join(QLatin1Char('&'));
    return location;
}

} // namespace tovrin
