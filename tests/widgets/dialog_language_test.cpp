/*
 * Checks the words, name filters and column widths of the dialog that opens pictures, under
 * several locales. Each dialog test installs the catalogues for a locale on qApp, then opens the
 * dialog, either by double-clicking the cover or straight from MakeFileDialog(), and reads its
 * widgets. Translators are state of the whole application, so cleanup() removes them before the
 * next data row. The dialog reached through the cover is modal, so a timer queued before the click
 * does the reading.
 */
#include <QAction>
#include <QApplication>
#include <QDialogButtonBox>
#include <QFile>
#include <QFileDialog>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QStyle>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTranslator>
#include <QTreeView>

#include "common_dialog.h"
#include "control_names.h"
#include "picture_operations.h"
#include "post_window.h"
#include "runtime_handlers.h"
#include "translations.h"

using namespace post;

namespace {

// "打开(&O)" and "&Open" both read as the user sees them: without the mnemonic marks.
QString shown(QString text)
{
    // The mark in brackets has to go first, as a whole. Removing the ampersand first would turn
    // "打开(&O)" into "打开(O)", which this pattern no longer matches.
    text.remove(QRegularExpression(QStringLiteral("\\(&.\\)")));
    text.remove(u'&');
    return text.trimmed();
}

// Copies of what the dialog showed, since the dialog is closed by the time a test looks at them.
// They stay empty if it never appeared.
struct DialogWords {
    QString title, accept, cancel, fileNameLabel, renameAction, newFolderAction;
    QStringList filters;
    QString chosenFilter;
};

// Opens the open dialog the way the user does, by double-clicking the cover, and reads it before cancelling.
DialogWords wordsOfTheOpenDialog()
{
    PostWindow window(app::RuntimeHandlers());
    window.start();
    DialogWords words;
    bool seen = false;
    // Queued before the double click, because that call does not return until the dialog has
    // closed; the timer fires inside the dialog's own event loop. The locals captured by reference
    // are still alive then.
    QTimer::singleShot(0, [&] {
        // Polls until the dialog is the active modal window. A failure here returns from the
        // lambda only, leaving seen false for the warning below.
        QTRY_VERIFY(qobject_cast<QFileDialog*>(QApplication::activeModalWidget()) != nullptr);
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        auto* buttons = dialog->findChild<QDialogButtonBox*>();
        words.title = dialog->windowTitle();
        words.accept = shown(buttons->button(QDialogButtonBox::Open)->text());
        words.cancel = shown(buttons->button(QDialogButtonBox::Cancel)->text());
        // This name and the two action names below are object names inside Qt's own file dialog.
        words.fileNameLabel = shown(dialog->findChild<QLabel*>(QStringLiteral("fileNameLabel"))->text());
        words.renameAction = shown(dialog->findChild<QAction*>(QStringLiteral("qt_rename_action"))->text());
        words.newFolderAction = shown(dialog->findChild<QAction*>(QStringLiteral("qt_new_folder_action"))->text());
        words.filters = dialog->nameFilters();
        words.chosenFilter = dialog->selectedNameFilter();
        seen = true;
        // Ends the modal loop without choosing a file, which lets the double click below return.
        dialog->reject();
    });
    QWidget* cover = window.control(kCover);
    QTest::mouseDClick(cover, Qt::LeftButton, {}, QPoint(100, 60));
    if (!seen)
        qWarning("the open dialog did not show");
    return words;
}

void removeTranslations()
{
    // findChildren() returns a list of its own, so deleting the translators does not disturb the
    // loop. It reaches only those with qApp as an ancestor.
    for (QTranslator* translator : qApp->findChildren<QTranslator*>())
        delete translator;  // a translator leaves the application as it goes
}

}  // namespace

class DialogLanguageTest : public QObject {
    Q_OBJECT
private slots:
    // Qt Test calls this after each data row, and also after a failed one, so no row inherits the
    // language of the one before.
    void cleanup() { removeTranslations(); }

    void the_tools_own_catalogue_is_built_in()
    {
        QVERIFY(QFile::exists(QStringLiteral(":/i18n/varo-post_zh.qm")));
    }

    void the_open_dialog_speaks_the_locales_language_data()
    {
        QTest::addColumn<QString>("locale");
        // The number InstallTranslations() must return: 2 for Chinese, 0 where the English texts
        // in the code are shown as they are.
        QTest::addColumn<int>("catalogues");
        QTest::addColumn<QStringList>("words");
        QTest::newRow("Simplified Chinese") << QStringLiteral("zh_CN") << 2
            << QStringList{"打开", "打开", "取消", "文件名称：", "重命名", "新建文件夹"};
        QTest::newRow("English") << QStringLiteral("en_US") << 0
            << QStringList{"Open", "Open", "Cancel", "File name:", "Rename", "New Folder"};
        QTest::newRow("English for a language without translations") << QStringLiteral("eu_ES") << 0
            << QStringList{"Open", "Open", "Cancel", "File name:", "Rename", "New Folder"};
    }

    void the_open_dialog_speaks_the_locales_language()
    {
        QFETCH(QString, locale);
        QFETCH(int, catalogues);
        QFETCH(QStringList, words);
        QCOMPARE(app::InstallTranslations(*qApp, QLocale(locale)), catalogues);
        const DialogWords seen = wordsOfTheOpenDialog();
        // The order must match the words column: title, accept, cancel, file name label, rename,
        // new folder. Title and accept button share a word, hence the repeated first entry.
        QCOMPARE((QStringList{seen.title, seen.accept, seen.cancel, seen.fileNameLabel, seen.renameAction,
                              seen.newFolderAction}),
                 words);
    }

    void the_open_dialog_lists_jpeg_files_first_then_every_picture_then_every_file_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QStringList>("filters");
        const QString pictures = QStringLiteral(" (*.jpg *.jpeg *.png *.bmp *.gif *.ico *.cur *.pcx)");
        QTest::newRow("Simplified Chinese") << QStringLiteral("zh_CN")
            << QStringList{"图片文件 (*.jpg)", "所有图片" + pictures, "所有文件 (*)"};
        // Traditional Chinese is expected to show the same simplified texts.
        QTest::newRow("Traditional Chinese") << QStringLiteral("zh_TW")
            << QStringList{"图片文件 (*.jpg)", "所有图片" + pictures, "所有文件 (*)"};
        QTest::newRow("English") << QStringLiteral("en_US")
            << QStringList{"图片文件 (*.jpg)", "All pictures" + pictures, "All files (*)"};
    }

    void the_open_dialog_lists_jpeg_files_first_then_every_picture_then_every_file()
    {
        QFETCH(QString, locale);
        QFETCH(QStringList, filters);
        app::InstallTranslations(*qApp, QLocale(locale));
        const DialogWords seen = wordsOfTheOpenDialog();
        QCOMPARE(seen.filters, filters);
        // The JPEG filter is listed first and must also be the one selected on opening.
        QCOMPARE(seen.chosenFilter, filters.constFirst());
    }

    // Under the process's own locale (this test runs under C.UTF-8 and zh_CN.UTF-8), with the faces installed:
    // the sizes, types and dates of the pictures the dialog lists are drawn whole, none beyond the view's edge.
    void the_detail_columns_show_their_texts_whole()
    {
        app::InstallTranslations(*qApp, QLocale::system());
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        // Sizes from a few bytes to about a gigabyte give the size column short and long texts.
        // The text file is there to be filtered out.
        const std::pair<const char*, qint64> files[] = {
            {"photo.jpg", 27'555},        {"portrait.png", 1'048'000},  {"scan.bmp", 1'048'000'000},
            {"icon.ico", 1'023},          {"pointer.cur", 5'000},       {"old.pcx", 99'999},
            {"moving.gif", 999'999'999}, {"notes.txt", 10}};
        for (const auto& [name, size] : files) {
            QFile file(folder.filePath(QString::fromLatin1(name)));
            QVERIFY(file.open(QIODevice::WriteOnly));
            QVERIFY(file.resize(size));  // sparse: no disk is taken
        }
        QVERIFY(QDir(folder.path()).mkdir(QStringLiteral("folder")));

        DialogSettings settings;
        settings.filter = OpenDialogFilter();
        settings.initialDirectory = folder.path() + u'/';
        const std::unique_ptr<QFileDialog> dialog = MakeFileDialog(nullptr, settings);
        dialog->setViewMode(QFileDialog::Detail);
        // Entry 1 is the filter for all pictures. The JPEG filter would list only photo.jpg and
        // the folder.
        dialog->selectNameFilter(DialogFilters(OpenDialogFilter()).value(1));
        dialog->show();
        QVERIFY(QTest::qWaitForWindowExposed(dialog.get()));
        auto* view = dialog->findChild<QTreeView*>(QStringLiteral("treeView"));
        QVERIFY(view);
        QAbstractItemModel* model = view->model();
        const QModelIndex root = view->rootIndex();
        // The file model reads sizes and types on a thread of its own.
        auto typesRead = [&] {
            // Seven pictures and the folder make eight rows; the text file is hidden by the
            // filter. Until all are listed, the widths below would be checked on a partial list.
            if (model->rowCount(root) != 8)
                return false;
            for (int row = 0; row < model->rowCount(root); ++row) {
                if (model->index(row, 2, root).data().toString().isEmpty())
                    return false;
            }
            return true;
        };
        QTRY_VERIFY_WITH_TIMEOUT(typesRead(), 10000);

        // The view leaves this margin on each side of a cell's text: with a margin of 3, a cell
        // 100 px wide has room for 94.
        const int margin = view->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view) + 1;
        for (int row = 0; row < model->rowCount(root); ++row) {
            // Columns 1 to 3 hold size, type and date; the name in column 0 is not checked.
            for (int column = 1; column <= 3; ++column) {
                const QModelIndex index = model->index(row, column, root);
                const QString text = index.data().toString();
                const QRect cell = view->visualRect(index);
                const int room = cell.width() - 2 * margin;
                QVERIFY2(view->fontMetrics().horizontalAdvance(text) <= room,
                         qPrintable(QStringLiteral("\"%1\" is cut in %2 px").arg(text).arg(room)));
                // right() is the last pixel inside the cell, so it has to be less than the width,
                // not equal to it.
                QVERIFY2(cell.right() < view->viewport()->width(),
                         qPrintable(QStringLiteral("\"%1\" lies beyond the view's edge").arg(text)));
            }
        }
    }
};

QTEST_MAIN(DialogLanguageTest)
#include "dialog_language_test.moc"
