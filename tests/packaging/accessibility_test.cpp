/*
 * Checks what assistive technology is told about the post window. One window is built and shown
 * before the tests, which only read from it, and destroyed after them. Expected names come from
 * ControlTable: its shown rows feed the data-driven tests, which look each control up by name and
 * compare the accessible name with the row's role. A walk of the accessibility tree then checks
 * that those roles can also be reached from the window.
 */
#include <QAccessible>
#include <QTest>

#include "control_table.h"
#include "edit_box.h"
#include "post_window.h"
#include "runtime_handlers.h"

using namespace post;

namespace {

QString title()
{
    return QString::fromUtf8(kTitle);
}

// Every interface below root, depth first, so a check sees what a screen reader walking the tree sees.
void collect(QAccessibleInterface* root, QList<QAccessibleInterface*>& out)
{
    for (int i = 0; i < root->childCount(); ++i) {
        // A null child is skipped together with whatever would lie below it; the root itself is
        // not added.
        if (QAccessibleInterface* child = root->child(i)) {
            out << child;
            collect(child, out);
        }
    }
}

}  // namespace

class AccessibilityTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        window_ = std::make_unique<PostWindow>(app::RuntimeHandlers());
        window_->start();
        // Visibility is checked later, so the tests wait until the window is really on screen.
        QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
    }

    void cleanupTestCase() { window_.reset(); }

    void windowIsNamedByItsTitle()
    {
        QCOMPARE(window_->windowTitle(), title());
        QCOMPARE(window_->accessibleName(), title());
        QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(window_.get());
        QVERIFY(iface && iface->isValid());
        // Asks the interface as well as the widget, since the interface is what a screen reader
        // queries.
        QCOMPARE(iface->text(QAccessible::Name), title());
    }

    void shownControlIsNamedByItsRole_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("role");
        for (const ControlRow& row : ControlTable()) {
            if (row.shown)
                QTest::newRow(qUtf8Printable(QString(row.name))) << QString(row.name) << QString::fromUtf8(row.role);
        }
    }

    void shownControlIsNamedByItsRole()
    {
        QFETCH(QString, name);
        QFETCH(QString, role);
        // An empty role would equal an unset accessible name and let the comparisons below pass
        // for nothing.
        QVERIFY(!role.isEmpty());
        QWidget* widget = window_->control(name);
        QVERIFY(widget);
        QVERIFY(widget->isVisible());
        QCOMPARE(widget->accessibleName(), role);

        QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(widget);
        QVERIFY(iface && iface->isValid());
        QCOMPARE(iface->object(), widget);
        QCOMPARE(iface->text(QAccessible::Name), role);
        QVERIFY(!iface->state().invisible);
    }

    void everyRoleIsReachableFromTheWindow()
    {
        QList<QAccessibleInterface*> all;
        collect(QAccessible::queryAccessibleInterface(window_.get()), all);
        QStringList names;
        for (QAccessibleInterface* iface : all)
            names << iface->text(QAccessible::Name);
        for (const ControlRow& row : ControlTable()) {
            // A control can have the right name and still fail here if no chain of children leads
            // to it from the window.
            if (row.shown)
                QVERIFY2(names.contains(QString::fromUtf8(row.role)), qUtf8Printable(QString(row.name)));
        }
    }

    void focusedEditorOfAnEditBoxIsNamedByItsRole_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("role");
        for (const ControlRow& row : ControlTable()) {
            if (row.shown && row.kind == Kind::EditBox)
                QTest::newRow(qUtf8Printable(QString(row.name))) << QString(row.name) << QString::fromUtf8(row.role);
        }
    }

    // A screen reader announces the widget that takes the focus: the editor inside the box, not the box.
    void focusedEditorOfAnEditBoxIsNamedByItsRole()
    {
        QFETCH(QString, name);
        QFETCH(QString, role);
        EditBox* box = window_->editBox(name);
        QVERIFY(box);
        QWidget* editor = box->editor();
        QVERIFY(editor);
        // Focus given to the box must land in the editor, otherwise the name checked below is not
        // the one announced.
        QCOMPARE(box->focusProxy(), editor);
        QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(editor);
        QVERIFY(iface && iface->isValid());
        QCOMPARE(iface->role(), QAccessible::EditableText);
        QCOMPARE(iface->text(QAccessible::Name), role);
    }

private:
    std::unique_ptr<PostWindow> window_;
};

// Supplies main and the application object. The moc output is included after the class because a
// Q_OBJECT class defined in a source file needs it there.
QTEST_MAIN(AccessibilityTest)
#include "accessibility_test.moc"
