#include "transparent_label.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>

#include "text_font.h"

namespace post {
namespace {

// QLineEdit's own margins around its line, which it keeps whatever the text margins say.
constexpr int kEditorSideMargin = 2;
constexpr int kEditorTopMargin = 1;

class LabelEditor : public QLineEdit {
public:
    explicit LabelEditor(TransparentLabel* label) : QLineEdit(label), label_(label) {}

    bool capturing = false;

protected:
    void keyPressEvent(QKeyEvent* event) override
    {
        if (event->key() == Qt::Key_Escape || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
            label_->finishEditing(event->key() != Qt::Key_Escape);
            event->accept();
            return;
        }
        QLineEdit::keyPressEvent(event);
    }

    void focusOutEvent(QFocusEvent* event) override
    {
        QLineEdit::focusOutEvent(event);
        // A dialog, another program or the editor's own menu has the keyboard only for a while.
        if (event->reason() != Qt::ActiveWindowFocusReason && event->reason() != Qt::PopupFocusReason)
            label_->finishEditing(true);
    }

    void paintEvent(QPaintEvent* event) override
    {
        if (!capturing)
            QLineEdit::paintEvent(event);
    }

private:
    TransparentLabel* label_;
};

}  // namespace

TransparentLabel::TransparentLabel(const TextLook& look, Editing editing, QWidget* parent)
    : QWidget(parent),
      colour_(look.colour),
      align_(look.align == Align::Right ? Qt::AlignRight : Qt::AlignLeft),
      editing_(editing)
{
    setFont(TextFont(look));
    setAutoFillBackground(false);
}

void TransparentLabel::setText(const QString& text)
{
    finishEditing(false);
    text_ = text;
    // A synchronous repaint composes the controls beneath first, so no trace of the old text stays.
    repaint();
}

void TransparentLabel::paintEvent(QPaintEvent*)
{
    // While the editor is open it shows the text, except in a picture.
    if (text_.isEmpty() || (isEditing() && !capturing_))
        return;
    QPainter painter(this);
    painter.setPen(colour_);
    painter.drawText(rect(), align_ | Qt::AlignVCenter | Qt::TextSingleLine | Qt::TextDontClip, text_);
}

void TransparentLabel::mousePressEvent(QMouseEvent* event)
{
    // Taken here so a press on a label never starts moving the window.
    event->accept();
    if (editing_ == Editing::InPlace && event->button() == Qt::LeftButton)
        startEditing(event->position());
}

void TransparentLabel::makeEditor()
{
    auto* editor = new LabelEditor(this);
    editor_ = editor;
    editor->setFrame(false);
    editor->setTextMargins(0, 0, 0, 0);
    // Top-aligned: a centred line edit moves its text by the height of the glyphs it holds.
    editor->setAlignment(align_ | Qt::AlignTop);
    editor->setFont(font());
    QPalette pal = editor->palette();
    for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        pal.setColor(group, QPalette::Text, colour_);
        pal.setColor(group, QPalette::Base, Qt::transparent);
        pal.setColor(group, QPalette::Window, Qt::transparent);
    }
    editor->setPalette(pal);
    editor->setAutoFillBackground(false);
    editor->setFocusPolicy(Qt::ClickFocus);
    // A drag over the editor goes on to the window, as one over the label does.
    editor->setAcceptDrops(false);
    editor->setAccessibleName(accessibleName());
    editor->hide();
    connect(editor, &QLineEdit::textChanged, this, [this](const QString& text) {
        if (isEditing())
            text_ = text;
    });
}

void TransparentLabel::placeEditor()
{
    // The editor's line lies where the label draws its line, so the glyphs stay where they were.
    const QFontMetricsF metrics(font());
    const int lineTop = qRound((height() - metrics.height()) / 2);
    const int lineHeight = QFontMetrics(font()).height();
    editor_->setGeometry(-kEditorSideMargin, lineTop - kEditorTopMargin, width() + 2 * kEditorSideMargin,
                         lineHeight + 2 * kEditorTopMargin);
}

void TransparentLabel::startEditing(QPointF at)
{
    if (!editor_)
        makeEditor();
    if (!isEditing()) {
        before_ = text_;
        editor_->setText(text_);
        placeEditor();
        open_ = true;
        editor_->show();
        // Presses anywhere else in the program end the edit.
        qApp->installEventFilter(this);
        update();
    }
    editor_->setFocus(Qt::MouseFocusReason);
    editor_->setCursorPosition(editor_->cursorPositionAt(editor_->mapFrom(this, at.toPoint())));
}

void TransparentLabel::finishEditing(bool keep)
{
    if (!isEditing())
        return;
    open_ = false;
    qApp->removeEventFilter(this);
    text_ = keep ? editor_->text() : before_;
    editor_->clearFocus();
    editor_->hide();
    repaint();
}

void TransparentLabel::setCaptureMode(bool on)
{
    capturing_ = on;
    if (editor_)
        static_cast<LabelEditor*>(editor_)->capturing = on;
}

bool TransparentLabel::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    if ((type == QEvent::MouseButtonPress || type == QEvent::MouseButtonDblClick) && watched->isWidgetType() &&
        !QApplication::activePopupWidget()) {
        auto* widget = static_cast<QWidget*>(watched);
        if (widget != this && !isAncestorOf(widget))
            finishEditing(true);
    }
    return false;
}

}  // namespace post
