#include "post_window.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QCursor>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QScreen>
#include <QWindow>
#include <algorithm>
#include <utility>

#include "assets.h"
#include "build_ahead.h"
#include "control_names.h"
#include "edit_box.h"
#include "picture_box.h"
#include "picture_menu.h"
#include "post_logging.h"
#include "status_timer.h"
#include "transparent_label.h"
#include "window_place.h"

namespace post {
namespace {

// The handlers the window brings itself: the nickname mirror and picture replacement.
std::map<Handler, HandlerFunction> OwnHandlers()
{
    return {
        {Handler::NicknameMirror,
         [](PostWindow& w, const QString&) { w.setText(kCoverNickname, w.text(kNickname)); }},
        {Handler::ReplacePicture, [](PostWindow& w, const QString& box) { ReplacePicture(w, box); }},
        {Handler::ReplaceAvatars, [](PostWindow& w, const QString& box) { ReplacePicture(w, box); }},
    };
}

}  // namespace

PostWindow::PostWindow(Handlers handlers)
    : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowMinimizeButtonHint),
      handlers_(std::move(handlers)),
      escape_(*this, [this](const QWidget* widget) { return labelEditorHolds(widget); }),
      drags_(*this, [this](QPoint pos) { return dragTargetAt(pos); },
             [this](const QString& control, picture::PictureBytes bytes) { return DropPicture(*this, control, std::move(bytes)); },
             [this](const QString& path) { return handlers_.openPostFile && handlers_.openPostFile(*this, path); })
{
    eventsOn_ = false;
    handlers_.bound.merge(OwnHandlers());

    setFixedSize(kWindowWidth, kWindowHeight);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);
    setWindowTitle(QString());
    setAccessibleName(QString::fromUtf8(kTitle));
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(StartPosition(screen->geometry(), screen->availableGeometry(), frameGeometry().size()));

    // The native window is made while the font worker still holds Qt's font database, which the controls wait
    // for, so show() later only maps it.
    create();

    const auto table = ControlTable();
    controls_.reserve(table.size());
    for (auto row = table.rbegin(); row != table.rend(); ++row)
        createControl(*row);
    // The artwork goes in once every control stands, so this thread builds the others while the workers finish
    // it; the last built first, so this thread makes what no worker has begun while they go on in order.
    for (auto c = controls_.rbegin(); c != controls_.rend(); ++c) {
        if (!c->picture)
            continue;
        if (std::optional<PreparedPicture> ready = BuildAhead::TakePreparedPicture(*c->row))
            c->picture->setPicture(std::move(*ready));
        else
            c->picture->setPicture(AssetBytes(c->row->picture));
    }
    // Set once the controls stand, by when the icon read ahead is ready; the window is not on screen until shown.
    std::optional<std::vector<QImage>> icon = BuildAhead::TakeIconImages();
    setWindowIcon(ProgramIcon(icon ? *icon : ProgramIconImages()));

    QWidget* above = nullptr;
    for (const ControlRow& row : table) {
        QWidget* widget = control(QString(row.name));
        if (!widget)
            continue;
        if (above)
            widget->stackUnder(above);
        else
            widget->raise();
        above = widget;
    }

    for (const Control& c : controls_) {
        if (c.widget && c.row->shown) {
            c.widget->setAttribute(Qt::WA_ShowWithoutActivating);
            c.widget->show();
        }
    }

    // The bare window takes a dropped post file; pictures it refuses.
    setAcceptDrops(true);
    drags_.install();
    escape_.install();
    qApp->installEventFilter(this);
    QCoreApplication::processEvents();
    eventsOn_ = true;
}

PostWindow::~PostWindow()
{
    qApp->removeEventFilter(this);
}

void PostWindow::start()
{
    if (handlers_.created)
        handlers_.created(*this);
    show();
    if (size() != QSize(kWindowWidth, kWindowHeight))
        resize(kWindowWidth, kWindowHeight);
    raise();
    activateWindow();
}

void PostWindow::createControl(const ControlRow& row)
{
    Control c;
    c.row = &row;
    c.name = QString(row.name);
    switch (row.kind) {
    case Kind::EditBox:
        c.edit = new EditBox(row.textLook, this);
        c.widget = c.edit;
        connect(c.edit, &EditBox::textChanged, this, [this, &row] { raiseEvent(row, Event::TextChanged); });
        break;
    case Kind::TransparentLabel:
        c.label = new TransparentLabel(row.textLook, row.editing, this);
        c.widget = c.label;
        break;
    case Kind::PictureBox:
        c.picture = new PictureBox(row.pictureLook, this);
        if (!history_)
            history_ = std::make_shared<HistoryLedger>();
        c.picture->history().join(history_);
        c.widget = c.picture;
        connect(c.picture, &PictureBox::doubleClicked, this, [this, &row] { raiseEvent(row, Event::DoubleClicked); });
        if (row.menu != PictureMenu::None) {
            const QString name = c.name;
            c.picture->setCropMovable(true);
            connect(c.picture, &PictureBox::cropDragStarted, this, [this, name] { MoveCrop(*this, name, CropStep::Start); });
            connect(c.picture, &PictureBox::cropDragged, this,
                    [this, name](QPointF by) { MoveCrop(*this, name, CropStep::Move, by); });
            connect(c.picture, &PictureBox::cropDragFinished, this, [this, name] { MoveCrop(*this, name, CropStep::End); });
        }
        break;
    case Kind::Timer:
        c.timer = new StatusTimer(this);
        connect(c.timer, &StatusTimer::tick, this, [this, &row] { raiseEvent(row, Event::Tick); });
        break;
    case Kind::CommonDialog:
        c.dialog = std::make_unique<CommonDialog>();
        break;
    }
    if (c.widget) {
        // A label takes drags only to let them through to what lies beneath; the window answers for both.
        c.widget->setAcceptDrops(c.label || (c.picture && row.drop != Handler::None));
        c.widget->hide();
        c.widget->setObjectName(c.name);
        c.widget->setAccessibleName(QString::fromUtf8(row.role));
    }
    if (c.edit) {
        // Screen readers announce the focused editor inside the box, so it carries the role too.
        c.edit->editor()->setAccessibleName(QString::fromUtf8(row.role));
        c.edit->place(row.place);
        c.edit->setText(QString::fromUtf8(row.text));
    } else if (c.label) {
        c.label->setGeometry(row.place);
        c.label->setText(QString::fromUtf8(row.text));
    } else if (c.picture) {
        c.picture->setGeometry(row.place);
    }
    creationOrder_.push_back(c.name);
    controls_.push_back(std::move(c));
}

void PostWindow::raiseEvent(const ControlRow& row, Event event)
{
    if (!eventsOn_ || row.binding.event != event)
        return;
    const auto handler = handlers_.bound.find(row.binding.handler);
    if (handler == handlers_.bound.end() || !handler->second) {
        qCWarning(lcWindow) << "no handler for" << row.name;
        return;
    }
    handler->second(*this, QString(row.name));
}

const PostWindow::Control* PostWindow::controlUnderDrag(QPoint pos) const
{
    // A label only draws over what lies beneath, so a drag looks through it.
    const QObjectList& stack = children();
    for (auto it = stack.rbegin(); it != stack.rend(); ++it) {
        const auto* widget = qobject_cast<const QWidget*>(*it);
        if (!widget || widget->isWindow() || !widget->isVisible() || !widget->geometry().contains(pos))
            continue;
        const auto c =
            std::find_if(controls_.begin(), controls_.end(), [&](const Control& c) { return c.widget == widget; });
        if (c != controls_.end() && !c->label)
            return &*c;
    }
    return nullptr;
}

std::optional<DragTarget> PostWindow::dragTargetAt(QPoint pos) const
{
    const Control* c = controlUnderDrag(pos);
    if (!c)
        return std::nullopt;
    return DragTarget{c->name, c->row->drop != Handler::None};
}

bool PostWindow::labelEditorHolds(const QWidget* widget) const
{
    for (const Control& c : controls_) {
        const QWidget* editor = c.label ? c.label->editor() : nullptr;
        if (editor && (editor == widget || editor->isAncestorOf(widget)))
            return true;
    }
    return false;
}

const PostWindow::Control* PostWindow::find(const QString& name) const
{
    for (const Control& c : controls_) {
        if (c.name == name)
            return &c;
    }
    qCWarning(lcWindow).noquote() << "no control named" << name;
    return nullptr;
}

QWidget* PostWindow::control(const QString& name) const
{
    const Control* c = find(name);
    return c ? c->widget : nullptr;
}

EditBox* PostWindow::editBox(const QString& name) const
{
    const Control* c = find(name);
    return c ? c->edit : nullptr;
}

TransparentLabel* PostWindow::label(const QString& name) const
{
    const Control* c = find(name);
    return c ? c->label : nullptr;
}

PictureBox* PostWindow::pictureBox(const QString& name) const
{
    const Control* c = find(name);
    return c ? c->picture : nullptr;
}

StatusTimer* PostWindow::timer(const QString& name) const
{
    const Control* c = find(name);
    return c ? c->timer : nullptr;
}

CommonDialog* PostWindow::dialog(const QString& name) const
{
    const Control* c = find(name);
    return c ? c->dialog.get() : nullptr;
}

void PostWindow::setText(const QString& name, const QString& text)
{
    if (EditBox* edit = editBox(name))
        edit->setText(text);
    else if (TransparentLabel* l = label(name))
        l->setText(text);
}

QString PostWindow::text(const QString& name) const
{
    if (const EditBox* edit = editBox(name))
        return edit->text();
    if (const TransparentLabel* l = label(name))
        return l->text();
    return {};
}

void PostWindow::setCaption(const QString& caption)
{
    setWindowTitle(caption);
}

void PostWindow::setPicture(const QString& name, picture::PictureBytes bytes)
{
    if (PictureBox* box = pictureBox(name))
        box->setPicture(std::move(bytes));
}

bool PostWindow::offerPicture(const QString& name, picture::PictureBytes bytes)
{
    PictureBox* box = pictureBox(name);
    return box && box->offerPicture(std::move(bytes));
}

void PostWindow::contextMenuEvent(QContextMenuEvent* event)
{
    // The menu key means the box under the pointer; a label over a box lets its menu through, as it does drags.
    const QPoint pos = event->reason() == QContextMenuEvent::Keyboard ? mapFromGlobal(QCursor::pos()) : event->pos();
    const Control* under = controlUnderDrag(pos);
    if (!eventsOn_) {
        event->ignore();
        return;
    }
    event->accept();
    if (under && under->picture && under->row->menu != PictureMenu::None)
        OpenPictureMenu(*this, under->name, mapToGlobal(pos));
    else if (handlers_.pageMenu)
        handlers_.pageMenu(*this, mapToGlobal(pos));
}

void PostWindow::forgetPictureHistories()
{
    for (Control& c : controls_)
        if (c.picture)
            c.picture->history().forget();
}

void PostWindow::setPeriod(const QString& name, int ms)
{
    if (StatusTimer* t = timer(name))
        t->setPeriod(ms);
}

void PostWindow::restack(const QString& name, Restack where)
{
    if (name.isEmpty()) {
        // The window itself: only the always-on-top codes mean something among top-level windows.
        if (where == Restack::AlwaysOnTop || where == Restack::NotAlwaysOnTop)
            setAlwaysOnTop(where == Restack::AlwaysOnTop);
        else if (where == Restack::Top)
            raise();
        else
            lower();
        return;
    }
    QWidget* widget = control(name);
    if (!widget)
        return;
    // Among sibling controls there is no always-on-top tier, so those codes place the control on top.
    if (where == Restack::Bottom)
        widget->lower();
    else
        widget->raise();
}

void PostWindow::setAlwaysOnTop(bool on)
{
    const Qt::WindowFlags flags = on ? windowFlags() | Qt::WindowStaysOnTopHint : windowFlags() & ~Qt::WindowStaysOnTopHint;
    // Changing the flag through QWidget would re-create (and hide) a shown window.
    overrideWindowFlags(flags);
    if (QWindow* window = windowHandle())
        window->setFlags(flags);
}

void PostWindow::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        mover_.press(event->globalPosition().toPoint());
    QWidget::mousePressEvent(event);
}

void PostWindow::mouseMoveEvent(QMouseEvent* event)
{
    if (event->buttons() & Qt::LeftButton)
        mover_.move(event->globalPosition().toPoint());
}

void PostWindow::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        mover_.release();
}

// A right press soon after the last opens its menu, then comes again as a double-click, which Qt hands to that new
// menu as a press outside it: the menu would close as it opened.
bool PostWindow::swallowsRightPress(QEvent::Type type)
{
    QWidget* popup = QApplication::activePopupWidget();
    if (type == QEvent::MouseButtonPress)
        popupAtRightPress_ = popup;
    return type == QEvent::MouseButtonDblClick && popup && popup != popupAtRightPress_;
}

bool PostWindow::takeKey(const QKeyEvent& key)
{
    // Esc is the Esc filter's, for every window.
    if (key.key() == Qt::Key_Escape)
        return false;
    const QKeySequence combination(QKeyCombination(key.modifiers() & ~Qt::KeypadModifier, Qt::Key(key.key())));
    for (const KeyBinding& binding : handlers_.keys) {
        if (binding.key == combination) {
            // A held key repeats; one picture per press is what the user asked for.
            if (eventsOn_ && !key.isAutoRepeat() && binding.run)
                binding.run(*this);
            return true;
        }
    }
    // No control is a tab stop, and no Tab character may reach an edit box.
    return key.key() == Qt::Key_Tab || key.key() == Qt::Key_Backtab;
}

// Drags and Esc have filters of their own; the window takes the right presses on any window and the keys of its
// own controls.
bool PostWindow::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
        return watched->isWindowType() && static_cast<QMouseEvent*>(event)->button() == Qt::RightButton &&
               swallowsRightPress(event->type());
    case QEvent::KeyPress:
        return watched->isWidgetType() && static_cast<QWidget*>(watched)->window() == this &&
               takeKey(*static_cast<QKeyEvent*>(event));
    default:
        return false;
    }
}

}  // namespace post
