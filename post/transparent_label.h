#pragma once

#include <QWidget>

#include "control_table.h"

namespace post {

// Draws one line of glyphs and nothing else, so whatever lies beneath shows around them.
class TransparentLabel : public QWidget {
    Q_OBJECT
public:
    TransparentLabel(const TextLook& look, QWidget* parent);

    void setText(const QString& text);
    QString text() const { return text_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    QString text_;
    QColor colour_;
    Qt::Alignment align_;
};

}  // namespace post
