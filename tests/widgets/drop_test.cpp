/*
 * Drags pictures, files and other data over a PostWindow and checks which boxes change and which
 * stay as they were. Small builders make the QMimeData, and dragAlong() sends it to the window's
 * QWindow as an enter, moves and then a drop or a leave, leaving Qt to find the control under each
 * point. The Answer tells what was accepted, and the boxes are then read back through their bytes
 * or grabbed pixels. The points are window coordinates, so they depend on the page's layout.
 */
#include <QBuffer>
#include <QDragEnterEvent>
#include <QMimeData>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>
#include <QWindow>
#include <memory>
#include <sys/stat.h>
#include <zlib.h>

#include "control_names.h"
#include "edit_box.h"
#include "picture_area.h"
#include "picture_box.h"
#include "post_window.h"
#include "runtime_handlers.h"
#include "shown_window.h"

using namespace post;

namespace {

// The boxes whose picture a drop may change. Shown::pictures() takes its snapshot from this list,
// so a box left out here is not compared.
const QStringList kReplaceable{kCover, kMainPicture, kPostAvatar, kCoverAvatar};

// Window points and the boxes a picture dropped there must fill.
struct Target {
    const char* what;
    QPoint at;
    // The two avatars are listed together, because a drop on either one fills both.
    QStringList fills;
};

// The second target is a label lying over the cover: a drop on it must reach the cover beneath.
const Target kTargets[] = {
    {"cover 背景图", {100, 100}, {kCover}},
    {"cover nickname 透明标签5, lying over the cover", {250, 199}, {kCover}},
    {"main picture 主图", {240, 430}, {kMainPicture}},
    {"cover avatar 图片框3", {341, 216}, {kPostAvatar, kCoverAvatar}},
    {"post avatar 图片框1", {45, 265}, {kPostAvatar, kCoverAvatar}},
};

// Points where every drop is refused.
const std::pair<const char*, QPoint> kRefusingPoints[] = {
    {"status strip 图标框", {300, 12}},     {"heart 图片框2", {98, 599}},
    {"dots 图片框5", {372, 577}},           {"separator line 图片框4", {200, 613}},
    {"post text 编辑框1", {150, 280}},      {"nickname 编辑框2", {150, 247}},
    {"clock 编辑框3", {30, 12}},            {"comment 编辑框5", {200, 633}},
    {"likers 编辑框4", {200, 600}},         {"time label 透明标签7", {110, 570}},
    {"delete label 透明标签1", {190, 570}}, {"bare background", {40, 400}},
};

// A drop is sent only after the last position was accepted, so dropped is never true while taken
// is false. The default value is a full refusal.
struct Answer {
    bool taken = false;    // the last position was accepted: the pointer shows a drop would be taken
    bool dropped = false;  // the drop was accepted
};

// Sends a drag through the window's own dispatch, as the platform does, so the control under each point is
// found the way a real drag finds it: the enter at the first point, a move at each point, then the drop at the
// last, or a leave when the last answer refused it, as a source does.
Answer dragAlong(PostWindow& window, const QList<QPoint>& path, const QMimeData& data,
                 Qt::DropActions actions = Qt::CopyAction | Qt::MoveAction | Qt::LinkAction)
{
    // Null until the window has a native window, so the window passed in must have been shown
    // already.
    QWindow* handle = window.windowHandle();
    QDragEnterEvent enter(path.first(), actions, &data, Qt::LeftButton, Qt::NoModifier);
    // Starts from refused, so that an accepted enter can only be the answer of a receiver.
    enter.ignore();
    QCoreApplication::sendEvent(handle, &enter);
    bool taken = enter.isAccepted();
    // The first point gets both the enter and a move, so a path of one point still sends enter,
    // move and drop.
    for (const QPoint at : path) {
        // The platform sends a move accepted when the last answer was, so only an explicit answer counts.
        QDragMoveEvent move(at, actions, &data, Qt::LeftButton, Qt::NoModifier);
        move.setAccepted(taken);
        QCoreApplication::sendEvent(handle, &move);
        taken = move.isAccepted();
    }
    // Only the answer at the last point decides: an earlier point that accepted does not earn a
    // drop.
    if (!taken) {
        QDragLeaveEvent leave;
        QCoreApplication::sendEvent(handle, &leave);
        return {};
    }
    QDropEvent drop(QPointF(path.last()), actions, &data, Qt::LeftButton, Qt::NoModifier);
    // As with the enter, the drop starts out refused, so acceptance has to come from the window.
    drop.ignore();
    QCoreApplication::sendEvent(handle, &drop);
    // A drop accepted as a move tells the source that it may delete its original.
    if (drop.isAccepted() && drop.dropAction() == Qt::MoveAction)
        qWarning("a drop was taken as a move");
    return {true, drop.isAccepted()};
}

Answer dragAndDrop(PostWindow& window, QPoint at, const QMimeData& data,
                   Qt::DropActions actions = Qt::CopyAction | Qt::MoveAction | Qt::LinkAction)
{
    // A path of one point: the picture enters where it is dropped.
    return dragAlong(window, {at}, data, actions);
}

QImage grabBox(PostWindow& window, const QString& name)
{
    return window.control(name)->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

// JPEG and scaling do not keep colours exact, so each channel may be off by 12: against a red of
// 255, 243 passes and 242 does not.
bool near(QRgb a, QColor b, int tolerance = 12)
{
    return std::abs(qRed(a) - b.red()) <= tolerance && std::abs(qGreen(a) - b.green()) <= tolerance &&
           std::abs(qBlue(a) - b.blue()) <= tolerance;
}

// Samples the diagonal: near the top left corner, in the middle and near the bottom right. In a
// 100 x 50 box these are (2,2), (50,25) and (97,47), so a picture that leaves a corner uncovered
// fails, while the outermost pixels are left out.
bool shows(PostWindow& window, const QString& box, QColor colour)
{
    const QImage image = grabBox(window, box);
    for (const QPoint p : {QPoint(2, 2), QPoint(image.width() / 2, image.height() / 2),
                           QPoint(image.width() - 3, image.height() - 3)}) {
        if (!near(image.pixel(p), colour))
            return false;
    }
    return true;
}

// A picture of one plain colour, so that any part of it can be recognised after scaling or
// cropping. The quality of 95 keeps JPEG colours close enough for near().
QByteArray encoded(QColor colour, const char* format, QSize size = {40, 30})
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, format, 95))
        qFatal("cannot encode %s", format);
    return bytes;
}

// One red pixel: Qt writes no GIF, so it is spelled out (LZW codes clear, 0, end).
QByteArray redGif()
{
    static const unsigned char gif[] = {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0x80, 0, 0, 0xFF, 0, 0, 0, 0, 0,
                                        0x2C, 0, 0, 0, 0, 1, 0, 1, 0, 0, 2, 2, 0x44, 0x01, 0, 0x3B};
    // The length is passed explicitly, because the zero bytes in the data would end a C string
    // early.
    return QByteArray(reinterpret_cast<const char*>(gif), sizeof gif);
}

// Builds one PNG chunk: length, type, data and checksum. The length counts the data alone, while
// the checksum covers type and data, so the 13 bytes of an IHDR become a chunk of 4 + 4 + 13 + 4 =
// 25 bytes.
QByteArray pngChunk(const char* type, const QByteArray& data)
{
    QByteArray chunk;
    const quint32 length = static_cast<quint32>(data.size());
    // PNG stores numbers with the high byte first: a length of 13 is written as 0, 0, 0, 13.
    for (int shift : {24, 16, 8, 0})
        chunk.append(static_cast<char>(length >> shift));
    chunk.append(type, 4).append(data);
    // The inner call sums the type and the outer one carries on from there over the data, which
    // gives the same value as one pass over both.
    const uLong crc = crc32(crc32(0, reinterpret_cast<const Bytef*>(type), 4),
                            reinterpret_cast<const Bytef*>(data.constData()), static_cast<uInt>(data.size()));
    for (int shift : {24, 16, 8, 0})
        chunk.append(static_cast<char>(crc >> shift));
    return chunk;
}

// A well-formed header for 9000 x 9000 pixels, beyond what any box decodes.
QByteArray hugePng()
{
    QByteArray ihdr;
    // Width and height, high byte first: 9000 is 0x2328 and becomes 00 00 23 28. Together they
    // claim 81 million pixels.
    for (quint32 v : {9000u, 9000u})
        for (int shift : {24, 16, 8, 0})
            ihdr.append(static_cast<char>(v >> shift));
    // Bit depth 8 and colour type 6 (RGB with alpha), then the standard compression and filter
    // methods and no interlacing.
    ihdr.append(char(8)).append(char(6)).append(char(0)).append(char(0)).append(char(0));
    // The end chunk follows the header directly, with no pixel data between them, so the file
    // stays tiny whatever size it claims.
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + pngChunk("IHDR", ihdr) + pngChunk("IEND", {});
}

std::unique_ptr<QMimeData> withUrls(const QList<QUrl>& urls)
{
    auto data = std::make_unique<QMimeData>();
    data->setUrls(urls);
    return data;
}

std::unique_ptr<QMimeData> withData(const QString& format, const QByteArray& bytes)
{
    auto data = std::make_unique<QMimeData>();
    data->setData(format, bytes);
    return data;
}

// A web page's image as Chromium's browsers drag it: the address (which the X11 platform also lists as
// text/uri-list, read from text/x-moz-url), the page's markup, the direct-save offer and the picture's bytes
// untyped; no image type.
std::unique_ptr<QMimeData> fromBrowser(const QByteArray& bytes)
{
    const QString address = QStringLiteral("https://example.org/photos/picture.png");
    auto data = std::make_unique<QMimeData>();
    const QString mozUrl = address + QStringLiteral("\npicture");
    // This format is the address, a line break and the title in UTF-16, hence two bytes for each
    // unit of the string.
    data->setData(QStringLiteral("text/x-moz-url"),
                  QByteArray(reinterpret_cast<const char*>(mozUrl.utf16()), mozUrl.size() * 2));
    data->setUrls({QUrl(address)});
    data->setText(address);
    data->setHtml(QStringLiteral("<img src=\"%1\">").arg(address));
    data->setData(QStringLiteral("XdndDirectSave0"), "picture.png");
    // The only entry that holds the picture itself. The address is not a local file, so a drop has
    // to find the image in these untyped bytes.
    data->setData(QStringLiteral("application/octet-stream"), bytes);
    return data;
}

}  // namespace

class DropTest : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;

    // Writes into a folder that lives as long as the test object, and replaces any earlier file of
    // the same name. The file is closed on return, so its bytes are written out before a drop
    // reads them.
    QString file(const QString& name, const QByteArray& bytes)
    {
        const QString path = dir_.filePath(name);
        QFile out(path);
        // A short write counts as failure too, since a truncated picture would make a later check
        // fail for the wrong reason.
        if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size())
            qFatal("cannot write %s", qPrintable(path));
        return path;
    }

    struct Shown : ShownWindow {
        // A snapshot of the bytes by box name, taken before a drag and compared with the state
        // after it.
        std::map<QString, picture::PictureBytes> pictures() const
        {
            std::map<QString, picture::PictureBytes> all;
            for (const QString& name : kReplaceable)
                all[name] = window.pictureBox(name)->pictureBytes();
            return all;
        }
        // The same for the texts, so that a drop inserted as text into an edit box is noticed.
        std::map<QString, QString> texts() const
        {
            std::map<QString, QString> all;
            for (const QString name :
                 {kPostText, kNickname, kClockText, kLikers, kFirstComment, kSecondComment, kThirdComment})
                all[name] = window.text(name);
            return all;
        }
    };

private slots:
    void aDroppedPictureFillsTheBoxesAChoiceInTheDialogWould_data()
    {
        QTest::addColumn<QPoint>("at");
        QTest::addColumn<QStringList>("fills");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QColor>("colour");
        // Ten kinds of drag on five targets make fifty rows. The image/gif row has to be red,
        // since redGif() can give no other colour.
        const std::pair<const char*, QColor> kinds[] = {
            {"png file", Qt::red},           {"jpeg file", Qt::blue},         {"file among several urls", Qt::green},
            {"image/png", Qt::magenta},      {"image/jpeg", Qt::cyan},        {"image/bmp", Qt::yellow},
            {"image/gif", Qt::red},          {"application/x-qt-image", Qt::darkGreen},
            {"png from a browser", Qt::darkBlue}, {"jpeg from a browser", Qt::darkMagenta},
        };
        for (const Target& target : kTargets)
            for (const auto& [kind, colour] : kinds)
                QTest::addRow("%s on the %s", kind, target.what) << target.at << target.fills << kind << colour;
    }

    void aDroppedPictureFillsTheBoxesAChoiceInTheDialogWould()
    {
        QFETCH(QPoint, at);
        QFETCH(QStringList, fills);
        QFETCH(QString, kind);
        QFETCH(QColor, colour);
        std::unique_ptr<QMimeData> data;
        if (kind == "png file") {
            // The extension is wrong on purpose: PNG bytes in a .jpg file here and JPEG bytes in a
            // .png file below, so the content must decide how they are read.
            data = withUrls({QUrl::fromLocalFile(file("drop.jpg", encoded(colour, "PNG")))});
        } else if (kind == "jpeg file") {
            data = withUrls({QUrl::fromLocalFile(file("drop.png", encoded(colour, "JPG")))});
        } else if (kind == "file among several urls") {
            // The web address comes first and must be passed over; the first local file is the one
            // that counts. The second file is black, so taking the wrong one shows.
            data = withUrls({QUrl(QStringLiteral("https://example.org/a.png")),
                             QUrl::fromLocalFile(file("first.png", encoded(colour, "PNG"))),
                             QUrl::fromLocalFile(file("second.png", encoded(Qt::black, "PNG")))});
        } else if (kind == "image/png") {
            data = withData(kind, encoded(colour, "PNG"));
        } else if (kind == "image/jpeg") {
            data = withData(kind, encoded(colour, "JPG"));
        } else if (kind == "image/bmp") {
            data = withData(kind, encoded(colour, "BMP"));
        } else if (kind == "image/gif") {
            data = withData(kind, redGif());
        } else if (kind == "png from a browser") {
            data = fromBrowser(encoded(colour, "PNG"));
        } else if (kind == "jpeg from a browser") {
            data = fromBrowser(encoded(colour, "JPG"));
        } else {
            // The remaining kind is an image handed over as a QImage, with no encoded bytes at
            // all.
            data = std::make_unique<QMimeData>();
            QImage image(50, 20, QImage::Format_ARGB32);
            image.fill(colour);
            data->setImageData(image);
        }
        Shown s;
        const auto before = s.pictures();
        const Answer answer = dragAndDrop(s.window, at, *data);
        QVERIFY(answer.taken);
        QVERIFY(answer.dropped);
        // Several local files dropped onto the picture area become its set, the first leading, once they are read.
        const bool set = kind == "file among several urls" && fills.contains(kMainPicture);
        if (set) {
            const PictureArea& area = *s.window.pictureArea(kMainPicture);
            // Two and not three, because the web address adds no picture to the set.
            QTRY_COMPARE(area.count(), 2);
            QVERIFY(near(area.cell(0)->grab().toImage().pixel(37, 37), colour));
            QVERIFY(near(area.cell(1)->grab().toImage().pixel(37, 37), Qt::black));
        }
        // Boxes named in fills must show the colour, and the others must still hold the bytes they
        // had before. For a set the main picture is left out, as its cells were checked above.
        for (const QString& box : kReplaceable) {
            if (set && box == kMainPicture)
                continue;
            if (fills.contains(box))
                QVERIFY2(shows(s.window, box, colour), qPrintable(box));
            else
                QVERIFY2(s.window.pictureBox(box)->pictureBytes() == before.at(box), qPrintable(box));
        }
        // The avatars hold the same bytes, as after the dialog's choice.
        QCOMPARE(s.window.pictureBox(kPostAvatar)->pictureBytes(), s.window.pictureBox(kCoverAvatar)->pictureBytes());
    }

    void everythingElseRefusesDrops_data()
    {
        QTest::addColumn<QPoint>("at");
        for (const auto& [what, at] : kRefusingPoints)
            QTest::newRow(what) << at;
    }

    void everythingElseRefusesDrops()
    {
        QFETCH(QPoint, at);
        Shown s;
        const auto pictures = s.pictures();
        const auto texts = s.texts();
        // Both drags hold a picture that the boxes in kTargets accept, so a refusal here is due to
        // the place and not to the data.
        std::unique_ptr<QMimeData> drags[] = {withUrls({QUrl::fromLocalFile(file("red.png", encoded(Qt::red, "PNG")))}),
                                              withData(QStringLiteral("image/png"), encoded(Qt::red, "PNG"))};
        for (const auto& data : drags) {
            // Text too, as file managers and browsers add: an edit box would insert it if it took the drop.
            data->setText(QStringLiteral("dropped text"));
            const Answer answer = dragAndDrop(s.window, at, *data);
            QVERIFY(!answer.taken);
            QVERIFY(!answer.dropped);
        }
        // Compared once after both drags, which went to the same window: neither may have changed
        // anything.
        QVERIFY(s.pictures() == pictures);
        QVERIFY(s.texts() == texts);
    }

    void aDragIsAnsweredAtEveryPointItPasses_data()
    {
        QTest::addColumn<QList<QPoint>>("path");
        QTest::addColumn<bool>("taken");
        QTest::addColumn<QString>("fills");
        QTest::newRow("in over the bare page, on to the cover")
            << QList<QPoint>{{5, 228}, {5, 200}, {100, 100}} << true << QString(kCover);
        QTest::newRow("in over the post text, on to the main picture")
            << QList<QPoint>{{150, 280}, {240, 430}} << true << QString(kMainPicture);
        QTest::newRow("over the cover nickname, on to the cover avatar")
            << QList<QPoint>{{250, 199}, {341, 216}} << true << QString(kCoverAvatar);
        // Leaves a box that accepts and ends on one that does not. The earlier yes must not carry
        // over to the last point.
        QTest::newRow("over the cover, on to the heart") << QList<QPoint>{{100, 100}, {98, 599}} << false << QString();
        QTest::newRow("over the main picture, on to the nickname")
            << QList<QPoint>{{240, 430}, {150, 247}} << false << QString();
    }

    void aDragIsAnsweredAtEveryPointItPasses()
    {
        QFETCH(QList<QPoint>, path);
        QFETCH(bool, taken);
        QFETCH(QString, fills);
        Shown s;
        const auto before = s.pictures();
        const auto data = withData(QStringLiteral("image/png"), encoded(Qt::red, "PNG"));
        const Answer answer = dragAlong(s.window, path, *data);
        QCOMPARE(answer.taken, taken);
        QCOMPARE(answer.dropped, taken);
        // fills names a single box, but a drop on the cover avatar changes the post avatar too, so
        // that one is exempt from the check for unchanged bytes.
        for (const QString& box : kReplaceable) {
            if (box == fills)
                QVERIFY2(shows(s.window, box, Qt::red), qPrintable(box));
            else if (!(fills == kCoverAvatar && box == kPostAvatar))
                QVERIFY2(s.window.pictureBox(box)->pictureBytes() == before.at(box), qPrintable(box));
        }
    }

    void editBoxesTakeNoDropsThemselves()
    {
        PostWindow window;
        for (const QString name :
             {kPostText, kNickname, kClockText, kLikers, kFirstComment, kSecondComment, kThirdComment}) {
            QWidget* editor = window.editBox(name)->editor();
            QVERIFY2(!editor->acceptDrops(), qUtf8Printable(name));
            // An edit widget has inner widgets, such as its viewport. One that accepted drops
            // would be found under the pointer before any of its parents and would take the drag
            // itself.
            for (const QWidget* inner : editor->findChildren<QWidget*>())
                QVERIFY2(!inner->acceptDrops(), qUtf8Printable(name));
        }
    }

    void dragsWithoutAPictureAreRefusedAsTheyEnter_data()
    {
        QTest::addColumn<QString>("format");
        QTest::addColumn<QByteArray>("bytes");
        // These rows can be judged from the formats and addresses alone, so the refusal has to
        // come while the drag is still moving.
        QTest::newRow("a path as text") << "text/plain" << QByteArray("/tmp/picture.png");
        QTest::newRow("a web address only") << "text/uri-list" << QByteArray("https://example.org/picture.png\r\n");
        // The scheme is file, but the host names another machine, so the scheme alone must not be
        // enough.
        QTest::newRow("a file on another machine") << "text/uri-list" << QByteArray("file://elsewhere.example/p.png\r\n");
        QTest::newRow("html") << "text/html" << QByteArray("<img src=\"picture.png\">");
        QTest::newRow("an image format the decoders do not read") << "image/webp" << QByteArray("RIFF....WEBP");
    }

    void dragsWithoutAPictureAreRefusedAsTheyEnter()
    {
        QFETCH(QString, format);
        QFETCH(QByteArray, bytes);
        Shown s;
        const auto pictures = s.pictures();
        const auto data = withData(format, bytes);
        // The point lies on the cover, which takes pictures, so here the data is the reason for
        // the refusal.
        const Answer answer = dragAndDrop(s.window, {100, 100}, *data);
        QVERIFY(!answer.taken);
        QVERIFY(!answer.dropped);
        QVERIFY(s.pictures() == pictures);
    }

    // Unlike the rows refused on entering, these look like a picture until they are read: the drag
    // is accepted and only the drop is turned down.
    void aDropThatWouldShowNoPictureLeavesEveryBoxAsItWas_data()
    {
        QTest::addColumn<QString>("kind");
        for (const char* kind : {"folder", "fifo", "device", "missing file", "empty file", "text file",
                                 "file over the size limit", "picture over the pixel limit", "undecodable image/png",
                                 "unreadable file, unreadable image data", "browser bytes that are no picture",
                                 "browser bytes of a picture cut short", "browser bytes over the pixel limit",
                                 "browser bytes empty"})
            QTest::newRow(kind) << kind;
    }

    void aDropThatWouldShowNoPictureLeavesEveryBoxAsItWas()
    {
        QFETCH(QString, kind);
        std::unique_ptr<QMimeData> data;
        if (kind == "folder") {
            data = withUrls({QUrl::fromLocalFile(dir_.path())});
        } else if (kind == "fifo") {
            const QString path = dir_.filePath(QStringLiteral("fifo"));
            // The folder is shared by all rows, so an existing pipe is used again. Opening a pipe
            // for reading waits for a writer, and there is none, so code that tried to read it
            // would hang the test.
            QVERIFY(QFile::exists(path) || ::mkfifo(QFile::encodeName(path).constData(), 0600) == 0);
            data = withUrls({QUrl::fromLocalFile(path)});
        } else if (kind == "device") {
            // This device never runs out of bytes, so reading it to the end would not finish.
            data = withUrls({QUrl::fromLocalFile(QStringLiteral("/dev/zero"))});
        } else if (kind == "missing file") {
            data = withUrls({QUrl::fromLocalFile(dir_.filePath(QStringLiteral("gone.png")))});
        } else if (kind == "empty file") {
            data = withUrls({QUrl::fromLocalFile(file("empty.png", {}))});
        } else if (kind == "text file") {
            data = withUrls({QUrl::fromLocalFile(file("text.jpg", "not a picture at all"))});
        } else if (kind == "file over the size limit") {
            // Sparse: the size alone is refused, before a byte is read.
            const QString path = dir_.filePath(QStringLiteral("huge.png"));
            QFile huge(path);
            // One byte more than 2^30, which makes 1,073,741,825 bytes.
            QVERIFY(huge.open(QIODevice::WriteOnly) && huge.resize((qint64{1} << 30) + 1));
            data = withUrls({QUrl::fromLocalFile(path)});
        } else if (kind == "picture over the pixel limit") {
            data = withUrls({QUrl::fromLocalFile(file("huge-pixels.png", hugePng()))});
        } else if (kind == "undecodable image/png") {
            // Begins with the PNG signature and breaks off before any chunk, so it passes a look
            // at the first bytes and fails in decoding.
            data = withData(QStringLiteral("image/png"), "\x89PNG\r\n\x1a\n but no more");
        } else if (kind == "browser bytes that are no picture") {
            data = fromBrowser("<html>an error page</html>");
        } else if (kind == "browser bytes of a picture cut short") {
            // The signature takes 8 bytes and the header chunk 25, so a cut at 40 falls 7 bytes
            // into the next chunk: the size can be read, the pixels cannot.
            data = fromBrowser(encoded(Qt::red, "PNG").left(40));
        } else if (kind == "browser bytes over the pixel limit") {
            data = fromBrowser(hugePng());
        } else if (kind == "browser bytes empty") {
            data = fromBrowser({});
        } else {
            // Two sources that both fail: the file does not exist, and the image data offered
            // beside it cannot be decoded. Going from one to the other must still end in a
            // refusal.
            data = withUrls({QUrl::fromLocalFile(dir_.filePath(QStringLiteral("gone.png")))});
            data->setData(QStringLiteral("image/jpeg"), "\xFF\xD8 not a jpeg");
        }
        for (const Target& target : kTargets) {
            // A new window for each target, so that what one drop does cannot hide or cause a
            // failure at the next.
            Shown s;
            const auto pictures = s.pictures();
            const Answer answer = dragAndDrop(s.window, target.at, *data);
            QVERIFY2(answer.taken, target.what);  // worth a drop, as far as the drag could tell
            QVERIFY2(!answer.dropped, target.what);
            QVERIFY2(s.pictures() == pictures, target.what);
            // Equal bytes do not show that the decoded picture is still there, so that is checked
            // too.
            for (const QString& box : kReplaceable)
                QVERIFY2(s.window.pictureBox(box)->picture().has_value(), qPrintable(box));
        }
    }

    void aDropIsTakenAsACopyNeverAMove_data()
    {
        QTest::addColumn<int>("actions");
        QTest::addColumn<bool>("taken");
        QTest::newRow("copy or move") << int(Qt::CopyAction | Qt::MoveAction) << true;
        // A link is enough to take the picture, since like a copy it leaves the original with its
        // source. Only a drag that offers nothing but a move is refused.
        QTest::newRow("link only") << int(Qt::LinkAction) << true;
        QTest::newRow("move only") << int(Qt::MoveAction) << false;
    }

    void aDropIsTakenAsACopyNeverAMove()
    {
        QFETCH(int, actions);
        QFETCH(bool, taken);
        Shown s;
        const auto data = withUrls({QUrl::fromLocalFile(file("red.png", encoded(Qt::red, "PNG")))});
        const Answer answer = dragAndDrop(s.window, {100, 100}, *data, Qt::DropActions(actions));
        QCOMPARE(answer.taken, taken);
        QCOMPARE(answer.dropped, taken);
        // For the refused row this demands that the cover is not red, which works because the
        // built-in cover is not plain red.
        QCOMPARE(shows(s.window, kCover, Qt::red), taken);
    }
};

QTEST_MAIN(DropTest)
#include "drop_test.moc"
