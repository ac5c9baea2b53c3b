import QtQuick
import Tovrin.Repos

// A repository card fed by one row of the screen's repositories model.
AuthorizedRepositoryCard {
    required property var model

    fullName: model.fullName
    isPrivate: model.isPrivate
    accountLine: model.accountLine
    connectionId: model.connectionId
    linkState: model.linkState
    stateLine: model.stateLine
    reauthorize: model.reauthorize
    pickBranch: model.pickBranch
    branch: model.branch
    selected: model.selected
}
