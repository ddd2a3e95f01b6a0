#pragma once

#include <QWidget>

#include "control_table.h"

class QLineEdit;

namespace post {

// Draws one line of glyphs and nothing else, so whatever lies beneath shows around them. An editable label
// opens an editor over itself on a click; Enter or a click elsewhere keeps the typed text, Esc the old one.
class TransparentLabel : public QWidget {
    Q_OBJECT
public:
    TransparentLabel(const TextLook& look, Editing editing, QWidget* parent);

    // Also ends an edit, without keeping what was typed.
    void setText(const QString& text);
    // While editing, what the editor holds.
    QString text() const { return text_; }

    bool isEditing() const { return open_; }
    // The open editor, or null.
    QLineEdit* editor() const { return isEditing() ? editor_ : nullptr; }
    void finishEditing(bool keep);

    // While on, the label draws its text itself and the editor nothing: a picture shows no editor, caret or
    // selection.
    void setCaptureMode(bool on);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void startEditing(QPointF at);
    void makeEditor();
    void placeEditor();

    QString text_;
    QString before_;  // the text when the edit began, for Esc
    QColor colour_;
    Qt::Alignment align_;
    Editing editing_;
    QLineEdit* editor_ = nullptr;  // made on the first edit
    bool open_ = false;
    bool capturing_ = false;
};

}  // namespace post
