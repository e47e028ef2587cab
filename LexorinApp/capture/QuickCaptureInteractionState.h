#pragma once

#include <QObject>
#include <QString>

#include <optional>

// What the capture panel is doing: a selection capture, or manual entry with the
// query being typed and whether it has been looked up yet. Shared by the panel's
// controller and its QML content.
class QuickCaptureInteractionState : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isManualEntry READ isManualEntry NOTIFY isManualEntryChanged)
    Q_PROPERTY(QString manualQuery READ manualQuery WRITE setManualQuery NOTIFY manualQueryChanged)
    Q_PROPERTY(
        bool hasSubmittedManualQuery READ hasSubmittedManualQuery NOTIFY hasSubmittedManualQueryChanged)

public:
    using QObject::QObject;

    bool isManualEntry() const { return m_isManualEntry; }
    const QString& manualQuery() const { return m_manualQuery; }
    bool hasSubmittedManualQuery() const { return m_hasSubmittedManualQuery; }

    void setManualQuery(const QString& query);
    void setHasSubmittedManualQuery(bool submitted);
    // Manual entry while it waits for its first lookup: the panel is only its header.
    bool isWaitingForManualQuery() const { return m_isManualEntry && !m_hasSubmittedManualQuery; }

    void beginSelectionCapture();
    void beginManualEntry(const std::optional<QString>& prefilledQuery);

signals:
    void isManualEntryChanged();
    void manualQueryChanged();
    void hasSubmittedManualQueryChanged();

private:
    void setManualEntry(bool manual);

    bool m_isManualEntry = false;
    QString m_manualQuery;
    bool m_hasSubmittedManualQuery = false;
};
