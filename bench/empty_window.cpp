// The reference for start-up and idle figures: an empty frameless window of the post window's size and flags.
#include <QApplication>
#include <QScreen>
#include <QWidget>

int main(int argc, char* argv[])
{
    QApplication application(argc, argv);
    QWidget window(nullptr, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    window.setFixedSize(392, 708);
    QPoint corner;
    if (argc == 3) {
        // Placed by the caller, so two measured windows never overlap.
        corner = QPoint(QString::fromLocal8Bit(argv[1]).toInt(), QString::fromLocal8Bit(argv[2]).toInt());
    } else if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->geometry();
        corner = QPoint(area.x() + (area.width() - 392) / 2, area.y() + (area.height() - 708) / 2);
    }
    window.move(corner);
    window.show();
    return QApplication::exec();
}
