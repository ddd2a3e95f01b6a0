#include <QApplication>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>

#include "build_ahead.h"
#include "clipboard_keeper.h"
#include "display_platform.h"
#include "font_configuration.h"
#include "freed_memory.h"
#include "post_actions.h"
#include "quit_signals.h"
#include "runtime_handlers.h"
#include "translations.h"

namespace {

bool starting = true;

// Qt ends the process on a fatal start-up error (no display, no platform plugin); say what failed first. Formatted
// as Qt's own handler does, with the category.
void reportStartFailure(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, message)));
    if (type == QtFatalMsg && starting) {
        std::fprintf(stderr, "varo-post: loading the start window failed\n");
        std::_Exit(-1);
    }
}

}  // namespace

int main(int argc, char* argv[])
{
    app::ReturnLargeBlocksWhenFreed();
    app::PrepareDisplayPlatform();
    const QtMessageHandler defaultHandler = qInstallMessageHandler(reportStartFailure);
    // After the environment is settled, which no thread may read while it changes.
    const post::FontConfiguration fonts;
    QApplication application(argc, argv);
    post::AddShippedFaces();
    app::QuitOnTerminationSignals();
    // Once Qt has its display, while the window's build waits on the accessibility bus; decoding the artwork
    // earlier would slow Qt's own start.
    const post::BuildAhead ahead;
    QApplication::setApplicationName(QStringLiteral("varo-post"));
    QApplication::setDesktopFileName(QStringLiteral("example.varo.Post"));
    app::InstallTranslations(application);

    std::unique_ptr<post::PostWindow> window;
    try {
        window = std::make_unique<post::PostWindow>(app::RuntimeHandlers());
    } catch (const std::exception& error) {
        std::fprintf(stderr, "varo-post: loading the start window failed: %s\n", error.what());
        return -1;
    }
    starting = false;
    qInstallMessageHandler(defaultHandler);
    window->start();
    // Once the window shows, so that a message about a post that fails to open stands over the sample post.
    if (const QString post = app::PostFileArgument(QApplication::arguments()); !post.isEmpty())
        QTimer::singleShot(0, window.get(), [&window, post] { app::OpenPostFile(*window, post); });
    const int status = QApplication::exec();
    app::KeepClipboardAfterExit();
    return status;
}
