// Another application with a text selection, for the selection locator's test: a text
// editor that selects its argument's word, then prints where that selection is on
// screen (Qt's top-left space: x y width height) once its window has the keyboard.
#include <QApplication>
#include <QTextEdit>
#include <QTimer>

#include <cstdio>

int main(int argc, char* argv[])
{
    QApplication application(argc, argv);
    const QString word = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("brown");
    QTextEdit editor;
    editor.setWindowTitle(QStringLiteral("selection-helper"));
    editor.setPlainText(QStringLiteral("The quick brown fox jumps over the lazy dog"));
    editor.resize(500, 200);
    editor.move(200, 150);
    const int start = int(editor.toPlainText().indexOf(word));
    QTextCursor cursor = editor.textCursor();
    cursor.setPosition(start);
    cursor.setPosition(start + int(word.size()), QTextCursor::KeepAnchor);
    editor.setTextCursor(cursor);
    editor.show();
    editor.activateWindow();

    auto* report = new QTimer(&editor);
    QObject::connect(report, &QTimer::timeout, &editor, [&editor, report, start, word] {
        if (!editor.isActiveWindow()) {
            return;
        }
        QTextCursor from = editor.textCursor();
        from.setPosition(start);
        QTextCursor to = from;
        to.setPosition(start + int(word.size()));
        const QRect first = editor.cursorRect(from);
        const QRect last = editor.cursorRect(to);
        const QPoint origin = editor.viewport()->mapToGlobal(first.topLeft());
        std::printf("%d %d %d %d\n", origin.x(), origin.y(), last.left() - first.left(), first.height());
        std::fflush(stdout);
        report->stop();
    });
    report->start(50);
    return application.exec();
}
