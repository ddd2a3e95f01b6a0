#include "transparent_label.h"

#include <QMouseEvent>
#include <QPainter>

#include "text_font.h"

namespace post {

TransparentLabel::TransparentLabel(const TextLook& look, QWidget* parent)
    : QWidget(parent), colour_(look.colour), align_(look.align == Align::Right ? Qt::AlignRight : Qt::AlignLeft)
{
    setFont(TextFont(look));
    setAutoFillBackground(false);
}

void TransparentLabel::setText(const QString& text)
{
    text_ = text;
    // A synchronous repaint composes the controls beneath first, so no trace of the old text stays.
    repaint();
}

void TransparentLabel::paintEvent(QPaintEvent*)
{
    if (text_.isEmpty())
        return;
    QPainter painter(this);
    painter.setPen(colour_);
    painter.drawText(rect(), align_ | Qt::AlignVCenter | Qt::TextSingleLine | Qt::TextDontClip, text_);
}

void TransparentLabel::mousePressEvent(QMouseEvent* event)
{
    // Taken here so a press on a label never starts moving the window.
    event->accept();
}

}  // namespace post
