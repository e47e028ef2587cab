import QtQuick
import QtQuick.Controls

// A text area that shows a model's text and reports only the learner's own edits.
// A text area rewrites some characters (a no-break space becomes a space, a carriage
// return or line separator a line feed), so comparing its text with the model's value
// cannot tell an edit from an echo; instead a change made while the model's value is
// being shown is never reported.
FieldTextArea {
    id: area
    // The model's text to show.
    property string modelText
    // The learner changed the text.
    signal edited(string text)

    property bool showingModelText: false
    function showModelText() {
        showingModelText = true
        text = modelText
        showingModelText = false
    }
    onModelTextChanged: showModelText()
    Component.onCompleted: showModelText()
    onTextChanged: if (!showingModelText) area.edited(text)
}
