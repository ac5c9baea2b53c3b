import QtQuick
import Tovrin.Core

// A request's status as a pill: "Stuck", "Waiting", "Approved", "Rejected" or "Withdrawn".
InfoChip {
    // "warning", "primary", "success", "error" or "muted".
    property string statusTone: "primary"

    chipColor: statusTone === "warning" ? Theme.tovrin.warning
             : statusTone === "success" ? Theme.tovrin.success
             : statusTone === "error" ? Theme.error
             : statusTone === "muted" ? Theme.tovrin.muted
             : Theme.primary
    Accessible.role: Accessible.StaticText
    Accessible.name: label
}
