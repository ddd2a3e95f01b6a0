#include <QAction>
#include <QApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>
#include <QTranslator>

#include "post_window.h"
#include "runtime_handlers.h"
#include "translations.h"

using namespace post;

namespace {

// "打开(&O)" and "&Open" both read as the user sees them: without the mnemonic marks.
QString shown(QString text)
{
    text.remove(QRegularExpression(QStringLiteral("\\(&.\\)")));
    text.remove(u'&');
    return text.trimmed();
}

struct DialogWords {
    QString title, accept, cancel, fileNameLabel, renameAction, newFolderAction;
};

// Opens the open dialog the way the user does, by double-clicking the cover, and reads it before cancelling.
DialogWords wordsOfTheOpenDialog()
{
    PostWindow window(app::RuntimeHandlers());
    window.start();
    DialogWords words;
    bool seen = false;
    QTimer::singleShot(0, [&] {
        QTRY_VERIFY(qobject_cast<QFileDialog*>(QApplication::activeModalWidget()) != nullptr);
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        auto* buttons = dialog->findChild<QDialogButtonBox*>();
        words.title = dialog->windowTitle();
        words.accept = shown(buttons->button(QDialogButtonBox::Open)->text());
        words.cancel = shown(buttons->button(QDialogButtonBox::Cancel)->text());
        words.fileNameLabel = shown(dialog->findChild<QLabel*>(QStringLiteral("fileNameLabel"))->text());
        words.renameAction = shown(dialog->findChild<QAction*>(QStringLiteral("qt_rename_action"))->text());
        words.newFolderAction = shown(dialog->findChild<QAction*>(QStringLiteral("qt_new_folder_action"))->text());
        seen = true;
        dialog->reject();
    });
    QWidget* cover = window.control(QStringLiteral("背景图"));
    QTest::mouseDClick(cover, Qt::LeftButton, {}, QPoint(100, 60));
    if (!seen)
        qWarning("the open dialog did not show");
    return words;
}

void removeTranslations()
{
    for (QTranslator* translator : qApp->findChildren<QTranslator*>())
        delete translator;  // a translator leaves the application as it goes
}

}  // namespace

class DialogLanguageTest : public QObject {
    Q_OBJECT
private slots:
    void cleanup() { removeTranslations(); }

    void the_tools_own_catalogue_is_built_in()
    {
        QVERIFY(QFile::exists(QStringLiteral(":/i18n/varo-post_zh.qm")));
    }

    void the_open_dialog_speaks_the_locales_language_data()
    {
        QTest::addColumn<QString>("locale");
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
        QCOMPARE((QStringList{seen.title, seen.accept, seen.cancel, seen.fileNameLabel, seen.renameAction,
                              seen.newFolderAction}),
                 words);
    }
};

QTEST_MAIN(DialogLanguageTest)
#include "dialog_language_test.moc"
