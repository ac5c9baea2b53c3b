import QtQuick

// Groups form fields: validate() runs every VaskTextField inside it and is true when all pass.
Column {
    id: form

    function fieldsIn(item, found) {
        for (let i = 0; i < item.children.length; ++i) {
            const child = item.children[i]
            if (child.vaskFormField === true)
                found.push(child)
            else
                fieldsIn(child, found)
        }
        return found
    }

    function validate() {
        let valid = true
        for (const field of fieldsIn(form, []))
            valid = field.validate() && valid
        return valid
    }
}
