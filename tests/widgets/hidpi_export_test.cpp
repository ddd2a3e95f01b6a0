#include <QClipboard>
#include <QTest>

#include "post_window.h"
#include "runtime_handlers.h"
#include "window_picture.h"

// Run with a device pixel ratio of 2: the export still holds one pixel per window point.
class HiDpiExportTest : public QObject {
    Q_OBJECT

private slots:
    void exportIsWindowSizedAtAnyDensity()
    {
        post::PostWindow window(app::RuntimeHandlers());
        window.start();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QCOMPARE(window.devicePixelRatioF(), 2.0);
        app::ExportScreenshot(window);
        const QImage exported = QGuiApplication::clipboard()->image().convertToFormat(QImage::Format_RGB32);
        QCOMPARE(exported.size(), QSize(392, 708));

        // Against the sharp on-screen picture brought down to the same size, the export differs only by resampling.
        const QImage screen = window.grab().toImage().convertToFormat(QImage::Format_RGB32);
        QCOMPARE(screen.size(), QSize(784, 1416));
        const QImage reduced = screen.scaled(392, 708, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        double difference = 0;
        for (int y = 0; y < 708; ++y)
            for (int x = 0; x < 392; ++x) {
                const QRgb a = exported.pixel(x, y), b = reduced.pixel(x, y);
                difference += std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) + std::abs(qBlue(a) - qBlue(b));
            }
        difference /= 392.0 * 708 * 3;
        QVERIFY2(difference < 6.0, qPrintable(QString::number(difference)));
    }
};

QTEST_MAIN(HiDpiExportTest)
#include "hidpi_export_test.moc"
