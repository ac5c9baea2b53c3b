import QtQuick
import QtQuick.Controls.Basic
import Tovrin.Core

// Every form field of the program. A VaskForm around it runs `validator` (text → error sentence
// or nothing) through validate(); the sentence shows below the field. With `maximumLength` a
// counter shows below too; the limit counts characters, so an emoji is one and is never cut in half. The obscure flag (passwords) always gives one line.
Column {
    id: root

    property string text
    property string label
    property string hint
    property string prefixIcon
    property bool autofocus: false
    property int maxLines: 1
    property bool obscure: false
    property int maximumLength: 0
    property int inputMethodHints: Qt.ImhNone
    property var inputValidator: null
    property var changeHandler: null
    property var submitHandler: null
    property var validator: null
    property string errorText
    readonly property int lines: obscure ? 1 : Math.max(1, maxLines)
    readonly property Item field: loader.item
    readonly property bool vaskFormField: true

    // Runs the validator; true when the text passes.
    function validate() {
        const message = typeof validator === "function" ? validator(text) : null
        errorText = message ? String(message) : ""
        return errorText.length === 0
    }

    spacing: 8

    Text {
        visible: root.label.length > 0
        text: root.label
        textFormat: Text.PlainText
        font.family: Theme.type.labelMedium.family
        font.pixelSize: Theme.type.labelMedium.pixelSize
        font.weight: 600
        color: Theme.onSurfaceVariant
    }

    Loader {
        id: loader
        width: root.width
        sourceComponent: root.obscure ? secretLine : root.lines > 1 ? multiLine : singleLine
    }

    Component {
        id: singleLine
        TextField {
            objectName: root.objectName.length > 0 ? root.objectName + "-input" : ""
            echoMode: root.obscure ? TextInput.Password : TextInput.Normal
            maximumLength: root.unitCap
            inputMethodHints: root.inputMethodHints
            validator: root.inputValidator
            onTextChanged: root.keepWithinLimit(this)
            implicitHeight: fontMetrics.height + topPadding + bottomPadding
            onAccepted: root.submit(text)
            Component.onCompleted: root.setUp(this)
        }
    }
    // Qt 6.4 reports no accessible name for a TextField in password mode (its password state
    // hides the name), so a password is typed into a plain text input drawn as the other fields.
    Component {
        id: secretLine
        TextInput {
            objectName: root.objectName.length > 0 ? root.objectName + "-input" : ""
            echoMode: TextInput.Password
            maximumLength: root.unitCap
            inputMethodHints: root.inputMethodHints
            validator: root.inputValidator
            onTextChanged: root.keepWithinLimit(this)
            clip: true
            activeFocusOnTab: true
            verticalAlignment: TextInput.AlignVCenter
            Accessible.role: Accessible.EditableText
            onAccepted: root.submit(text)
            Component.onCompleted: root.setUp(this)

            Text {
                objectName: "vask-text-field-hint"
                x: parent.leftPadding
                y: parent.topPadding
                width: parent.width - parent.leftPadding - parent.rightPadding
                visible: parent.length === 0 && parent.preeditText.length === 0
                text: root.hint
                textFormat: Text.PlainText
                font: parent.font
                color: Qt.alpha(Theme.onSurfaceVariant, 0.7)
                elide: Text.ElideRight
            }
        }
    }
    Component {
        id: multiLine
        TextArea {
            objectName: root.objectName.length > 0 ? root.objectName + "-input" : ""
            wrapMode: TextEdit.Wrap
            inputMethodHints: root.inputMethodHints
            // Grows with its text up to the given number of lines.
            implicitHeight: Math.min(root.lines, Math.max(1, lineCount)) * fontMetrics.height + topPadding + bottomPadding
            onTextChanged: root.keepWithinLimit(this)
            Component.onCompleted: root.setUp(this)
        }
    }

    // Every character takes at most two UTF-16 units, so this cap never stops a text within the limit.
    readonly property int unitCap: maximumLength > 0 ? Math.min(2 * maximumLength, 32767) : 32767
    function characterCount(value) {
        let count = 0
        for (const character of value)
            ++count
        return count
    }
    function keepWithinLimit(input) {
        if (maximumLength <= 0 || input.length <= maximumLength)
            return
        let end = 0
        let count = 0
        for (const character of input.text) {
            if (count === maximumLength)
                break
            end += character.length
            ++count
        }
        if (end < input.length)
            input.remove(end, input.length)
    }

    function submit(value) {
        if (typeof submitHandler === "function")
            submitHandler(value)
    }
    // Shared look and wiring of both forms of the field.
    function setUp(input) {
        input.text = text
        input.font = Theme.type.bodyLarge
        input.color = Qt.binding(() => Theme.onSurface)
        input.selectionColor = Qt.binding(() => Qt.alpha(Theme.primary, 0.3))
        input.selectedTextColor = Qt.binding(() => Theme.onSurface)
        input.Accessible.name = Qt.binding(() => root.label.length > 0 ? root.label : root.hint)
        input.leftPadding = Qt.binding(() => root.prefixIcon.length > 0 ? 42 : 12)
        input.rightPadding = 12
        input.topPadding = 16
        input.bottomPadding = 16
        if (input.background !== undefined) {
            input.placeholderText = Qt.binding(() => root.hint)
            input.placeholderTextColor = Qt.binding(() => Qt.alpha(Theme.onSurfaceVariant, 0.7))
            input.background = background.createObject(input, { input: input })
        } else {
            // A plain text input draws no frame of its own.
            const frame = background.createObject(input, { input: input, z: -1 })
            frame.anchors.fill = input
        }
        prefix.createObject(input)
        input.textChanged.connect(() => {
            if (root.text !== input.text)
                root.text = input.text
        })
        // A text area has no edit signal of its own; its changes are the user's.
        if (input.textEdited)
            input.textEdited.connect(() => root.edited(input.text))
        else
            input.textChanged.connect(() => { if (input.activeFocus) root.edited(input.text) })
        // A value it opens with is a suggestion when the keyboard is put there for the user
        // (autofocus, a step that focuses its field): selected, so typing replaces it. Tab or a
        // click into it later leaves the text alone.
        let focusedBefore = false
        const firstFocus = () => {
            if (!input.activeFocus || focusedBefore)
                return
            focusedBefore = true
            const reason = input.focusReason
            if (reason !== Qt.MouseFocusReason && reason !== Qt.TabFocusReason && reason !== Qt.BacktabFocusReason)
                input.selectAll()
        }
        input.activeFocusChanged.connect(firstFocus)
        if (root.autofocus)
            input.forceActiveFocus()
        firstFocus()
    }
    function edited(value) {
        if (typeof changeHandler === "function")
            changeHandler(value)
    }
    onTextChanged: {
        if (loader.item && loader.item.text !== text)
            loader.item.text = text
    }

    Component {
        id: background
        VaskFieldFrame {
            error: root.errorText.length > 0
        }
    }
    Component {
        id: prefix
        VaskIcon {
            visible: root.prefixIcon.length > 0
            x: 12
            y: 16 + (fontMetrics.height - height) / 2
            name: root.prefixIcon
            size: 18
            color: Theme.onSurfaceVariant
        }
    }

    FontMetrics {
        id: fontMetrics
        font: Theme.type.bodyLarge
    }

    Item {
        visible: root.errorText.length > 0 || root.maximumLength > 0
        width: root.width
        implicitHeight: Math.max(error.implicitHeight, counter.implicitHeight)

        Text {
            id: error
            objectName: "vask-text-field-error"
            anchors.left: parent.left
            anchors.right: counter.left
            anchors.leftMargin: 12
            anchors.rightMargin: 8
            text: root.errorText
            textFormat: Text.PlainText
            font: Theme.type.bodySmall
            color: Theme.error
            wrapMode: Text.Wrap
        }
        Text {
            id: counter
            objectName: "vask-text-field-counter"
            anchors.right: parent.right
            anchors.rightMargin: 12
            visible: root.maximumLength > 0
            text: root.characterCount(root.text) + "/" + root.maximumLength
            font: Theme.type.bodySmall
            color: Theme.onSurfaceVariant
        }
    }
}
