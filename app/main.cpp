#include <QApplication>
#include <cstdio>
#include <cstdlib>

#include "runtime_handlers.h"

namespace {

bool starting = true;

// Qt ends the process on a fatal start-up error (no display, no platform plugin); say what failed first.
void reportStartFailure(QtMsgType type, const QMessageLogContext&, const QString& message)
{
    std::fprintf(stderr, "%s\n", qPrintable(message));
    if (type == QtFatalMsg && starting) {
        std::fprintf(stderr, "varo-post: loading the start window failed\n");
        std::_Exit(-1);
    }
}

}  // namespace

int main(int argc, char* argv[])
{
    const QtMessageHandler defaultHandler = qInstallMessageHandler(reportStartFailure);
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("varo-post"));
    QApplication::setDesktopFileName(QStringLiteral("varo-post"));

    post::PostWindow window(app::RuntimeHandlers());
    starting = false;
    qInstallMessageHandler(defaultHandler);
    window.start();
    return QApplication::exec();
}
