#pragma once

#include <QWidget>

#include "control_table.h"

class QLineEdit;
class QPlainTextEdit;

namespace post {

// A borderless text field on a white page, single- or multi-line.
class EditBox : public QWidget {
    Q_OBJECT
public:
    EditBox(const TextLook& look, QWidget* parent);

    // Takes the stored place; a single-line box too short for its font grows to fit it.
    void place(const QRect& stored);

    // Replaces the contents and raises textChanged exactly once, even for the same text.
    void setText(const QString& text);
    QString text() const;

    // While on, neither caret nor selection is drawn: a screenshot must not catch them.
    void setCaptureMode(bool on);

    QWidget* editor() const;

signals:
    void textChanged();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    void userChanged();
    void layoutEditor();
    QPalette editorPalette(bool captureMode) const;

    TextLook look_;
    QPlainTextEdit* multi_ = nullptr;
    QLineEdit* single_ = nullptr;
    bool settingText_ = false;
};

}  // namespace post
