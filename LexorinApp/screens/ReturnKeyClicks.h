#pragma once

#include <QObject>

// Return and Enter press the button that has the keyboard, as Space does, in every
// window of the screens: Qt Quick's buttons take only Space, and a learner who moves with
// Tab expects Return to work too. The key goes to the controls first; only when none of
// them takes it (a text field, a key recorder or a screen's own handler would) does it
// click the focused button, or choose the focused segment of a picker. Install one on
// the application; several (one per engine in the tests) never click twice.
class ReturnKeyClicks : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};
