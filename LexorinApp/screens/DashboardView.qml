import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import QtCharts
import Lexorin.Theme

// The "Итоги" tab: today's figures, seven days of activity and the streak. Read-only; it
// follows the view model's dashboard and due cards.
Item {
    id: dashboard
    objectName: "dashboardView"

    readonly property var snapshot: viewModel.dashboard
    readonly property var days: snapshot.days || []
    readonly property int dueCount: viewModel.allDueCount
    readonly property color blue: Theme.blue
    readonly property color purple: Theme.purple

    component Panel: Rectangle {
        radius: Theme.radiusCard
        color: Theme.surface
        border.width: 1
        border.color: Theme.outline
    }

    component MetricTile: Panel {
        id: tile
        property string symbol
        property string tone
        property int value
        property string title
        Layout.fillWidth: true
        implicitHeight: tileRow.implicitHeight + 24
        RowLayout {
            id: tileRow
            anchors.fill: parent
            anchors.margins: Theme.spacing
            spacing: 11
            SymbolImage { width: 24; height: 24; symbol: tile.symbol; tone: tile.tone }
            ColumnLayout {
                spacing: 0
                Label {
                    objectName: tile.objectName + "Value"
                    text: tile.value
                    font.pixelSize: Theme.statValueSize
                    font.bold: true
                }
                Label { text: tile.title; font.pixelSize: Theme.captionSize; opacity: 0.6; elide: Text.ElideRight }
            }
            Item { Layout.fillWidth: true }
        }
    }

    component CompactMetric: ColumnLayout {
        id: metric
        property string symbol
        property int value
        property string caption
        Layout.fillWidth: true
        Layout.preferredWidth: 1
        spacing: 3
        RowLayout {
            Layout.alignment: Qt.AlignHCenter
            spacing: Theme.spacingTight
            Label {
                objectName: metric.objectName + "Value"
                text: metric.value
                font.bold: true
            }
            SymbolImage { symbol: metric.symbol; tone: "color" }
        }
        Label {
            objectName: metric.objectName + "Caption"
            Layout.fillWidth: true // lets the cell take its equal share of the row
            horizontalAlignment: Text.AlignHCenter
            text: metric.caption
            font.pixelSize: Theme.captionSize
            opacity: 0.6
        }
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: Theme.spacingLarge

        RowLayout {
            Layout.fillWidth: true
            ColumnLayout {
                spacing: 2
                Label { text: "Ваш прогресс"; font.pixelSize: Theme.headlineSize; font.bold: true }
                Label { text: "Активность за последние 7 дней"; font.pixelSize: Theme.calloutSize; opacity: 0.6 }
            }
            Item { Layout.fillWidth: true }
            RowLayout {
                spacing: Theme.spacingTight
                Label {
                    objectName: "dashboardStreak"
                    text: dashboard.snapshot.streakDays
                    color: Theme.orange
                    font.bold: true
                    HoverHandler { id: streakHover }
                    ToolTip.text: "Серия активных дней"
                    ToolTip.visible: streakHover.hovered
                }
                SymbolImage { symbol: "flame.fill"; tone: "orange" }
            }
        }

        RowLayout {
            Layout.fillWidth: true
            spacing: Theme.spacingMedium
            MetricTile {
                objectName: "todaySavedTile"
                symbol: "plus.circle.fill"
                tone: "blue"
                value: dashboard.snapshot.todaySaved
                title: "Сохранено сегодня"
            }
            MetricTile {
                objectName: "todayReviewedTile"
                symbol: "arrow.triangle.2.circlepath.circle.fill"
                tone: "purple"
                value: dashboard.snapshot.todayReviewed
                title: "Повторено сегодня"
            }
        }

        Panel {
            Layout.fillWidth: true
            Layout.preferredHeight: 170
            ChartView {
                objectName: "activityChart"
                anchors.fill: parent
                anchors.margins: Theme.spacingTight
                antialiasing: true
                backgroundColor: Theme.none
                legend.alignment: Qt.AlignBottom
                legend.labelColor: Theme.text
                legend.font.pixelSize: Theme.captionSize
                margins { left: 4; right: 4; top: 4; bottom: 0 }

                BarSeries {
                    id: activitySeries
                    objectName: "activitySeries"
                    axisX: BarCategoryAxis {
                        objectName: "activityDays"
                        categories: dashboard.days.map(day => day.category)
                        gridVisible: false
                        lineVisible: false
                        labelsFont.pixelSize: Theme.caption2Size
                        labelsColor: Theme.text
                    }
                    axisY: ValueAxis {
                        // Three marks (0, half, top) on an even top, so every mark is a whole number.
                        readonly property int busiest: Math.max(0, ...dashboard.days.map(day => Math.max(day.saved, day.reviewed)))
                        min: 0
                        max: Math.max(2, Math.ceil(busiest / 2) * 2)
                        tickCount: 3
                        labelFormat: "%.0f"
                        labelsFont.pixelSize: Theme.caption2Size
                        labelsColor: Theme.text
                        lineVisible: false
                        gridLineColor: Theme.divider
                    }
                    BarSet {
                        label: "Сохранено"
                        color: dashboard.blue
                        borderColor: color
                        values: dashboard.days.map(day => day.saved)
                    }
                    BarSet {
                        label: "Повторено"
                        color: dashboard.purple
                        borderColor: color
                        values: dashboard.days.map(day => day.reviewed)
                    }
                }
            }
        }

        RowLayout {
            Layout.fillWidth: true
            Layout.leftMargin: Theme.spacingTight
            Layout.rightMargin: Theme.spacingTight
            CompactMetric {
                objectName: "totalCardsMetric"
                symbol: "rectangle.stack.fill"
                value: dashboard.snapshot.totalCards
                caption: "слов в колоде"
            }
            Rectangle { width: 1; height: 28; color: Theme.divider }
            CompactMetric {
                objectName: "dueCardsMetric"
                symbol: "brain.head.profile"
                value: dashboard.dueCount
                caption: "ждут повторения"
            }
            Rectangle { width: 1; height: 28; color: Theme.divider }
            CompactMetric {
                objectName: "streakMetric"
                symbol: "flame.fill"
                value: dashboard.snapshot.streakDays
                caption: dashboard.snapshot.streakCaption
            }
        }

        Item { Layout.fillHeight: true }
    }
}
