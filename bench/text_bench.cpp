// Text edits: one keystroke in the nickname box until the nickname drawn over the cover has been repainted,
// and one tick of the status clock, the only work an untouched window does.
#include <QApplication>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <benchmark/benchmark.h>

#include "control_names.h"
#include "edit_box.h"
#include "runtime_handlers.h"
#include "shown_window.h"
#include "support.h"
#include "transparent_label.h"

namespace {

// Counts the paints a widget receives.
class PaintCounter : public QObject {
public:
    explicit PaintCounter(QWidget* widget) : widget_(widget) { widget->installEventFilter(this); }
    ~PaintCounter() override { widget_->removeEventFilter(this); }
    long paints = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        return false;
    }

private:
    QWidget* widget_;
};

QString Nickname(int length)
{
    const QString pattern = QStringLiteral("Varo摄影小王");
    QString text;
    text.reserve(length);
    while (text.size() < length)
        text += pattern.left(length - text.size());
    return text;
}

void Press(QWidget* editor, Qt::Key key, const QString& text)
{
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    QApplication::sendEvent(editor, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
    QApplication::sendEvent(editor, &release);
}

// Typing and erasing in turn keeps the length fixed; `settle` also runs the editor's own deferred repaint.
void Keystroke(benchmark::State& state, bool settle)
{
    post::PostWindow& window = bench::ShownWindow();
    post::EditBox* box = window.editBox(post::kNickname);
    QWidget* editor = box->editor();
    box->setText(Nickname(static_cast<int>(state.range(0))));
    editor->setFocus(Qt::MouseFocusReason);
    if (auto* plain = qobject_cast<QPlainTextEdit*>(editor))
        plain->moveCursor(QTextCursor::End);
    QCoreApplication::processEvents();

    PaintCounter counter(window.label(post::kCoverNickname));
    bool type = true;
    for (auto _ : state) {
        if (type)
            Press(editor, Qt::Key_A, QStringLiteral("a"));
        else
            Press(editor, Qt::Key_Backspace, QString());
        type = !type;
        if (settle)
            QCoreApplication::sendPostedEvents();
    }
    if (window.text(post::kCoverNickname) != window.text(post::kNickname))
        state.SkipWithError("the cover nickname does not follow the nickname box");
    state.counters["label_paints_per_key"] =
        benchmark::Counter(static_cast<double>(counter.paints) / static_cast<double>(state.iterations()));
    state.SetComplexityN(state.range(0));
    editor->clearFocus();
    box->setText(QStringLiteral("Varo"));
    QCoreApplication::processEvents();
}

// What the window spends every half second while nobody touches it.
void ClockTick(benchmark::State& state)
{
    post::PostWindow& window = bench::ShownWindow();
    for (auto _ : state) {
        app::Tick(window);
        QCoreApplication::sendPostedEvents();
    }
    // The first tick set a half-second period; the benchmark's window keeps its clock stopped.
    window.setPeriod(post::kClockTimer, 0);
}

}  // namespace

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    bench::ShownWindow();
    // The lengths become the last part of each name: keystroke/label/4 and so on.
    bench::Wall(benchmark::RegisterBenchmark("keystroke/label", Keystroke, false)->Arg(4)->Arg(100)->Arg(10000));
    bench::Wall(benchmark::RegisterBenchmark("keystroke/settled", Keystroke, true)->Arg(4)->Arg(100)->Arg(10000));
    bench::Wall(benchmark::RegisterBenchmark("clock/tick", ClockTick));
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    bench::CloseShownWindow();
    return 0;
}
