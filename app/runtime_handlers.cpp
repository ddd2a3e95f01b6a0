#include "runtime_handlers.h"

#include <QTime>

#include "clock_text.h"
#include "screenshot_export.h"

namespace app {

void Created(post::PostWindow& window)
{
    window.setPeriod(QStringLiteral("时钟7"), 2);
    window.setCaption(QString::fromUtf8(post::kTitle));
}

void Tick(post::PostWindow& window)
{
    const int hour = QTime::currentTime().hour();
    const int minute = QTime::currentTime().minute();
    window.setText(QStringLiteral("编辑框3"), ClockText(hour, minute));
    window.setPeriod(QStringLiteral("时钟7"), 500);
}

post::Handlers RuntimeHandlers()
{
    post::Handlers handlers;
    handlers.created = Created;
    handlers.bound[post::Handler::ClockTick] = [](post::PostWindow& w, const QString&) { Tick(w); };
    handlers.bound[post::Handler::ExportScreenshot] = [](post::PostWindow& w, const QString&) { ExportScreenshot(w); };
    return handlers;
}

}  // namespace app
