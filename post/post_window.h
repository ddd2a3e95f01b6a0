#pragma once

#include <QEvent>
#include <QKeySequence>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "common_dialog.h"
#include "control_table.h"
#include "drag_router.h"
#include "escape_filter.h"
#include "picture/picture.h"
#include "picture_operations.h"
#include "restack.h"
#include "window_mover.h"

class QKeyEvent;

namespace post {

class EditBox;
class HistoryLedger;
class PictureBox;
class StatusTimer;
class TransparentLabel;

class PostWindow;

// What a bound event runs: the window and the name of the control that raised it.
using HandlerFunction = std::function<void(PostWindow& window, const QString& control)>;

// A key combination the window takes before any control sees it, whichever control has the focus.
struct KeyBinding {
    QKeySequence key;
    std::function<void(PostWindow& window)> run;
};

struct Handlers {
    std::function<void(PostWindow& window)> created;
    std::map<Handler, HandlerFunction> bound;  // added to the window's own handlers
    std::vector<KeyBinding> keys;
    // A right-click (or the menu key) on the page, anywhere that is neither a picture with a menu nor a text; the
    // point is global.
    std::function<void(PostWindow& window, QPoint where)> pageMenu;
    // A post file dropped anywhere on the window; true when it opened.
    std::function<bool(PostWindow& window, const QString& path)> openPostFile;
};

// The post window: built from the control table, its controls addressed by name; the picture operations work
// on its boxes.
class PostWindow : public QWidget, public PictureBoxes {
    Q_OBJECT
public:
    // Builds the window and its controls, hidden, with events off until the build is complete.
    explicit PostWindow(Handlers handlers = {});
    ~PostWindow() override;

    // Raises created, then shows and activates the window.
    void start();

    void setText(const QString& name, const QString& text);
    QString text(const QString& name) const;
    void setCaption(const QString& caption);
    void setPicture(const QString& name, picture::PictureBytes bytes);
    // Sets the picture only when the bytes show one, leaving the box as it was otherwise; true when they did.
    bool offerPicture(const QString& name, picture::PictureBytes bytes);
    void setPeriod(const QString& name, int ms);
    // An empty name restacks the window itself.
    void restack(const QString& name, Restack where = Restack::Top);
    QWidget* handle() override { return this; }

    // The control widget of a shown control; null for the invisible kinds or an unknown name.
    QWidget* control(const QString& name) const;
    EditBox* editBox(const QString& name) const;
    TransparentLabel* label(const QString& name) const;
    PictureBox* pictureBox(const QString& name) const override;
    StatusTimer* timer(const QString& name) const;
    CommonDialog* dialog(const QString& name) const override;
    // Every picture box's history starts afresh, as for a new post.
    void forgetPictureHistories();

    // Names in the order the controls were created.
    const std::vector<QString>& creationOrder() const { return creationOrder_; }
    bool eventsOn() const { return eventsOn_; }

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    struct Control {
        const ControlRow* row = nullptr;
        QString name;
        QWidget* widget = nullptr;
        EditBox* edit = nullptr;
        TransparentLabel* label = nullptr;
        PictureBox* picture = nullptr;
        StatusTimer* timer = nullptr;
        std::unique_ptr<CommonDialog> dialog;
    };

    void createControl(const ControlRow& row);
    void raiseEvent(const ControlRow& row, Event event);
    const Control* controlUnderDrag(QPoint pos) const;
    std::optional<DragTarget> dragTargetAt(QPoint pos) const;
    bool swallowsRightPress(QEvent::Type type);
    bool takeKey(const QKeyEvent& key);
    const Control* find(const QString& name) const;
    bool labelEditorHolds(const QWidget* widget) const;
    void setAlwaysOnTop(bool on);

    Handlers handlers_;
    std::vector<Control> controls_;
    std::vector<QString> creationOrder_;
    bool eventsOn_ = false;
    WindowMover mover_{*this};
    EscapeFilter escape_;
    DragRouter drags_;
    std::shared_ptr<HistoryLedger> history_;  // the picture boxes' histories, bounded together
    QPointer<QWidget> popupAtRightPress_;  // the menu open, if any, when the last right press came
};

}  // namespace post
