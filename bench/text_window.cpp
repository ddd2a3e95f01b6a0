// The start-up floor for any window that shows Chinese: the empty reference window with one line of text in the
// post's CJK face, so fontconfig's start and the face's loading are in it too.
#include <QApplication>
#include <QLabel>
#include <QScreen>
#include <QWidget>

int main(int argc, char* argv[])
{
    QApplication application(argc, argv);
    QWidget window(nullptr, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    window.setFixedSize(392, 708);
    QLabel line(QString::fromUtf8("今天拍的片子被狗吃了，不用修了"), &window);
    QFont font(QStringLiteral("WenQuanYi Micro Hei"));
    font.setPixelSize(19);
    line.setFont(font);
    // Where the post's text stands, so the probe can ask for the line itself to be painted.
    line.setGeometry(84, 263, 296, 50);
    QPoint corner;
    if (argc == 3) {
        // Placed by the caller, so measured windows never overlap.
        corner = QPoint(QString::fromLocal8Bit(argv[1]).toInt(), QString::fromLocal8Bit(argv[2]).toInt());
    } else if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->geometry();
        corner = QPoint(area.x() + (area.width() - 392) / 2, area.y() + (area.height() - 708) / 2);
    }
    window.move(corner);
    window.show();
    return QApplication::exec();
}
